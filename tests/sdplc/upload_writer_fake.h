// A recording stand-in for the upload file writer and the upload targets
// (sdcard/sd_plc_file_write.h, sdcard/sd_plc_backup.h): it keeps the
// portions and comment blocks the upload control hands over, answers as the
// writer does (a PLC read sequence is complete with its last byte, a
// comment block with its last byte), and can be told to fail.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/types.h"

struct UploadWriterFake {
    // One write_rom_file call: the read sequence it belongs to (counted from
    // 0, one more after each complete one), its bytes and the flag.
    struct Portion {
        int sequence;
        std::vector<uint8_t> bytes;
        BOOL all;
    };
    struct CommentPortion {
        int type;
        int block;
        std::vector<uint8_t> bytes;
    };
    std::vector<Portion> rom;
    std::vector<CommentPortion> comments;
    int sequence = 0;
    std::array<uint32_t, 9> sizes{};
    std::array<std::array<uint32_t, 16>, 3> block_size{};
    std::array<uint16_t, 3> block_num{};
    std::array<int32_t, 3> block_rest{};
    std::array<bool, 3> block_open{};
    int prepared = 0;
    int prog_cnt = 1;
    // Files opened (the SD layer's directory and the name) and the bytes
    // put into the buffer.
    std::vector<std::string> opened;
    std::vector<uint8_t> buffered;
    // Failures: the write_rom_file or write_comment_file_kpx call of this
    // index (from 0) answers an error; open and prepare give these.
    int fail_rom_at = -1;
    int fail_comment_at = -1;
    STATUS open_result = OK;
    STATUS prepare_result = OK;
    std::string zb_target = "PROG";

    // Bytes of all portions of one read sequence.
    std::vector<uint8_t> sequence_bytes(int s) const;
    // Bytes of one comment block.
    std::vector<uint8_t> block_bytes(int type, int block) const;
    // Portions of one comment block.
    size_t block_portions(int type, int block) const;
};

extern UploadWriterFake writer_fake;

/*
 * Answers the upload control's calls to the file writer and the upload targets from one global
 * recorder, writer_fake, and writes nothing to a card. A portion is recorded before its outcome is
 * decided, so one that is told to fail still shows up in rom or comments. ROM portions are grouped
 * by a sequence counter that moves on after each complete one, comment portions by type and block,
 * and the query methods join the matching bytes in order of arrival. Counters and lists keep
 * growing from call to call, so failure indexes count from the recorder's start.
 */
#include "sdplc/upload_writer_fake.h"

#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_file_write.h"

UploadWriterFake writer_fake;

std::vector<uint8_t> UploadWriterFake::sequence_bytes(int s) const {
    std::vector<uint8_t> out;
    for (const Portion& p : rom) {
        if (p.sequence == s) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

std::vector<uint8_t> UploadWriterFake::block_bytes(int type, int block) const {
    std::vector<uint8_t> out;
    for (const CommentPortion& p : comments) {
        if (p.type == type && p.block == block) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    }
    return out;
}

size_t UploadWriterFake::block_portions(int type, int block) const {
    size_t n = 0;
    for (const CommentPortion& p : comments) n += p.type == type && p.block == block ? 1 : 0;
    return n;
}

// ---- the writer ----

STATUS init_sd_plc_file_write() { return OK; }
STATUS open_plc_file_write(const char* name) {
    writer_fake.opened.push_back(get_sd_cwd() + "|" + name);
    return writer_fake.open_result;
}
BOOL is_plc_file_opened() { return FALSE; }
uint8_t* get_buffer_plc_file(uint32_t size) {
    const size_t at = writer_fake.buffered.size();
    // The new bytes go behind those of earlier calls: with 10 bytes held, a request for 4 returns
    // offset 10. Growing may move the storage, so a returned pointer holds only until the next
    // call.
    writer_fake.buffered.resize(at + size);
    return writer_fake.buffered.data() + at;
}
STATUS flush_buffer_plc_file() { return OK; }
STATUS close_plc_file_write(int) { return OK; }
STATUS init_sd_plc_write_zb() { return OK; }
STATUS prepare_sd_plc_write() {
    ++writer_fake.prepared;
    // Sets prog_cnt even when prepare_result is an error.
    set_run_phase_zb_rom();
    return writer_fake.prepare_result;
}
void set_run_phase_zb_rom() { writer_fake.prog_cnt = GetPLCProgNum(); }
PLC_FILE_RESULT write_rom_file(const uint8_t* data, int32_t size, BOOL is_all_recv) {
    // Taken before the push, so the size is this call's index from 0; the default of -1 matches no
    // call. A failed call leaves the sequence number as it was.
    const bool fail = static_cast<int>(writer_fake.rom.size()) == writer_fake.fail_rom_at;
    writer_fake.rom.push_back({writer_fake.sequence, std::vector<uint8_t>(data, data + size), is_all_recv});
    if (fail) return PLC_FILE_ERROR;
    if (is_all_recv == FALSE) return PLC_FILE_CONTINUE;
    ++writer_fake.sequence;
    return PLC_FILE_COMPLETE;
}
BOOL is_plc_have_second_prog_area() { return writer_fake.prog_cnt > 1 ? TRUE : FALSE; }
uint32_t* get_zb_file_rom_size_addr() { return writer_fake.sizes.data(); }
STATUS init_sd_plc_write_kpx() { return OK; }
uint32_t* get_kpx_file_size_addr(int type) { return writer_fake.block_size.at(static_cast<size_t>(type)).data(); }
void set_kpx_block_num_upload(int type, uint16_t num) { writer_fake.block_num.at(static_cast<size_t>(type)) = num; }
uint16_t get_kpx_block_num_upload(int type) { return writer_fake.block_num.at(static_cast<size_t>(type)); }
int write_comment_file_kpx(int type, int block, const uint8_t* data, int32_t size) {
    const bool fail = static_cast<int>(writer_fake.comments.size()) == writer_fake.fail_comment_at;
    writer_fake.comments.push_back({type, block, std::vector<uint8_t>(data, data + size)});
    if (fail) return 2;
    const auto t = static_cast<size_t>(type);
    // The first portion of a block loads its full size, and later ones only count it down. With a
    // size of 100, a portion of 60 leaves 40 and returns 1, and one of 40 leaves 0, returns 0 and
    // closes the block. The state is kept per type, so blocks of one type must come one after
    // another.
    if (!writer_fake.block_open[t]) {
        writer_fake.block_open[t] = true;
        writer_fake.block_rest[t] = static_cast<int32_t>(writer_fake.block_size[t].at(static_cast<size_t>(block)));
    }
    writer_fake.block_rest[t] -= size;
    if (writer_fake.block_rest[t] > 0) return 1;
    writer_fake.block_open[t] = false;
    return 0;
}

// ---- the targets ----

STATUS init_sd_plc_write() { return OK; }
STATUS init_sd_register_write() { return OK; }
STATUS set_plc_write_target(const char*) { return OK; }
const char* get_plc_write_target_zb() { return writer_fake.zb_target.c_str(); }
const char* get_plc_write_target_kpx(int) { return ""; }
const char* get_plc_register_rename_target() { return ""; }
STATUS rename_plc_files() { return OK; }
STATUS rename_register_files() { return OK; }
STATUS restore_rename_files() { return OK; }
STATUS restore_rename_register_files() { return OK; }
STATUS cancel_sd_plc_write() { return OK; }

// ---- the rest of the replaced targets module, which the SD menu links ----

int remove_rename_files() { return OK; }
int remove_rename_register_files() { return OK; }
BOOL is_same_plc_files(const char*) { return FALSE; }
BOOL is_same_register_files(const char*) { return FALSE; }

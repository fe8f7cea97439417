// Helpers of the data-store tests: data files built byte by byte from the
// 14-byte big-endian header, and a root folder with the data folders.
#pragma once

#include "support/test_root.h"

#include "board/board_path.h"

#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "store/data_address.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// store() marks a refused block with 100 + its detail code.
constexpr int kRefused = 100;

// Offsets of the model's areas in the data image (the user area ends at
// kUserMax), and how many bytes from 0x2600000 an empty partition leaves
// erased.
constexpr uint32_t kWrdevArea = 0x2600000;
constexpr uint32_t kRecipeArea = 0x2610000;
#if PANEL_MODEL == MODEL_QV350
constexpr uint32_t kFixedErased = 1093631;
constexpr uint32_t kUserMax = 0x2600000;
constexpr uint32_t kPlcRecvArea = 0x26C0000;
constexpr uint32_t kConfigArea = 0x2700000;
constexpr uint32_t kUserLcdArea = 0x2704000;
constexpr uint32_t kOwnConfigArea = 0x2708000;
#else
constexpr uint32_t kFixedErased = 1224703;
constexpr uint32_t kUserMax = 0x800000;
constexpr uint32_t kPlcRecvArea = 0x26E0000;
constexpr uint32_t kConfigArea = 0x2720000;
constexpr uint32_t kUserLcdArea = 0x2724000;
constexpr uint32_t kOwnConfigArea = 0x2728000;
#endif

// A data file whose valid part is `valid` bytes (header included), followed
// by `tail` bytes outside the valid part. Body bytes follow a pattern that
// depends on `seed`, so that two files differ.
inline std::vector<uint8_t> data_file(uint8_t location, uint8_t code, uint32_t number, size_t valid,
                                      size_t tail = 0, uint8_t seed = 1) {
    std::vector<uint8_t> f(valid + tail);
    const uint32_t file_bytes = uint32_t(f.size()) - 4;
    const uint32_t enable_bytes = uint32_t(valid) - 8;
    f[0] = uint8_t(file_bytes >> 24);
    f[1] = uint8_t(file_bytes >> 16);
    f[2] = uint8_t(file_bytes >> 8);
    f[3] = uint8_t(file_bytes);
    f[4] = uint8_t(enable_bytes >> 24);
    f[5] = uint8_t(enable_bytes >> 16);
    f[6] = uint8_t(enable_bytes >> 8);
    f[7] = uint8_t(enable_bytes);
    f[8] = location;
    f[9] = code;
    f[10] = uint8_t(number >> 24);
    f[11] = uint8_t(number >> 16);
    f[12] = uint8_t(number >> 8);
    f[13] = uint8_t(number);
    for (size_t i = 14; i < f.size(); ++i) f[i] = uint8_t(seed * 31 + i * 7);
    return f;
}

// Sets the header's two length fields by hand (for headers that lie).
inline void set_header_lengths(std::vector<uint8_t>& f, uint32_t file_bytes, uint32_t enable_bytes) {
    for (int i = 0; i < 4; ++i) {
        f[i] = uint8_t(file_bytes >> (24 - 8 * i));
        f[4 + i] = uint8_t(enable_bytes >> (24 - 8 * i));
    }
}

inline std::vector<uint8_t> image_bytes(uint32_t offset, size_t n) {
    return std::vector<uint8_t>(malloc_area1 + offset, malloc_area1 + offset + n);
}

inline std::vector<uint8_t> head_of(const std::vector<uint8_t>& f, size_t n) {
    return std::vector<uint8_t>(f.begin(), f.begin() + long(n));
}

// A fresh root with the data folders; `load` runs the start-up of the store.
class StoreTest : public RootTest {
protected:
    void SetUp() override {
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        init_write_file_from();
        abort_from_write();
    }
    void TearDown() override { abort_from_write(); }

    void put_user(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file("/qv/data/user/" + name, bytes);
    }
    void put_system(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file("/qv/data/system/" + name, bytes);
    }
    // Loads the folders into the image and builds the tables.
    int load() {
        int result = start_from();
        init_from();
        init_screen_data();
        return result;
    }
    // Stores a file through the file writer in blocks of `block` bytes
    // (0: one block). Answers one code per block sent: the detail code when
    // the block was stored, 100 + the detail code when it was refused (the
    // last one sent).
    std::vector<int> store(const std::vector<uint8_t>& file, size_t block = 0) {
        std::vector<int> details;
        if (block == 0) block = file.size();
        for (size_t pos = 0; pos < file.size(); pos += block) {
            size_t n = std::min(block, file.size() - pos);
            uint8_t flags = (pos == 0 ? BLOCK_FIRST : 0) | (pos + n == file.size() ? BLOCK_LAST : 0);
            set_write_file_from(file.data() + pos, uint32_t(n), flags);
            STATUS r = write_file_from();
            details.push_back(r == OK ? int(get_writefile_detailcode()) : 100 + get_writefile_detailcode());
            if (r != OK) break;
        }
        return details;
    }
};


// Recipe data files at file level, on any bytes: the file as it lies in the
// panel's user data folder, placed into the recipe area of the data image as
// the start-up places it and then used by the recipe store as the recipe
// jobs use it. Byte 0 is the
// block number the jobs name (mod 100), the rest is the whole file
// "/qv/data/user/02-20-00000003" (recipe file 3); beside it lies recipe
// file 7, a well-formed file of the recipe tests' layout. The store looks
// both up, takes the block's values into the item table (a write job),
// stores the table as that block (a read job: rewrite, or addition), reads
// it back and deletes another block. Whatever file 3 holds, nothing is read
// outside it or the area, the table keeps to its rows, and file 7 stays
// found with its bytes unchanged in the area and in its folder.
//
// The recipe CSV files of the card ("/mnt/card/qv_recipe") are the PLC-file
// CSV files: fuzz_plcfile_csv reads them as the write job does.
//
// The image is built once; for each input the recipe area is erased and
// the two files put into it through the start-up's placement
// (get_write_info) with the start-up's length checks (the length on disk is
// the header's whole length, the valid part holds at least the header and
// lies inside the file): a whole start_from per input clears a megabyte of
// the image and would hold the harness near 90 inputs a second.
//
// Seeds: recipe files as tests/recipe/recipe_file.h builds them (make_seeds.py).
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "kernel/endian.h"
#include "kernel/mmap.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_job.h"
#include "recipe/recipe_store.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "support/data_file_bytes.h"

namespace {
constexpr const char* kFile3 = "/qv/data/user/02-20-00000003";
constexpr const char* kFile7 = "/qv/data/user/02-20-00000007";

// Recipe file 7: two items (an unsigned 16-bit and a signed 32-bit value on
// internal registers) and blocks 1 and 2.
std::vector<uint8_t> neighbour() {
    std::vector<uint8_t> body(8, 0);
    for (uint8_t c : {uint8_t(4), uint8_t('n'), uint8_t('e'), uint8_t('x'), uint8_t('t'), uint8_t(0), uint8_t(2)})
        body.push_back(c);
    const uint8_t dev[8] = {0, 0, 0, 0xA6, 0, 0, 0, 10};
    for (uint8_t type : {uint8_t(1), uint8_t(145)}) {
        body.insert(body.end(), {uint8_t(1), uint8_t('v'), type, uint8_t(0), uint8_t(type == 1 ? 2 : 4)});
        body.insert(body.end(), dev, dev + RECIPE_ITEM_DEVICE_BYTES);
    }
    body.push_back(2);
    for (uint8_t b : {uint8_t(1), uint8_t(2)}) {
        body.insert(body.end(), {b, uint8_t(1), uint8_t('b')});
        put_be(body, 100u * b, 2);
        put_be(body, 0x10000u + b, 4);
    }
    return data_file_bytes(0x20, 7, body);
}

const std::vector<uint8_t> file7 = neighbour();
NANDINFO placement[NAND_FILE_INFO_NUM];

// The start-up's load of one data file into the image: the valid part at
// the place its name and length get, booked in the recipe usage.
void load_file(const char* name, const uint8_t* bytes, size_t size) {
    if (size < 8) return;
    const uint64_t whole = uint64_t(get_be32(bytes)) + 4;
    const uint64_t valid = uint64_t(get_be32(bytes + 4)) + 8;
    if (size != whole || valid < FILE_HEADER_SIZE || valid > whole) return;
    RAM_WRITE_INFO info{};
    if (!get_write_info(name, uint32_t(valid), &info)) return;
    BYTE* at = get_from_image_address(info.offset_size);
    if (at == nullptr || !is_from_image_range(at, uint32_t(valid))) return;
    std::memcpy(at, bytes, size_t(valid));
    if (info.recipearea) set_recipe_usage(get_recipe_usage() + uint32_t(valid));
}

std::vector<uint8_t> read_stored(const char* panel_path) {
    std::ifstream in(fuzz_root() + panel_path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// File 7 is found in the area with its own bytes, and stored unchanged.
void check_neighbour() {
    const BYTE* at = get_recipe_file_address(7);
    if (at == nullptr || std::memcmp(at, file7.data(), file7.size()) != 0) std::abort();
    if (read_stored(kFile7) != file7) std::abort();
}

void check_count(int n) {
    if (n < 0 || n > RECIPE_TABLE_MAX) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    init_write_file_from();
    if (start_from() != 0) std::abort();
    init_from();
    std::memcpy(placement, NAND_FILE_info, sizeof placement);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int block = data[0] % 100;
    fuzz_clear_folder("/qv/data/user");
    fuzz_write_file(kFile3, data + 1, size - 1);
    fuzz_write_file(kFile7, file7.data(), file7.size());
    std::memcpy(NAND_FILE_info, placement, sizeof placement);
    init_recipe_data();
    erase_recipe_data();
    erase_recipe_work_data();
    set_recipe_usage(0);
    load_file("02-20-00000003", data + 1, size - 1);
    load_file("02-20-00000007", file7.data(), file7.size());
    init_recipe_data();
    // A file 3 the walk cannot step over (its two lengths differ) hides the
    // files behind it: the store answers 9 for them, which is its answer.
    // The store knows a file by its head's number: a file 3 whose head says
    // 7 is the file 7 it finds.
    const bool claims7 = size > FILE_HEADER_SIZE && get_header_file_number(data + 1) == 7;
    const bool seen = !claims7 && get_recipe_file_address(7) != nullptr;
    if (seen) check_neighbour();

    check_exist_recipe_file(3, -1, 0);
    check_exist_recipe_file(3, block, 0);
    check_exist_recipe_file(3, block, 1);
    BYTE* file = get_recipe_file_address(3);
    uint32_t rec = 0;
    get_recipe_block_address(file, block, 0, nullptr);
    get_recipe_block_address(file, block, 1, &rec);

    int n = get_recipe_table(3, block, fuzz_recipe_table);
    check_count(n);
    for (int i = 0; i < n; ++i) fuzz_recipe_table[i].value = 0x01020304u * uint32_t(i + 1);
    if (n > 0) {
        set_recipe_table(3, block, fuzz_recipe_table, n);
        if (seen) check_neighbour();
        check_count(get_recipe_table(3, block, fuzz_recipe_table));
    }
    // The same for the next block number (an addition where file 3 has it not).
    const int next = (block + 1) % 100;
    n = get_recipe_table(3, next, fuzz_recipe_table);
    check_count(n);
    if (n > 0) set_recipe_table(3, next, fuzz_recipe_table, n);
    if (seen) check_neighbour();
    delete_recipe_file(3, block);
    if (seen) check_neighbour();
    check_count(get_recipe_table(3, next, fuzz_recipe_table));
    return 0;
}

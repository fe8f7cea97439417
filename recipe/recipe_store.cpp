#include "recipe/recipe_store.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board_path.h"
#include "compiler/analysis_recipe.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_job.h"
#include "store/data_file.h"
#include "store/file_write.h"

RECIPE_WRITE_HOOK recipe_write_hook = nullptr;

namespace {

// One recipe area of the data image: where it starts, its size and the bytes
// of consecutive recipe files in use.
struct RecipeArea {
    BYTE* start;
    uint32_t size;
    uint32_t used;
};
// 0 the current area, 1 the work area.
std::array<RecipeArea, 2> recipe_sector{};

// The open recipe data file of a piecewise write, and its names.
int recipe_fd = -1;
std::string recipe_work_path;
std::string recipe_final_path;
uint32_t recipe_file_total = 0;
uint32_t recipe_old_size = 0;

constexpr const char* WORK_SUFFIX = "-PART";  // the loader skips and start-up removes it
constexpr uint32_t HEAD_TITLE = 22;

// Where one block record lies in a file.
struct BlockPlace {
    uint8_t number;
    uint32_t pos;        // its block-number byte
    uint32_t value_pos;  // its first value
    uint32_t length;     // the whole record
};
// A recipe data file checked and measured against its length.
struct RecipeLayout {
    uint32_t length;  // whole file
    int items;
    std::array<uint8_t, RECIPE_TABLE_MAX> types;
    uint32_t values;     // value bytes of one block
    uint32_t count_pos;  // the block-count byte
    int blocks;
    std::array<BlockPlace, 256> block;
};

uint32_t file_length_of(const BYTE* head) { return get_be32(head) + 4u; }

// Measures the file at `file` (whole length checked against the area by the
// caller); false for a malformed file.
bool measure_recipe_file(const BYTE* file, uint32_t length, RecipeLayout* lay) {
    uint32_t pos = HEAD_TITLE;
    auto take = [&](uint32_t n) {
        if (pos > length || length - pos < n) return false;
        pos += n;
        return true;
    };
    lay->length = length;
    if (!take(1)) return false;
    const uint8_t title = file[pos - 1];
    if (!take(title + 1u) || !take(1)) return false;
    lay->items = file[pos - 1];
    if (lay->items > RECIPE_TABLE_MAX) return false;
    lay->values = 0;
    for (int i = 0; i < lay->items; ++i) {
        if (!take(1)) return false;
        const uint8_t name = file[pos - 1];
        if (!take(name) || !take(3)) return false;
        const uint8_t type = file[pos - 3];
        lay->types[size_t(i)] = type;
        const int width = get_recipe_value_width(type);
        // Items of other types carry no device and no value.
        if (width != 0 && !take(RECIPE_ITEM_DEVICE_BYTES)) return false;
        lay->values += uint32_t(width);
    }
    lay->count_pos = pos;
    if (!take(1)) return false;
    lay->blocks = file[pos - 1];
    for (int b = 0; b < lay->blocks; ++b) {
        BlockPlace& p = lay->block[size_t(b)];
        p.pos = pos;
        if (!take(2)) return false;
        p.number = file[p.pos];
        const uint8_t name = file[p.pos + 1];
        if (!take(name)) return false;
        p.value_pos = pos;
        if (!take(lay->values)) return false;
        p.length = pos - p.pos;
    }
    return true;
}

// Finds the file of a number in the current area: 0 (found, *at set), 1
// absent, 9 when a file met on the way is malformed or passes the area.
int find_recipe_file(int number, BYTE** at) {
    const RecipeArea& a = recipe_sector[0];
    if (a.start == nullptr) return RECIPE_ERR_NO_FILE;
    uint32_t pos = 0;
    while (a.size - pos >= FILE_HEADER_SIZE && a.start[pos + 9] == FILECODE_RECIPE) {
        const BYTE* head = a.start + pos;
        const uint64_t whole = get_header_whole_length(head);
        // The start-up copies a file's valid part: a recipe file whose two
        // lengths differ would put the walk out of step.
        if (!is_sane_file_header(head) || whole > a.size - pos || get_header_valid_length(head) != whole)
            return RECIPE_ERR_FILE;
        if (get_header_file_number(head) == WORD(number)) {
            *at = a.start + pos;
            return RECIPE_OK;
        }
        pos += uint32_t(whole);
    }
    return RECIPE_ERR_NO_FILE;
}

// Bytes of consecutive well-formed recipe files from the area's start.
uint32_t count_recipe_bytes(const RecipeArea& a) {
    uint32_t pos = 0;
    while (a.start != nullptr && a.size - pos >= FILE_HEADER_SIZE && a.start[pos + 9] == FILECODE_RECIPE) {
        const uint64_t whole = get_header_whole_length(a.start + pos);
        if (!is_sane_file_header(a.start + pos) || whole > a.size - pos ||
            get_header_valid_length(a.start + pos) != whole)
            break;
        pos += uint32_t(whole);
    }
    return pos;
}

// The file of a number, measured: 0, 1 or 9.
int layout_of(int number, BYTE** file, RecipeLayout* lay) {
    const int found = find_recipe_file(number, file);
    if (found != RECIPE_OK) return found;
    return measure_recipe_file(*file, file_length_of(*file), lay) ? RECIPE_OK : RECIPE_ERR_FILE;
}

int find_block(const RecipeLayout& lay, int block) {
    for (int b = 0; b < lay.blocks; ++b)
        if (lay.block[size_t(b)].number == block) return b;
    return -1;
}

void setup_area(RecipeArea* a, int row, uint32_t limit) {
    *a = RecipeArea{};
    if (row < 0) return;
    a->start = get_from_image_address(NAND_FILE_info[row].top_addr);
    a->size = std::min(NAND_FILE_info[row].max_area_size, limit);
    if (a->start == nullptr || !is_from_image_range(a->start, a->size)) *a = RecipeArea{};
}

void erase_area(RecipeArea* a) {
    if (a->start != nullptr) std::memset(a->start, 0xFF, a->size);
    a->used = 0;
}

// Puts the table's values big-endian at `out` in item order.
void put_values(BYTE* out, const RecipeLayout& lay, const RECIPE_TABLE* table) {
    for (int i = 0; i < lay.items; ++i) {
        const int width = get_recipe_value_width(lay.types[size_t(i)]);
        if (width == 2) put_be16(out, uint16_t(table[i].value));
        if (width == 4) put_be32(out, table[i].value);
        out += width;
    }
}

void close_recipe_file(bool keep) {
    if (recipe_fd >= 0) ::close(recipe_fd);
    recipe_fd = -1;
    if (!keep && !recipe_work_path.empty()) ::unlink(recipe_work_path.c_str());
    recipe_work_path.clear();
}

uint32_t stored_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return uint32_t(st.st_size);
}

// One piece of recipe data file `number`: 0, 3 or 9. The file is written
// beside the stored one and renamed over it after its last piece, so a cut
// or a failure leaves the old file whole; the usage counter follows the
// rename.
int write_recipe_piece(WORD number, const BYTE* bytes, uint32_t count, BYTE flags, bool pc_tool) {
    if (flags & 0x01) {
        close_recipe_file(false);
        if (bytes == nullptr || count < FILE_HEADER_SIZE) return RECIPE_ERR_FILE;
        recipe_file_total = file_length_of(bytes);
        if (recipe_file_total < FILE_HEADER_SIZE) return RECIPE_ERR_FILE;
        recipe_final_path = board_path(get_filename(1, FILECODE_RECIPE, number));
        recipe_old_size = stored_size(recipe_final_path);
        const uint64_t usage = uint64_t(get_recipe_usage()) + recipe_file_total;
        const uint64_t old = std::min<uint64_t>(recipe_old_size, usage);
        if (usage - old > RECIPE_USAGE_MAX) return RECIPE_ERR_NO_ROOM;
        if (pc_tool && !is_ram_rom_usage_check(recipe_file_total)) return RECIPE_ERR_NO_ROOM;
        recipe_work_path = recipe_final_path + WORK_SUFFIX;
        recipe_fd = ::open(recipe_work_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_SYNC, 0700);
        if (recipe_fd < 0) {
            put_call_error("open", "write_recipe_data", __LINE__, "errno", errno);
            recipe_work_path.clear();
            return RECIPE_ERR_FILE;
        }
    }
    if (recipe_fd < 0) return RECIPE_ERR_FILE;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(recipe_fd, bytes + done, count - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            put_call_error("write", "write_recipe_data", __LINE__, "errno", n < 0 ? errno : ENOSPC);
            close_recipe_file(false);
            return RECIPE_ERR_FILE;
        }
        done += uint32_t(n);
    }
    if (!(flags & 0x02)) return RECIPE_OK;
    if (::fsync(recipe_fd) != 0) {
        put_call_error("fsync", "write_recipe_data", __LINE__, "errno", errno);
        close_recipe_file(false);
        return RECIPE_ERR_FILE;
    }
    ::close(recipe_fd);
    recipe_fd = -1;
    if (recipe_write_hook != nullptr) recipe_write_hook(1);
    if (::rename(recipe_work_path.c_str(), recipe_final_path.c_str()) != 0) {
        put_call_error("rename", "write_recipe_data", __LINE__, "errno", errno);
        close_recipe_file(false);
        return RECIPE_ERR_FILE;
    }
    recipe_work_path.clear();
    // The rename is made durable before the panel relies on it.
    const std::string folder = recipe_final_path.substr(0, recipe_final_path.rfind('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (recipe_write_hook != nullptr) recipe_write_hook(2);
    const uint32_t usage = get_recipe_usage();
    set_recipe_usage(usage - std::min(usage, recipe_old_size) + stored_size(recipe_final_path));
    return RECIPE_OK;
}

// Staging of a new area image: [area before the file][new file][area after
// it] in the general work area. 3 when it does not fit there or in the work
// area.
struct Staging {
    BYTE* top;
    uint32_t size;
};
int open_staging(uint32_t total, Staging* s) {
    s->top = static_cast<BYTE*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    const int32_t room = get_mmap_length(MMAP_ID_GENERAL_WORK);
    if (s->top == nullptr || room < 0 || total > uint32_t(room) || total > recipe_sector[1].size)
        return RECIPE_ERR_NO_ROOM;
    s->size = total;
    return RECIPE_OK;
}

// Writes the staged file, then makes the staged image current. The image
// fits the work area (checked when staging), so only the file write fails.
int store_staged(int number, const Staging& s, uint32_t file_pos, uint32_t file_len) {
    const int r = write_recipe_piece(WORD(number), s.top + file_pos, file_len, 0x03, false);
    if (r != RECIPE_OK) return r;
    erase_recipe_work_data();
    std::memcpy(recipe_sector[1].start, s.top, s.size);
    recipe_sector[1].used = s.size;
    return copy_new_recipe_data();
}

// The edited file's length fields, block count and new length.
void restamp(BYTE* file, uint32_t length, uint32_t count_pos, int blocks) {
    put_be32(file, length - 4);
    put_be32(file + 4, length - 8);
    file[count_pos] = BYTE(blocks);
}

}  // namespace

int get_recipe_value_width(uint8_t data_type) {
    switch (data_type) {
    case 1: case 2: case 17: case 32: return 2;
    case 16: case 18: case 129: case 145: return 4;
    default: return 0;
    }
}

STATUS init_recipe_data() {
    initial_recipe_data();
    setup_area(&recipe_sector[0], find_nand_file_row(FILECODE_RECIPE, 0), RECIPE_USAGE_MAX);
    const int row = find_nand_file_row(FILECODE_RECIPE, 0);
    setup_area(&recipe_sector[1], row < 0 ? -1 : row + 1, RECIPE_WORK_MAX);
    recipe_sector[0].used = count_recipe_bytes(recipe_sector[0]);
    recipe_sector[1].used = 0;
    return OK;
}

int erase_recipe_data() {
    erase_area(&recipe_sector[0]);
    return 0;
}

int erase_recipe_work_data() {
    erase_area(&recipe_sector[1]);
    return 0;
}

WORD is_exist_recipe_data() { return recipe_sector[0].used == 0 ? 0 : 1; }

uint32_t get_recipe_area_used() { return recipe_sector[0].used; }

int write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags) {
    return write_recipe_piece(get_writefile_src_num(), bytes, count, flags, true);
}

BYTE* get_recipe_file_address(WORD number) {
    BYTE* at = nullptr;
    return find_recipe_file(number, &at) == RECIPE_OK ? at : nullptr;
}

BYTE* get_recipe_block_address(BYTE* file, int block, int mode, uint32_t* size) {
    const RecipeArea& a = recipe_sector[0];
    if (file == nullptr || a.start == nullptr || file < a.start || file >= a.start + a.size) return nullptr;
    const uint32_t room = uint32_t(a.start + a.size - file);
    if (room < FILE_HEADER_SIZE || file_length_of(file) > room) return nullptr;
    static RecipeLayout lay;
    if (!measure_recipe_file(file, file_length_of(file), &lay)) return nullptr;
    if (mode == 1 && lay.blocks == 1) return nullptr;
    const int b = find_block(lay, block);
    if (b < 0) return nullptr;
    const BlockPlace& p = lay.block[size_t(b)];
    if (mode == 1) {
        if (size != nullptr) *size = p.length;
        return file + p.pos;
    }
    return file + p.value_pos;
}

int check_exist_recipe_file(int file, int block, int mode) {
    if (recipe_sector[0].used == 0) return RECIPE_ERR_NO_FILE;
    BYTE* at = nullptr;
    static RecipeLayout lay;
    const int r = layout_of(file, &at, &lay);
    if (r != RECIPE_OK) return r;
    if (block == -1) return RECIPE_OK;
    if (mode == 1 && lay.blocks == 1) return RECIPE_ERR_NO_BLOCK;
    return find_block(lay, block) >= 0 ? RECIPE_OK : RECIPE_ERR_NO_BLOCK;
}

int get_recipe_table(int file, int block, RECIPE_TABLE* table) {
    for (int i = 0; i < RECIPE_TABLE_MAX; ++i) table[i] = RECIPE_TABLE{};
    BYTE* at = nullptr;
    static RecipeLayout lay;
    if (layout_of(file, &at, &lay) != RECIPE_OK) return 0;
    const int n = Analysis_recipe(at, int16_t(block), table);
    return n < 0 ? 0 : n;
}

int set_recipe_table(int file, int block, const RECIPE_TABLE* table, int count) {
    BYTE* at = nullptr;
    static RecipeLayout lay;
    const int r = layout_of(file, &at, &lay);
    if (r != RECIPE_OK) return r;
    if (count < lay.items) return RECIPE_ERR_FILE;
    const RecipeArea& cur = recipe_sector[0];
    const uint32_t before = uint32_t(at - cur.start);
    const uint32_t after = cur.used - before - lay.length;
    const int b = find_block(lay, block);
    Staging s{};
    if (b >= 0) {
        // Rewrite: same size, only the block's values change.
        if (open_staging(cur.used, &s) != RECIPE_OK) return RECIPE_ERR_NO_ROOM;
        std::memcpy(s.top, cur.start, cur.used);
        put_values(s.top + before + lay.block[size_t(b)].value_pos, lay, table);
        return store_staged(file, s, before, lay.length);
    }
    // Addition: a record with an empty name, before the first block with a
    // greater number, else last.
    const uint32_t rec = 2 + lay.values;
    if (uint64_t(cur.used) + rec > RECIPE_ADD_LIMIT || lay.blocks >= 255) return RECIPE_ERR_NO_ROOM;
    if (open_staging(cur.used + rec, &s) != RECIPE_OK) return RECIPE_ERR_NO_ROOM;
    uint32_t insert = lay.length;
    for (int i = 0; i < lay.blocks; ++i) {
        if (lay.block[size_t(i)].number > block) {
            insert = lay.block[size_t(i)].pos;
            break;
        }
    }
    BYTE* out = s.top;
    std::memcpy(out, cur.start, before + insert);
    BYTE* record = out + before + insert;
    record[0] = BYTE(block);
    record[1] = 0;
    put_values(record + 2, lay, table);
    std::memcpy(record + rec, at + insert, lay.length - insert + after);
    restamp(out + before, lay.length + rec, lay.count_pos, lay.blocks + 1);
    return store_staged(file, s, before, lay.length + rec);
}

int delete_recipe_file(int file, int block) {
    BYTE* at = nullptr;
    static RecipeLayout lay;
    const int r = layout_of(file, &at, &lay);
    if (r != RECIPE_OK) return r;
    const int b = find_block(lay, block);
    if (b < 0 || lay.blocks == 1) return RECIPE_ERR_NO_BLOCK;
    const BlockPlace& p = lay.block[size_t(b)];
    const RecipeArea& cur = recipe_sector[0];
    const uint32_t before = uint32_t(at - cur.start);
    const uint32_t after = cur.used - before - lay.length;
    Staging s{};
    if (open_staging(cur.used - p.length, &s) != RECIPE_OK) return RECIPE_ERR_NO_ROOM;
    std::memcpy(s.top, cur.start, before + p.pos);
    std::memcpy(s.top + before + p.pos, at + p.pos + p.length, lay.length - p.pos - p.length + after);
    restamp(s.top + before, lay.length - p.length, lay.count_pos, lay.blocks - 1);
    return store_staged(file, s, before, lay.length - p.length);
}

int copy_new_recipe_data() {
    RecipeArea& cur = recipe_sector[0];
    const RecipeArea& work = recipe_sector[1];
    erase_area(&cur);
    if (cur.start == nullptr || work.start == nullptr) return 0;
    const uint32_t n = std::min(work.used, cur.size);
    std::memcpy(cur.start, work.start, n);
    cur.used = n;
    return 0;
}

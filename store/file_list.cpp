// Listing stored files.
#include "store/file_list.h"

#include "board/board_path.h"
#include "kernel/change_screen.h"
#include "kernel/message.h"
#include "recipe/plc_file.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/own_config.h"
#include "toolcom/toolcom.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Null while no list is held. A non-null pointer is freed by the next get_total_file_num, so code
// that frees the list itself must also clear this, or it would be freed twice.
FILE_LIST* file_list = nullptr;
WORD file_list_count = 0;

constexpr const char* PLC_DRIVER_NAME_PART = "01-51-";

// A number without a table entry gives a negative index, which has to be ruled out before
// screen_addr is read.
bool is_screen_present(uint32_t number) {
    int index = get_screen_index(WORD(number));
    return index >= 0 && screen_addr[index].valid;
}

// The range a requested screen number searches in: its last candidate and
// the step between candidates.
void choose_screen_range(WORD number, uint32_t* last, uint32_t* step) {
    *step = 1;
    // The mask ignores bits 8 to 11, so 0xF0FF, 0xF1FF and so on fall into one group stepped by
    // 0x100: after 0xF3FF the next candidate is 0xF4FF, and 0xF7FF is the last.
    if ((number & 0xF0FF) == 0xF0FF) {
        *last = 0xF7FF;
        *step = 0x100;
    } else if (is_login_screen(number)) {
        *last = 0xE40F;
    } else if (number >= 0xE300 && number <= 0xE30F) {
        *last = 0xE30F;
    } else if (number >= 0xE500 && number <= 0xE513) {
        *last = 0xE513;
    } else if (number >= 0xE210 && number <= 0xE212) {
        // The three single screens are searched as one group.
        *last = 0xE212;
    } else {
        *last = 0x03FF;
    }
}

// First present candidate after `number` up to `last`; 16-bit arithmetic.
WORD walk_screens(WORD number, uint32_t last, uint32_t step) {
    // Only the first candidate is cut to 16 bits. The later ones grow in 32 bits, so the loop ends
    // even when `last` lies near the top of the WORD range. From 0x03FF the first candidate 0x0400
    // is already past the ordinary range and nothing is found.
    for (uint32_t c = (number + step) & 0xFFFF; c <= last; c += step)
        if (is_screen_present(c)) return WORD(c);
    return SEARCH_NONE;
}

// Here `limit` is exclusive, unlike `last` in walk_screens. A search from 0xFFFF wraps to
// candidate 0, so SEARCH_NONE can be passed in to start from the beginning.
template <typename PRESENT>
WORD search_next(WORD number, uint32_t limit, PRESENT present) {
    for (uint32_t c = (number + 1u) & 0xFFFF; c < limit; ++c)
        if (present(WORD(c))) return WORD(c);
    return SEARCH_NONE;
}

// Counts the names containing `part`, or every name when `part` is null. The answer is -1 when the
// folder can't be listed, which keeps a failure apart from an empty folder.
int count_entries(const char* folder, const char* part) {
    struct dirent** list = nullptr;
    int count = list_data_folder(folder, &list);
    if (count < 0) return -1;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (part == nullptr || std::strstr(list[i]->d_name, part) != nullptr) ++n;
    free_data_folder_list(list, count);
    return n;
}

}  // namespace

WORD search_next_base(WORD number) {
    uint32_t last, step;
    choose_screen_range(number, &last, &step);
    return walk_screens(number, last, step);
}

// Chains the groups into one sequence: screens up to 0x03FF, then the login screens up to 0xE40F,
// then FILENUM_IP_ADDR. The links 0xE400 and FILENUM_IP_ADDR are answered without a presence test.
// A keyboard number walks its own group and ends with SEARCH_NONE.
WORD search_next_base_seq(WORD number) {
    uint32_t last = 0x03FF, step = 1;
    const bool keyboard = (number & 0xF0FF) == 0xF0FF;
    const bool login = is_login_screen(number);
    if (keyboard) {
        last = 0xF7FF;
        step = 0x100;
    } else if (login) {
        last = 0xE40F;
    }
    WORD found = walk_screens(number, last, step);
    if (found != SEARCH_NONE) return found;
    if (number <= 0x03FF) return 0xE400;
    if (login) return FILENUM_IP_ADDR;
    return SEARCH_NONE;
}

WORD search_next_recipe(WORD number) {
    return search_next(number, 100, [](WORD n) { return get_recipe_file_address(n) != nullptr; });
}

WORD search_next_plc_file(WORD number) {
    return search_next(number, PLC_FILE_ADDR_NUM, [](WORD n) { return plc_file_addr[n].valid; });
}

WORD search_next_true_type(WORD number) {
    return search_next(number, TRUE_TYPE_ADDR_NUM, [](WORD n) { return true_type_addr[n].valid; });
}

WORD search_next_plc_driver(WORD number) {
    return search_next(number, 256, [](WORD n) { return is_exist_plc_driver_file(n) != 0; });
}

// The answer is the start of the work buffer, while the file's bytes begin at offset 5. The buffer
// is shared, so the bytes must be used before another subsystem fills it.
BYTE* SearchFileAttribute(BYTE file_code, WORD file_number, uint32_t* position) {
    int fd = ::open(board_path(get_filename(1, file_code, file_number)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_call_error("open", "SearchFileAttribute", __LINE__, "errno", errno);
        return nullptr;
    }
    if (::lseek(fd, FILE_HEADER_SIZE, SEEK_SET) < 0) {
        put_call_error("lseek", "SearchFileAttribute", __LINE__, "errno", errno);
        ::close(fd);
        return nullptr;
    }
    ssize_t got;
    // A read interrupted by a signal before it delivered anything is repeated; other errors end
    // the search.
    do {
        got = ::read(fd, sound_data_buf + FILE_ATTRIBUTE_OFFSET, FILE_ATTRIBUTE_READ_MAX);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        put_call_error("read", "SearchFileAttribute", __LINE__, "errno", errno);
        ::close(fd);
        return nullptr;
    }
    ::close(fd);
    *position = FILE_HEADER_SIZE;
    return sound_data_buf;
}

// Driver files are only counted; the list holds the user files alone. Three user files and two
// drivers give 6. The extra 1 keeps an empty store, which answers 1, apart from a failure, which
// answers 0.
WORD get_total_file_num() {
    int user_files = count_entries(QV_USER_DIR, nullptr);
    if (user_files < 0) return 0;
    int driver_files = count_entries(QV_SYSTEM_DIR, PLC_DRIVER_NAME_PART);
    if (driver_files < 0) return 0;
    if (user_files + driver_files != 0) {
        // The pointer is cleared right after the free, so a failing calloc below leaves no list
        // instead of a freed one.
        if (file_list != nullptr) std::free(file_list);
        init_file_info();
        // At least one entry, so that an empty list is still a list.
        auto* list = static_cast<FILE_LIST*>(std::calloc(size_t(std::max(user_files, 1)), sizeof(FILE_LIST)));
        if (list == nullptr) {
            put_call_error("malloc", "get_total_file_num", __LINE__, "ret", errno);
            return 0;
        }
        // The list is registered before it is filled, so if the second listing fails it is still
        // owned and the next call frees it. calloc zeroed the entries, so one whose file has
        // vanished since the count keeps an empty name.
        set_file_info(list, WORD(user_files));
        struct dirent** entries = nullptr;
        int count = list_data_folder(QV_USER_DIR, &entries);
        if (count < 0) return 0;
        // A file added since the count is left out, never written past the list.
        for (int i = 0; i < count && i < user_files; ++i)
            std::snprintf(list[i].d_name, sizeof list[i].d_name, "%s", entries[i]->d_name);
        free_data_folder_list(entries, count);
    }
    return WORD(user_files + driver_files + 1);
}

// Takes over the pointer without freeing a list held before; get_total_file_num does that first.
void set_file_info(FILE_LIST* list, WORD count) {
    file_list = list;
    file_list_count = count;
}

void get_file_info(FILE_LIST** list, WORD* count) {
    *list = file_list;
    *count = file_list_count;
}

// Only forgets the list and frees nothing.
void init_file_info() {
    file_list = nullptr;
    file_list_count = 0;
}

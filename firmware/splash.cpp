#include "firmware/splash.h"

#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/utils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The restart sequence reads the same bytes through its own names.
static_assert(SPLASH_STATE_OFFSET == EMMC_SPLASH_STATE_OFFSET);
static_assert(BOOT_PICTURE_OFFSET == EMMC_SPLASH_ACTIVE_OFFSET);
static_assert(LCD_FRAME_BYTES == EMMC_SPLASH_BYTES);

namespace {

constexpr int screen_width = model::lcd_width;
constexpr int screen_height = model::lcd_height;

// Frame image: QV310 and QV320 keep 640-byte rows (QV310's picture fills
// the first 480 bytes of each), each 32-bit little-endian word four 6-bit
// codes in bits 0-5, 6-11, 16-21 and 22-27; QV350 rows of RGB565 pixels.
constexpr size_t frame_stride = PANEL_RGB565 ? 2 * screen_width : 640;
static_assert(frame_stride * screen_height <= EMMC_SPLASH_BYTES);
// Packed picture data: four codes in three bytes.
constexpr size_t packed_row_bytes = static_cast<size_t>(screen_width) * 3 / 4;
// The size of "/qv/splash_default.bin" and the most pixel data a user file
// may hold.
constexpr size_t picture_data_max =
    PANEL_RGB565 ? EMMC_SPLASH_BYTES : packed_row_bytes * static_cast<size_t>(screen_height);
constexpr size_t user_file_max = picture_data_max + sizeof(SPLASH_FILE_HEADER);
// Files are read in pieces of at most this many bytes.
constexpr size_t FILE_PIECE = 32768;

// Frame-word masks of the pixels a picture row covers in its first word
// (by its left column MOD 4) and in its last (by its right column MOD 4).
constexpr uint32_t left_edge_mask[4] = {0xFFFFFFFF, 0xFFFFFFC0, 0xFFFF0000, 0xFFC00000};
constexpr uint32_t right_edge_mask[4] = {0x0000003F, 0x0000FFFF, 0x003FFFFF, 0xFFFFFFFF};

typedef std::unique_ptr<uint8_t[]> FRAME;

FRAME new_frame() {
    FRAME f(new (std::nothrow) uint8_t[EMMC_SPLASH_BYTES]);
    if (!f) errno = ENOMEM;
    return f;
}

BYTE read_splash_state() {
    BYTE state = SPLASH_STATE_DEFAULT;
    if (image_read(EMMC_SPLASH_STATE_OFFSET, &state, 1) != 0) return SPLASH_STATE_DEFAULT;
    return state;
}

}  // namespace

void write_splash_state(BYTE state) { image_write(EMMC_SPLASH_STATE_OFFSET, &state, 1); }

namespace {

// A group of four packed codes as its frame word.
uint32_t group_to_word(const uint8_t* group) {
    uint32_t v = uint32_t(group[0]) | (uint32_t(group[1]) << 8) | (uint32_t(group[2]) << 16);
    return (v & 0xFFF) | ((v << 4) & 0x0FFF0000);
}

// Reads exactly `len` bytes; false at an error or the end of the file.
bool read_all(int fd, uint8_t* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t r = ::read(fd, out + done, std::min(FILE_PIECE, len - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

// Opens a regular file whose size passes `size_ok`; -1 otherwise.
template <typename SIZE_OK>
int open_regular_file(const char* path, SIZE_OK size_ok, size_t* size) {
    int fd = ::open(board_path(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || !size_ok(static_cast<size_t>(st.st_size))) {
        ::close(fd);
        return -1;
    }
    *size = static_cast<size_t>(st.st_size);
    return fd;
}

// The left column (top row) of a picture `length` long on a screen side
// `screen` long placed by `code`.
int place(uint8_t code, int screen, int length) {
    if (code == 0) return 0;
    if (code == 2) return screen - length;
    return (screen - length) / 2;
}

// Composes the user picture into a new frame (filled with 0xFF first) in
// `*out`; false when the data do not fit the picture's size, position and
// limits (no frame is taken for a file that is refused), or when the frame
// cannot be had (`*no_memory` set).
bool compose_user_picture(const uint8_t* file, size_t file_size, FRAME* out, bool* no_memory) {
    if (file_size < sizeof(SPLASH_FILE_HEADER)) return false;
    const auto* head = reinterpret_cast<const SPLASH_FILE_HEADER*>(file);
    uint32_t file_bytes = get_be32(head->file);
    int width = get_be16(head->pixel_h);
    int height = get_be16(head->pixel_v);
    if (file_bytes < sizeof(SPLASH_FILE_HEADER) - 4) return false;
    size_t data_length = file_bytes - (sizeof(SPLASH_FILE_HEADER) - 4);
    // The data must be in the file, not only in its header's claim.
    if (data_length > file_size - sizeof(SPLASH_FILE_HEADER)) return false;
    if (width == 0 || height == 0 || width > screen_width || height > screen_height ||
        data_length > picture_data_max)
        return false;
    int hpos = place(head->disp_hpos, screen_width, width);
    int vpos = place(head->disp_vpos, screen_height, height);
    const uint8_t* data = file + sizeof(SPLASH_FILE_HEADER);
    // A row of the file: two bytes a pixel, or three bytes a group of four
    // pixels of the 4-pixel words the picture touches.
    const int first = hpos / 4;
    const int last = (hpos + width - 1) / 4;
    const size_t groups = static_cast<size_t>(last - first + 1);
    const size_t row_bytes = PANEL_RGB565 ? 2 * static_cast<size_t>(width) : groups * 3;
    if (data_length != row_bytes * static_cast<size_t>(height)) return false;
    *out = new_frame();
    *no_memory = !*out;
    if (*no_memory) return false;
    uint8_t* frame = out->get();
    std::memset(frame, 0xFF, EMMC_SPLASH_BYTES);

    if constexpr (PANEL_RGB565) {
        // The file holds the bottom row first.
        for (int i = 0; i < height; ++i) {
            const uint8_t* src = data + static_cast<size_t>(height - 1 - i) * row_bytes;
            std::memcpy(frame + static_cast<size_t>(vpos + i) * frame_stride + 2 * static_cast<size_t>(hpos), src,
                        row_bytes);
        }
    } else {
        uint32_t left = left_edge_mask[hpos % 4];
        uint32_t right = right_edge_mask[(hpos + width - 1) % 4];
        for (int i = 0; i < height; ++i) {
            const uint8_t* src = data + static_cast<size_t>(i) * row_bytes;
            uint8_t* row = frame + static_cast<size_t>(vpos + i) * frame_stride + 4 * static_cast<size_t>(first);
            for (size_t g = 0; g < groups; ++g) {
                uint32_t mask = 0xFFFFFFFF;
                if (g == 0) mask &= left;
                if (g == groups - 1) mask &= right;
                // Merging keeps the fill where the edge words lie outside the picture.
                uint32_t word = get_le32(row + 4 * g);
                put_le32(row + 4 * g, (word & ~mask) | (group_to_word(src + 3 * g) & mask));
            }
        }
    }
    return true;
}

}  // namespace

int image_splash_def_write() {
    FRAME frame = new_frame();
    if (!frame) {
        put_call_error("malloc", __func__, __LINE__, "errno", errno, 1);
        return -1;
    }
    if (image_read(EMMC_SPLASH_DEFAULT_OFFSET, frame.get(), EMMC_SPLASH_BYTES) != 0) {
        put_call_error("image_read", __func__, __LINE__, "errno", errno, 1);
        return -1;
    }
    write_splash_state(SPLASH_STATE_DEFAULT_DUE);
    if (image_write(EMMC_SPLASH_ACTIVE_OFFSET, frame.get(), EMMC_SPLASH_BYTES) != 0) return -1;
    write_splash_state(SPLASH_STATE_DEFAULT);
    return 0;
}

int image_splash_defall_write() {
    size_t size = 0;
    int fd = open_regular_file(SPLASH_DEFAULT_FILE, [](size_t n) { return n == picture_data_max; }, &size);
    if (fd < 0) return -1;
    FRAME frame = new_frame();
    if (!frame) {
        put_call_error("malloc", __func__, __LINE__, "errno", errno, 1);
        ::close(fd);
        return -1;
    }
    bool read_ok = true;
    if constexpr (PANEL_RGB565) {
        read_ok = read_all(fd, frame.get(), EMMC_SPLASH_BYTES);
    } else {
        std::memset(frame.get(), 0, EMMC_SPLASH_BYTES);
        uint8_t packed[packed_row_bytes];
        for (int row = 0; read_ok && row < screen_height; ++row) {
            read_ok = read_all(fd, packed, sizeof packed);
            uint8_t* words = frame.get() + static_cast<size_t>(row) * frame_stride;
            for (size_t g = 0; read_ok && g < packed_row_bytes / 3; ++g)
                put_le32(words + 4 * g, group_to_word(packed + 3 * g));
        }
    }
    ::close(fd);
    if (!read_ok) {
        put_message("%s: read() - %s", __func__, std::strerror(errno));
        return -1;
    }

    write_splash_state(SPLASH_STATE_NEW_DEFAULT);
    bool default_written = image_write(EMMC_SPLASH_DEFAULT_OFFSET, frame.get(), EMMC_SPLASH_BYTES) == 0;
    if (default_written) {
        write_splash_state(SPLASH_STATE_DEFAULT_DUE);
        ::unlink(board_path(SPLASH_DEFAULT_FILE).c_str());
        ::sync();
    } else {
        put_message("image_write error: func = [%s] Line = [%d]", __func__, __LINE__);
    }
    bool active_written = image_write(EMMC_SPLASH_ACTIVE_OFFSET, frame.get(), EMMC_SPLASH_BYTES) == 0;
    if (active_written)
        write_splash_state(SPLASH_STATE_DEFAULT);
    else
        put_message("image_write error: func = [%s] Line = [%d]", __func__, __LINE__);
    return default_written || active_written ? 0 : -1;
}

int image_splash_usr_write() {
    size_t size = 0;
    int fd = open_regular_file(user_splash_path, [](size_t n) { return n <= user_file_max; }, &size);
    if (fd < 0) return -1;
    std::vector<uint8_t> file(size);
    bool read_ok = read_all(fd, file.data(), size);
    ::close(fd);
    if (!read_ok) return -1;

    FRAME picture;
    bool no_memory = false;
    if (!compose_user_picture(file.data(), size, &picture, &no_memory)) {
        if (no_memory) put_call_error("malloc", __func__, __LINE__, "errno", errno, 1);
        return -1;
    }
    // An unchanged boot picture is not written again. One that cannot be
    // read is written as if it differed. The active area is compared a
    // piece at a time up to the first difference: a second whole frame
    // would only be held for the comparison.
    std::vector<uint8_t> piece(FILE_PIECE);
    bool same = true;
    for (size_t at = 0; same && at < EMMC_SPLASH_BYTES; at += FILE_PIECE) {
        const size_t n = std::min(FILE_PIECE, EMMC_SPLASH_BYTES - at);
        same = image_read(EMMC_SPLASH_ACTIVE_OFFSET + static_cast<uint32_t>(at), piece.data(), n) == 0 &&
               std::memcmp(piece.data(), picture.get() + at, n) == 0;
    }
    if (!same) {
        write_splash_state(SPLASH_STATE_USER_DUE);
        if (image_write(EMMC_SPLASH_ACTIVE_OFFSET, picture.get(), EMMC_SPLASH_BYTES) != 0) {
            put_message("image_write error: func = [%s] Line = [%d]", __func__, __LINE__);
            return -1;
        }
    }
    write_splash_state(SPLASH_STATE_USER);
    return 0;
}

STATUS check_splash(BYTE use_splash) {
    BYTE state = read_splash_state();
    if (use_splash == 1) {
        if (state == SPLASH_STATE_DEFAULT || state == SPLASH_STATE_DEFAULT_DUE) write_splash_state(SPLASH_STATE_USER_DUE);
        return OK;
    }
    if (state == SPLASH_STATE_USER || state == SPLASH_STATE_USER_DUE) write_splash_state(SPLASH_STATE_DEFAULT_DUE);
    std::string user_file = board_path(user_splash_path);
    struct stat st {};
    if (::stat(user_file.c_str(), &st) == 0) {
        ::unlink(user_file.c_str());
        ::sync();
    }
    return OK;
}

int create_splash_def_file() {
    FRAME frame = new_frame();
    if (!frame) {
        put_call_error("malloc", __func__, __LINE__, "errno", errno, 1);
        return -1;
    }
    if (image_read(EMMC_SPLASH_DEFAULT_OFFSET, frame.get(), EMMC_SPLASH_BYTES) != 0) {
        put_call_error("image_read", __func__, __LINE__, "errno", errno, 1);
        return -1;
    }
    int fd = ::open(board_path(SPLASH_DEFAULT_FILE).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", __func__, SPLASH_DEFAULT_FILE, std::strerror(errno));
        return -1;
    }
    size_t done = 0;
    int result = 0;
    while (done < EMMC_SPLASH_BYTES) {
        ssize_t w = ::write(fd, frame.get() + done, std::min<size_t>(FILE_PIECE, EMMC_SPLASH_BYTES - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            put_message("%s: write() - %s", __func__, w < 0 ? std::strerror(errno) : "nothing written");
            result = -1;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (::close(fd) != 0 && result == 0) {
        put_message("%s: write() - %s", __func__, std::strerror(errno));
        result = -1;
    }
    return result;
}

#include "board/board_fb.h"

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr std::string_view fb_dev = "/dev/fb0";
constexpr std::string_view fb_ctl = "/dev/fb0.ctl";

// The variable screen information the driver of a model reports: the whole
// frame memory, one byte a pixel on the 64-colour models (two 6-bit codes
// in each 16-bit word), two on QV350.
BOARD_FB_STATE default_state(const BOARD_MODEL& model) {
    BOARD_FB_STATE st{};
    st.bits_per_pixel = model.rgb565 ? 16 : 8;
    st.xres = static_cast<uint32_t>(model.fb_line_bytes) * 8 / st.bits_per_pixel;
    st.yres = static_cast<uint32_t>(model.fb_lines);
    st.xres_virtual = st.xres;
    st.yres_virtual = 2 * st.yres;
    st.lamp = 1;
    return st;
}

bool write_ctl(const BOARD_FB_STATE& st) {
    uint32_t fields[BOARD_FB_CTL_SIZE / 4];
    std::memcpy(fields, &st, sizeof fields);
    uint8_t buf[BOARD_FB_CTL_SIZE];
    for (size_t i = 0; i < BOARD_FB_CTL_SIZE / 4; ++i) put_le32(buf + 4 * i, fields[i]);
    return board_write_state(fb_ctl, 0, buf, sizeof buf);
}
}  // namespace

static_assert(sizeof(BOARD_FB_STATE) == BOARD_FB_CTL_SIZE);

bool board_fb_get_state(BOARD_FB_STATE* state) {
    uint8_t buf[BOARD_FB_CTL_SIZE];
    if (!board_read_state(fb_ctl, 0, buf, sizeof buf)) return false;
    uint32_t fields[BOARD_FB_CTL_SIZE / 4];
    for (size_t i = 0; i < BOARD_FB_CTL_SIZE / 4; ++i) fields[i] = get_le32(buf + 4 * i);
    std::memcpy(state, fields, sizeof fields);
    return true;
}

void* board_fb_map(size_t bytes) {
    std::string path = board_path(fb_dev);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    if (bytes == 0 || static_cast<size_t>(st.st_size) < bytes) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int err = errno;
    ::close(fd);  // the mapping stays
    if (mem == MAP_FAILED) {
        errno = err;
        return nullptr;
    }
    return mem;
}

void board_fb_unmap(void* addr, size_t bytes) {
    if (addr != nullptr && bytes != 0) ::munmap(addr, bytes);
}

bool board_fb_create(const BOARD_MODEL& model, bool replace) {
    // The frame memory holds nothing worth keeping across a power cycle:
    // one of another size (another model's) is simply made anew.
    struct stat st {};
    std::string path = board_path(fb_dev);
    if (::stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) != board_fb_bytes(model)) replace = true;
    BOARD_FB_STATE now{};
    bool ctl_ok = !replace && board_fb_get_state(&now) && now.xres == default_state(model).xres &&
                  now.yres == default_state(model).yres;
    if (!board_create_state_file(fb_dev, board_fb_bytes(model), 0x00, replace)) return false;
    if (ctl_ok) return true;
    return board_create_state_file(fb_ctl, BOARD_FB_CTL_SIZE, 0x00, true) && write_ctl(default_state(model));
}

uint8_t board_fb_code_at(const BOARD_MODEL& model, const uint8_t* fb, int x, int y) {
    const uint8_t* word = fb + static_cast<size_t>(y) * model.fb_line_bytes + static_cast<size_t>(x & ~1);
    uint16_t w = get_le16(word);
    return static_cast<uint8_t>((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
}

BOARD_RGB board_code_to_rgb(uint8_t code) {
    auto scale = [](unsigned two_bits) { return static_cast<uint8_t>(two_bits * 85); };
    return BOARD_RGB{scale((code >> 4) & 3), scale((code >> 2) & 3), scale(code & 3)};
}

BOARD_RGB board_rgb565_to_rgb(uint16_t pixel) {
    unsigned r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    return BOARD_RGB{static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
                     static_cast<uint8_t>((b << 3) | (b >> 2))};
}

BOARD_RGB board_fb_pixel(const BOARD_MODEL& model, const uint8_t* fb, int x, int y) {
    if (model.rgb565)
        return board_rgb565_to_rgb(get_le16(fb + static_cast<size_t>(y) * model.fb_line_bytes + 2 * static_cast<size_t>(x)));
    return board_code_to_rgb(board_fb_code_at(model, fb, x, y));
}

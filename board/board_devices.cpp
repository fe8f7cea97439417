#include "board/board_devices.h"

#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_buzzer.h"
#include "board/board_emmc.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_mram.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "board/board_rtc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Closes a descriptor when it goes out of scope.
struct fd_guard {
    int fd;
    explicit fd_guard(int f) : fd(f) {}
    ~fd_guard() {
        if (fd >= 0) ::close(fd);
    }
    fd_guard(const fd_guard&) = delete;
    fd_guard& operator=(const fd_guard&) = delete;
};

bool make_parent_dirs(std::string_view panel_path) {
    size_t slash = panel_path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return true;
    return make_board_dirs(panel_path.substr(0, slash));
}


bool fill_file(int fd, size_t size, uint8_t fill) {
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return false;
    std::vector<uint8_t> chunk(64 * 1024, fill);
    size_t done = 0;
    while (done < size) {
        size_t n = std::min(chunk.size(), size - done);
        ssize_t w = ::pwrite(fd, chunk.data(), n, static_cast<off_t>(done));
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return ::fsync(fd) == 0;
}

// Notes of the files the create calls could not keep; tools name them.
std::mutex& notes_lock = *new std::mutex;
std::vector<BOARD_STATE_NOTE>& notes = *new std::vector<BOARD_STATE_NOTE>;

void note_state_file(std::string_view panel_path, std::string what, bool failed) {
    std::lock_guard<std::mutex> hold(notes_lock);
    notes.push_back(BOARD_STATE_NOTE{std::string(panel_path), std::move(what), failed});
}

// An existing path that cannot hold a stand-in's state: noted, false.
bool refuse_not_a_file(std::string_view panel_path) {
    note_state_file(panel_path, "is not a file: remove it", true);
    return false;
}

// A file that could not be made, with the reason errno gives.
void note_cannot_make(std::string_view panel_path) {
    int err = errno;
    note_state_file(panel_path, std::string("cannot be made: ") + std::strerror(err), true);
}

std::string wrong_size(off_t have, size_t want) {
    return "has " + std::to_string(have) + " bytes, not " + std::to_string(want) + ": made anew";
}

}  // namespace

std::vector<BOARD_STATE_NOTE> board_take_state_notes() {
    std::lock_guard<std::mutex> hold(notes_lock);
    std::vector<BOARD_STATE_NOTE> out;
    out.swap(notes);
    return out;
}

bool board_create_state_file(std::string_view panel_path, size_t size, uint8_t fill, bool replace) {
    std::string path = board_path(panel_path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return refuse_not_a_file(panel_path);
        bool usable = static_cast<size_t>(st.st_size) == size;
        if (!replace && usable) return true;
        // Rewritten in place: a running panel that holds the device open
        // sees the new state.
        fd_guard out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        bool ok = out.fd >= 0 && fill_file(out.fd, size, fill);
        if (!ok)
            note_cannot_make(panel_path);
        else if (!replace)
            note_state_file(panel_path, wrong_size(st.st_size, size), false);
        return ok;
    }
    if (!make_parent_dirs(panel_path)) {
        note_cannot_make(panel_path);
        return false;
    }

    // A new device is made beside its final name and renamed into place,
    // so that a reader never sees it half made.
    std::string tmp = path + ".new";
    fd_guard out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0 || !fill_file(out.fd, size, fill) || ::rename(tmp.c_str(), path.c_str()) != 0) {
        note_cannot_make(panel_path);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool board_read_state(std::string_view panel_path, size_t offset, void* data, size_t len) {
    std::string path = board_path(panel_path);
    fd_guard in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return false;
    ssize_t r = ::pread(in.fd, data, len, static_cast<off_t>(offset));
    return r >= 0 && static_cast<size_t>(r) == len;
}

bool board_write_state(std::string_view panel_path, size_t offset, const void* data, size_t len) {
    std::string path = board_path(panel_path);
    fd_guard out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (out.fd < 0) return false;
    ssize_t w = ::pwrite(out.fd, data, len, static_cast<off_t>(offset));
    return w >= 0 && static_cast<size_t>(w) == len;
}

bool board_create_sparse_file(std::string_view panel_path, size_t size, bool replace) {
    std::string path = board_path(panel_path);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return refuse_not_a_file(panel_path);
        bool usable = static_cast<size_t>(st.st_size) == size;
        if (!replace && usable) return true;
        fd_guard out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        bool ok = out.fd >= 0 && ::ftruncate(out.fd, 0) == 0 && ::ftruncate(out.fd, static_cast<off_t>(size)) == 0;
        if (!ok)
            note_cannot_make(panel_path);
        else if (!replace)
            note_state_file(panel_path, wrong_size(st.st_size, size), false);
        return ok;
    }
    if (!make_parent_dirs(panel_path)) {
        note_cannot_make(panel_path);
        return false;
    }
    std::string tmp = path + ".new";
    fd_guard out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0 || ::ftruncate(out.fd, static_cast<off_t>(size)) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        note_cannot_make(panel_path);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

namespace {

// The descriptors opened through board_open_device.
struct OPEN_DEVICE {
    int fd;
    int flags;
    unsigned generation;
    std::string panel_path;
};

// Used by the device threads for the life of the process, so never
// destroyed: a thread may still use them while the process ends.
std::mutex& open_devices_lock = *new std::mutex;
std::vector<OPEN_DEVICE>& open_devices = *new std::vector<OPEN_DEVICE>;

}  // namespace

bool board_is_stand_in(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int board_open_device(std::string_view panel_path, int flags) {
    std::string path = board_path(panel_path);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || !board_is_stand_in(fd)) return fd;
    std::lock_guard<std::mutex> hold(open_devices_lock);
    for (OPEN_DEVICE& d : open_devices) {
        if (d.fd == fd) {
            d = OPEN_DEVICE{fd, flags, board_root_generation(), std::string(panel_path)};
            return fd;
        }
    }
    open_devices.push_back(OPEN_DEVICE{fd, flags, board_root_generation(), std::string(panel_path)});
    return fd;
}

void board_refresh_device(int fd) {
    std::lock_guard<std::mutex> hold(open_devices_lock);
    for (OPEN_DEVICE& d : open_devices) {
        if (d.fd != fd) continue;
        unsigned now = board_root_generation();
        if (d.generation == now) return;
        std::string path = board_path(d.panel_path);
        int fresh = ::open(path.c_str(), d.flags | O_CLOEXEC);
        if (fresh >= 0) {
            ::dup3(fresh, fd, O_CLOEXEC);
            ::close(fresh);
            d.generation = now;
        }
        // Left as it was when the new root has no such device; the next
        // use tries again.
        return;
    }
}

int board_close_device(int fd) {
    {
        std::lock_guard<std::mutex> hold(open_devices_lock);
        for (size_t i = 0; i < open_devices.size(); ++i) {
            if (open_devices[i].fd == fd) {
                open_devices.erase(open_devices.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    return ::close(fd);
}

bool board_create_devices(const BOARD_MODEL& model, bool replace) {
    bool ok = board_gpio_create(replace);
    ok = board_mram_create(replace) && ok;
    ok = board_fb_create(model, replace) && ok;
    ok = board_rtc_create(replace) && ok;
    ok = board_adc_create(replace) && ok;
    ok = board_buzzer_create(replace) && ok;
    ok = board_backlight_create(replace) && ok;
    ok = board_emmc_create(replace) && ok;
    ok = board_net_create(replace) && ok;
    return ok;
}

std::string board_find_unusable_device(const BOARD_MODEL& model) {
    // Size 0: a file of any length. The buzzer's log grows; a backup
    // memory that reads short is a chip fault the panel meets and reports
    // itself, keeping what it could read (mkroot makes a wrong-sized one anew).
    const struct {
        std::string_view panel_path;
        size_t size;
    } devices[] = {
        {"/dev/gpio", BOARD_GPIO_LINES},     {"/dev/mtd0", 0},
        {"/dev/fb0", board_fb_bytes(model)}, {"/dev/fb0.ctl", BOARD_FB_CTL_SIZE},
        {"/dev/rtc0", BOARD_RTC_STATE_BYTES}, {"/dev/imx_adc", BOARD_ADC_SIZE},
        {"/dev/buzzer", 0},                   {"/dev/mmcblk0", static_cast<size_t>(BOARD_EMMC_SIZE)},
    };
    for (const auto& d : devices) {
        struct stat st {};
        if (::stat(board_path(d.panel_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (d.size != 0 && static_cast<size_t>(st.st_size) != d.size))
            return std::string(d.panel_path);
    }
    return "";
}

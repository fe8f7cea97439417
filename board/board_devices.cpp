#include "board/board_devices.h"

#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_buzzer.h"
#include "board/board_card.h"
#include "board/board_emmc.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_mram.h"
#include "board/board_partition.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "board/board_rtc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <fstream>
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

// The root generation every open device follows: the check on each use is
// one comparison until the root moves.
std::atomic<unsigned> devices_generation{0};

// Per descriptor number: opened through board_open_device on a stand-in, and
// the shared mapping of its state file. The mapping keeps its address for
// as long as the descriptor is open; a move of the root maps the new file
// over the same address (as the descriptor is reopened onto the same
// number), so a thread that polls it never finds it gone. Files larger than
// MAP_LIMIT (backup memory, the eMMC) are not mapped.
constexpr int MAPPED_FDS = 1024;
constexpr size_t MAP_LIMIT = 64 * 1024;
struct MAPPED_FILE {
    std::atomic<bool> stand_in{false};
    std::atomic<uint8_t*> base{nullptr};
    std::atomic<size_t> usable{0};  // bytes that may be used through the mapping
    std::atomic<size_t> length{0};  // bytes mapped
    std::atomic<bool> lost{false};  // the file was cut short under the mapping
    bool tried = false;             // mapping attempted (under open_devices_lock)
};
MAPPED_FILE* const mapped_files = new MAPPED_FILE[MAPPED_FDS];

// A test or a tool may cut a state file short while the panel has it mapped
// (an unreadable device); touching the mapping then raises SIGBUS. The
// handler lays zero pages over that mapping, so that the access completes,
// and marks it lost; the access sees the mark and takes positioned I/O,
// which reports the short file as it would without a mapping. Once
// positioned I/O finds the file whole again the file is mapped over the
// same address anew. A SIGBUS anywhere else goes to the previous handler.
struct sigaction previous_sigbus;

// Lays zero pages over the mapping of fd and marks it lost.
bool drop_mapping(MAPPED_FILE& m) {
    void* base = m.base.load(std::memory_order_acquire);
    const size_t length = m.length.load(std::memory_order_acquire);
    m.lost.store(true, std::memory_order_release);
    return ::mmap(base, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}

void on_sigbus(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    bool dropped = false;
    // A fault at a mapping already dropped: another thread's fault at the
    // same place got there first (the access now completes), or an
    // emulator named the wrong mapping (the check below finds the right).
    bool at_dropped = false;
    for (int fd = 0; fd < MAPPED_FDS && !dropped && !at_dropped; ++fd) {
        MAPPED_FILE& m = mapped_files[fd];
        const auto base = reinterpret_cast<uintptr_t>(m.base.load(std::memory_order_acquire));
        const size_t length = m.length.load(std::memory_order_acquire);
        if (base == 0 || at < base || at - base >= length) continue;
        if (m.lost.load(std::memory_order_acquire))
            at_dropped = true;
        else
            dropped = drop_mapping(m);
    }
    // An emulator may report the address wrongly: every mapping whose file
    // is now too short is dropped instead.
    for (int fd = 0; fd < MAPPED_FDS && !dropped; ++fd) {
        MAPPED_FILE& m = mapped_files[fd];
        if (m.base.load(std::memory_order_acquire) == nullptr || m.lost.load(std::memory_order_acquire)) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && size_t(st.st_size) >= m.length.load(std::memory_order_acquire)) continue;
        dropped = drop_mapping(m);
    }
    if (dropped || at_dropped) return;
    if (previous_sigbus.sa_flags & SA_SIGINFO) {
        if (previous_sigbus.sa_sigaction != nullptr) {
            previous_sigbus.sa_sigaction(sig, info, context);
            return;
        }
    } else if (previous_sigbus.sa_handler != SIG_DFL && previous_sigbus.sa_handler != SIG_IGN) {
        previous_sigbus.sa_handler(sig);
        return;
    }
    // Default action: the access faults again and ends the process.
    ::signal(SIGBUS, SIG_DFL);
}

void catch_sigbus() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_sigaction = on_sigbus;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGBUS, &sa, &previous_sigbus);
    });
}

MAPPED_FILE* mapped_file(int fd) { return fd >= 0 && fd < MAPPED_FDS ? &mapped_files[fd] : nullptr; }

OPEN_DEVICE* find_device(int fd) {
    for (OPEN_DEVICE& d : open_devices)
        if (d.fd == fd) return &d;
    return nullptr;
}

off_t file_size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Maps the state file of an open device (under open_devices_lock).
void map_device(int fd, MAPPED_FILE& m) {
    if (m.tried) return;
    m.tried = true;
    const OPEN_DEVICE* d = find_device(fd);
    if (d == nullptr || (d->flags & O_ACCMODE) != O_RDWR) return;
    const off_t size = file_size(fd);
    if (size <= 0 || size_t(size) > MAP_LIMIT) return;
    catch_sigbus();
    void* p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    m.lost.store(false, std::memory_order_release);
    m.length.store(size_t(size), std::memory_order_release);
    m.base.store(static_cast<uint8_t*>(p), std::memory_order_release);
    m.usable.store(size_t(size), std::memory_order_release);
}

// Maps the file over a lost mapping again when it is whole once more (under
// open_devices_lock).
void restore_device(int fd, MAPPED_FILE& m) {
    uint8_t* base = m.base.load(std::memory_order_relaxed);
    const size_t length = m.length.load(std::memory_order_relaxed);
    if (base == nullptr || !m.lost.load(std::memory_order_acquire) || file_size(fd) < off_t(length)) return;
    if (::mmap(base, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) return;
    m.lost.store(false, std::memory_order_release);
}

// After the descriptor was reopened onto the same number under a new root:
// the new file over the old mapping, or positioned I/O when it is shorter
// (under open_devices_lock).
void remap_device(int fd, MAPPED_FILE& m) {
    uint8_t* base = m.base.load(std::memory_order_relaxed);
    if (base == nullptr) {
        m.tried = false;
        return;
    }
    const size_t length = m.length.load(std::memory_order_relaxed);
    const off_t size = file_size(fd);
    if (size < off_t(length) ||
        ::mmap(base, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        m.usable.store(0, std::memory_order_release);
        return;
    }
    m.lost.store(false, std::memory_order_release);
    m.usable.store(length, std::memory_order_release);
}

// Address of a field in the mapping of fd, null when it has none there or
// the mapping was lost.
uint8_t* field_address(int fd, size_t offset, size_t len) {
    MAPPED_FILE* m = mapped_file(fd);
    if (m == nullptr || !m->stand_in.load(std::memory_order_acquire)) return nullptr;
    if (m->lost.load(std::memory_order_acquire)) return nullptr;
    uint8_t* base = m->base.load(std::memory_order_acquire);
    if (base == nullptr) {
        std::lock_guard<std::mutex> hold(open_devices_lock);
        map_device(fd, *m);
        base = m->base.load(std::memory_order_acquire);
        if (base == nullptr) return nullptr;
    }
    const size_t usable = m->usable.load(std::memory_order_acquire);
    if (offset > usable || len > usable - offset) return nullptr;
    return base + offset;
}

template <class T>
bool aligned_for(const uint8_t* p) {
    return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// True when the mapping of fd held up through an access just made.
bool still_mapped(int fd) {
    const MAPPED_FILE* m = mapped_file(fd);
    return m != nullptr && !m->lost.load(std::memory_order_acquire);
}

// After positioned I/O worked on a descriptor whose mapping was lost.
void after_positioned_io(int fd) {
    MAPPED_FILE* m = mapped_file(fd);
    if (m == nullptr || !m->lost.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(open_devices_lock);
    restore_device(fd, *m);
}

}  // namespace

bool board_is_stand_in(int fd) {
    if (MAPPED_FILE* m = mapped_file(fd); m != nullptr && m->stand_in.load(std::memory_order_acquire)) return true;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int board_open_device(std::string_view panel_path, int flags) {
    std::string path = board_path(panel_path);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fd;
    std::lock_guard<std::mutex> hold(open_devices_lock);
    const OPEN_DEVICE entry{fd, flags, board_root_generation(), std::string(panel_path)};
    if (OPEN_DEVICE* d = find_device(fd))
        *d = entry;
    else
        open_devices.push_back(entry);
    if (MAPPED_FILE* m = mapped_file(fd)) {
        // A number closed without board_close_device and opened again.
        if (uint8_t* old = m->base.exchange(nullptr)) ::munmap(old, m->length.load());
        m->usable.store(0);
        m->length.store(0);
        m->lost.store(false);
        m->tried = false;
        m->stand_in.store(true, std::memory_order_release);
    }
    return fd;
}

void board_refresh_device(int /*fd*/) {
    const unsigned now = board_root_generation();
    if (devices_generation.load(std::memory_order_acquire) == now) return;
    std::lock_guard<std::mutex> hold(open_devices_lock);
    bool all = true;
    for (OPEN_DEVICE& d : open_devices) {
        if (d.generation == now) continue;
        std::string path = board_path(d.panel_path);
        int fresh = ::open(path.c_str(), d.flags | O_CLOEXEC);
        if (fresh < 0) {
            // Left as it was when the new root has no such device; the next
            // use tries again.
            all = false;
            continue;
        }
        ::dup3(fresh, d.fd, O_CLOEXEC);
        ::close(fresh);
        d.generation = now;
        if (MAPPED_FILE* m = mapped_file(d.fd)) remap_device(d.fd, *m);
    }
    if (all) devices_generation.store(now, std::memory_order_release);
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
        if (MAPPED_FILE* m = mapped_file(fd)) {
            m->stand_in.store(false, std::memory_order_release);
            m->usable.store(0, std::memory_order_release);
            if (uint8_t* old = m->base.exchange(nullptr)) ::munmap(old, m->length.load());
            m->length.store(0);
            m->lost.store(false);
            m->tried = false;
        }
    }
    return ::close(fd);
}

bool board_device_read(int fd, size_t offset, void* data, size_t len) {
    if (const uint8_t* p = field_address(fd, offset, len)) {
        // Another process may write the field at the same time: a field of
        // a natural size is read in one access, never torn.
        if (len == 2 && aligned_for<uint16_t>(p)) {
            const uint16_t v = __atomic_load_n(reinterpret_cast<const uint16_t*>(p), __ATOMIC_RELAXED);
            std::memcpy(data, &v, 2);
        } else if (len == 4 && aligned_for<uint32_t>(p)) {
            const uint32_t v = __atomic_load_n(reinterpret_cast<const uint32_t*>(p), __ATOMIC_RELAXED);
            std::memcpy(data, &v, 4);
        } else if (len == 8 && aligned_for<uint64_t>(p)) {
            const uint64_t v = __atomic_load_n(reinterpret_cast<const uint64_t*>(p), __ATOMIC_RELAXED);
            std::memcpy(data, &v, 8);
        } else {
            auto* out = static_cast<uint8_t*>(data);
            for (size_t i = 0; i < len; ++i) out[i] = __atomic_load_n(p + i, __ATOMIC_RELAXED);
        }
        if (still_mapped(fd)) return true;
    }
    ssize_t r = ::pread(fd, data, len, static_cast<off_t>(offset));
    if (r >= 0 && static_cast<size_t>(r) != len) errno = EIO;
    if (r >= 0 && static_cast<size_t>(r) == len) {
        after_positioned_io(fd);
        return true;
    }
    return false;
}

bool board_device_write(int fd, size_t offset, const void* data, size_t len) {
    if (uint8_t* p = field_address(fd, offset, len)) {
        if (len == 2 && aligned_for<uint16_t>(p)) {
            uint16_t v;
            std::memcpy(&v, data, 2);
            __atomic_store_n(reinterpret_cast<uint16_t*>(p), v, __ATOMIC_RELAXED);
        } else if (len == 4 && aligned_for<uint32_t>(p)) {
            uint32_t v;
            std::memcpy(&v, data, 4);
            __atomic_store_n(reinterpret_cast<uint32_t*>(p), v, __ATOMIC_RELAXED);
        } else if (len == 8 && aligned_for<uint64_t>(p)) {
            uint64_t v;
            std::memcpy(&v, data, 8);
            __atomic_store_n(reinterpret_cast<uint64_t*>(p), v, __ATOMIC_RELAXED);
        } else {
            const auto* in = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < len; ++i) __atomic_store_n(p + i, in[i], __ATOMIC_RELAXED);
        }
        if (still_mapped(fd)) return true;
    }
    ssize_t w = ::pwrite(fd, data, len, static_cast<off_t>(offset));
    if (w >= 0 && static_cast<size_t>(w) != len) errno = EIO;
    return w >= 0 && static_cast<size_t>(w) == len;
}

bool board_device_count(int fd, size_t offset) {
    if (uint8_t* p = field_address(fd, offset, 4);
        p != nullptr && aligned_for<uint32_t>(p) && std::endian::native == std::endian::little) {
        __atomic_fetch_add(reinterpret_cast<uint32_t*>(p), 1u, __ATOMIC_RELAXED);
        if (still_mapped(fd)) return true;
    }
    uint8_t b[4];
    if (!board_device_read(fd, offset, b, 4)) return false;
    const uint32_t n = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    const uint32_t m = n + 1;
    const uint8_t out[4] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
    return board_device_write(fd, offset, out, 4);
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
    ok = board_partitions_create(replace) && ok;
    ok = board_net_create(replace) && ok;
    ok = board_card_create_slot(replace) && ok;
    return ok;
}

namespace {
// The stand-ins a panel cannot run without and the size each must have.
// Size 0: a file of any length. The buzzer's log grows; a backup memory
// that reads short is a chip fault the panel meets and reports itself,
// keeping what it could read (mkroot makes a wrong-sized one anew).
struct RequiredDevice {
    std::string_view panel_path;
    size_t size;
};
std::vector<RequiredDevice> required_devices(const BOARD_MODEL& model) {
    std::vector<RequiredDevice> devices = {
        {"/dev/gpio", BOARD_GPIO_LINES},     {"/dev/mtd0", 0},
        {"/dev/fb0", board_fb_bytes(model)}, {"/dev/fb0.ctl", BOARD_FB_CTL_SIZE},
        {"/dev/rtc0", BOARD_RTC_STATE_BYTES}, {"/dev/imx_adc", BOARD_ADC_SIZE},
        {"/dev/buzzer", 0},                   {"/dev/mmcblk0", static_cast<size_t>(BOARD_EMMC_SIZE)},
    };
    // Without its stand-in the interface requests would have no answer on
    // a root (they never reach the PC's own interface).
    if (model.ethernet) devices.push_back({BOARD_NET_ETH0, BOARD_NET_STATE_SIZE});
    return devices;
}
}  // namespace

std::string board_find_unwritable_path(const BOARD_MODEL& model, int* error) {
    // The root and the folders the panel makes files in (pseudo-terminal
    // links, the lock and the tool port, data files), then the stand-ins
    // it writes.
    std::vector<std::string_view> paths = {"/", "/dev", "/run", "/qv/data/user", "/qv/data/system"};
    for (const RequiredDevice& d : required_devices(model)) paths.push_back(d.panel_path);
    // A folder the root does not hold yet is made by whoever needs it.
    for (std::string_view p : paths) {
        if (::access(board_path(p).c_str(), W_OK) != 0 && errno != ENOENT) {
            *error = errno;
            return std::string(p);
        }
    }
    return "";
}

bool write_root_model(const std::string& root, const BOARD_MODEL& model) {
    std::ofstream out(root + "/" + std::string(ROOT_MODEL_FILE), std::ios::trunc);
    out << model.name << "\n";
    return static_cast<bool>(out);
}

std::string read_root_model(const std::string& root) {
    std::string name;
    std::ifstream in(root + "/" + std::string(ROOT_MODEL_FILE));
    std::getline(in, name);
    return name;
}

std::string board_find_unusable_device(const BOARD_MODEL& model) {
    for (const RequiredDevice& d : required_devices(model)) {
        struct stat st {};
        if (::stat(board_path(d.panel_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (d.size != 0 && static_cast<size_t>(st.st_size) != d.size))
            return std::string(d.panel_path);
    }
    // A partition is the root's own folder (or, for the real-device runs, a
    // block device node of its own): a link could name any disk or folder
    // of this machine, which the mounts and a format would then reach.
    for (const char* partition : {"/dev/mmcblk0p1", "/dev/mmcblk0p2", "/dev/mmcblk0p5", "/dev/mmcblk0p6", "/dev/mmcblk0p7"})
        if (board_partition_is_link(partition)) return partition;
    return "";
}

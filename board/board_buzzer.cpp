#include "board/board_buzzer.h"

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

constexpr std::string_view buzzer_dev = "/dev/buzzer";

int append_record(int fd, uint32_t request, int32_t a, int32_t b, int32_t c) {
    uint8_t rec[BOARD_BUZZER_RECORD];
    put_le32(rec, request);
    put_le32(rec + 4, static_cast<uint32_t>(a));
    put_le32(rec + 8, static_cast<uint32_t>(b));
    put_le32(rec + 12, static_cast<uint32_t>(c));
    ssize_t w = ::write(fd, rec, sizeof rec);
    if (w == static_cast<ssize_t>(sizeof rec)) return 0;
    // A short write sets no errno of its own, so the caller gets EIO instead of a stale value.
    if (w >= 0) errno = EIO;
    return -1;
}

}  // namespace

int board_buzzer_open(int flags) {
    // The log only grows: every record goes to its end.
    return board_open_device(buzzer_dev, flags | O_APPEND);
}

int board_buzzer_ioctl(int fd, unsigned long request, void* arg) {
    if (!board_is_stand_in(fd)) return ::ioctl(fd, request, arg);
    board_refresh_device(fd);
    switch (request) {
    case BUZZER_START: {
        if (arg == nullptr) {
            errno = EFAULT;
            return -1;
        }
        const buzzer_param* p = static_cast<const buzzer_param*>(arg);
        return append_record(fd, BUZZER_START, p->on_time, p->off_time, p->repeat_num);
    }
    case BUZZER_STOP:
        return append_record(fd, BUZZER_STOP, 0, 0, 0);
    case BUZZER_TONE:
        if (arg == nullptr) {
            errno = EFAULT;
            return -1;
        }
        return append_record(fd, BUZZER_TONE, *static_cast<const int32_t*>(arg), 0, 0);
    default:
        errno = ENOTTY;
        return -1;
    }
}

int board_buzzer_close(int fd) { return board_close_device(fd); }

bool board_buzzer_create(bool replace) {
    // The log grows with every request the panel makes: an existing one of
    // any length is kept.
    struct stat st {};
    // Only a regular file counts as a log to keep; whatever else is found at the path is left to
    // board_create_state_file.
    if (!replace && ::stat(board_path(buzzer_dev).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    return board_create_state_file(buzzer_dev, 0, 0x00, replace);
}

bool board_buzzer_read_log(std::vector<BOARD_BUZZER_ENTRY>* log) {
    std::string path = board_path(buzzer_dev);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    log->clear();
    // Only whole records count: a file of 40 bytes gives 2, and the last 8 bytes are ignored.
    size_t whole = ok ? static_cast<size_t>(st.st_size) / BOARD_BUZZER_RECORD : 0;
    for (size_t i = 0; ok && i < whole; ++i) {
        uint8_t rec[BOARD_BUZZER_RECORD];
        if (::pread(fd, rec, sizeof rec, static_cast<off_t>(i * BOARD_BUZZER_RECORD)) != static_cast<ssize_t>(sizeof rec)) {
            // The result is false, but the records read so far stay in the log. When the open
            // fails, the caller's old entries are still there.
            ok = false;
            break;
        }
        log->push_back(BOARD_BUZZER_ENTRY{get_le32(rec), static_cast<int32_t>(get_le32(rec + 4)),
                                          static_cast<int32_t>(get_le32(rec + 8)),
                                          static_cast<int32_t>(get_le32(rec + 12))});
    }
    ::close(fd);
    return ok;
}

// The SD card's mount, watch thread, presence, power-down guard, free-space
// alarm and error slot.
#include "sdcard/sd_drv.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "board/board_card.h"
#include "board/board_path.h"
#include "graphics/mark.h"
#include "graphics/screen_message.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "logging/data_logging.h"
#include "plccom/write_device.h"
#include "sdcard/sd_file.h"
#include "store/machine_config.h"

std::atomic<uint16_t> sd_exist_status{SD_STATUS_NO_CARD};
BOOL is_initialized_sd = FALSE;
uint16_t is_power_down_sd = 0;
uint16_t is_sd_file_modified = 0;

namespace {
// Source lines named by the diagnostics.
constexpr int LINE_MKDIR = 1;
constexpr int LINE_SOCKET = 2;
constexpr int LINE_RECV = 3;

constexpr unsigned long MOUNT_FLAGS = MS_SYNCHRONOUS;
constexpr size_t UEVENT_BUFFER = 256;
// A forced unmount is repeated until nothing is mounted; a system that
// keeps answering something else than "not mounted" is given this many
// tries, so that the watch can never spin for good.
constexpr int UMOUNT_TRIES_MAX = 1000;

// The test file's content: "no_puay_hx" with its terminating zero.
constexpr uchar TEST_BYTES[11] = {'n', 'o', '_', 'p', 'u', 'a', 'y', '_', 'h', 'x', 0};

// Repeats a forced unmount of the mount point until it reports that
// nothing is mounted there any more.
void force_umount_card() {
    for (int i = 0; i < UMOUNT_TRIES_MAX; ++i) {
        if (board_card_umount2(SD_MOUNT_POINT, MNT_FORCE) != 0 && errno != EBUSY && errno != EINTR) return;
        sched_yield();
    }
}
}  // namespace

void set_sd_error_code(uint16_t code) { err_code_table[ERR_CLASS_SD] = code; }
uint16_t get_sd_error_code() { return err_code_table[ERR_CLASS_SD]; }

STATUS init_sd_drv() {
    sd_exist_status = SD_STATUS_NO_CARD;
    is_initialized_sd = FALSE;
    is_power_down_sd = 0;
    is_sd_file_modified = 0;
    init_sd_file();
    return OK;
}

bool mount_sd_card() {
    int r = board_card_mount(SD_DEVICE, SD_MOUNT_POINT, SD_FS_TYPE, MOUNT_FLAGS, SD_FS_DATA);
    if (r != 0 && errno == EROFS)
        r = board_card_mount(SD_DEVICE, SD_MOUNT_POINT, SD_FS_TYPE, MOUNT_FLAGS | MS_RDONLY, SD_FS_DATA);
    return r == 0 || errno == EBUSY;
}

STATUS init_sd_exist_card() {
    struct stat st {};
    std::string mount_point = board_path(SD_MOUNT_POINT);
    if (::stat(mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (!make_board_dirs(SD_MOUNT_POINT)) {
            put_message("pc_mkdir  func = [%s] Line = [%d] ret = [%s]", "init_sd_exist_card", LINE_MKDIR,
                        std::strerror(errno));
            return -1;
        }
    }
    // The watch listens before the slot is looked at: a card put in after
    // the look is then told by the watch, one put in before it is found by
    // the look. Opened the other way round, a card put in between the two
    // would go unnoticed until it was taken out and put in again.
    const int watch = board_uevent_open();
    if (watch < 0)
        put_message("socket  func = [%s] Line = [%d] errno = [%s]", "sd_exist_card_task", LINE_SOCKET,
                    std::strerror(errno));
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        // A mount left from before is dropped and made anew.
        force_umount_card();
        sd_exist_status = mount_sd_card() ? SD_STATUS_MOUNTED : SD_STATUS_NO_CARD;
    } else if (board_card_mounted()) {
        sd_exist_status = SD_STATUS_MOUNTED;
    } else {
        sd_exist_status = mount_sd_card() ? SD_STATUS_MOUNTED : SD_STATUS_NO_CARD;
    }
    if (watch < 0) return OK;
    thread_t th{};
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, sd_exist_card_task,
                            reinterpret_cast<void*>(static_cast<intptr_t>(watch)));
    if (err != 0) {
        put_message("%s(): thread_create() - %s", "init_sd_exist_card", std::strerror(err));
        board_uevent_close(watch);
        return -1;
    }
    return OK;
}

void check_sd_uevent(const char* msg, size_t len) {
    // The first text line only.
    std::string first(msg, strnlen(msg, len));
    size_t nl = first.find('\n');
    if (nl != std::string::npos) first.resize(nl);
    if (first.find(SD_UEVENT_ADD) != std::string::npos) {
        if (mount_sd_card()) sd_exist_status = SD_STATUS_MOUNTED;
    } else if (first.find(SD_UEVENT_REMOVE) != std::string::npos) {
        // The SD layer refuses card paths from now on; the process's
        // current directory is never on the card, so nothing moves it.
        sd_exist_status = SD_STATUS_NO_CARD;
        force_umount_card();
    }
}

void* sd_exist_card_task(void* data) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(data));
    char buf[UEVENT_BUFFER];
    for (;;) {
        std::memset(buf, 0, sizeof buf);
        ssize_t n = board_uevent_recv(fd, buf, sizeof buf);
        if (n < 0) {
            // A descriptor that is gone cannot recover (on the host: the
            // root it watched was replaced).
            if (errno == EBADF) break;
            continue;
        }
        check_sd_uevent(buf, static_cast<size_t>(n));
        wake_main_loop();
    }
    put_message("recv  func = [%s] Line = [%d] errno = [%s]", "sd_exist_card_task", LINE_RECV, std::strerror(EBADF));
    board_uevent_close(fd);
    return nullptr;
}

BOOL is_exist_sd_card() {
    if (sd_exist_status != SD_STATUS_NO_CARD) return TRUE;
    uint16_t screen = curr_screen.screen_no;
    if (screen < 0xE500 || screen > 0xE513) set_sd_error_code(SD_ERR_NO_CARD);
    return FALSE;
}

int sd_power_down() {
    if (is_power_on()) return 0;
    is_power_down_sd = 1;
    set_sd_error_code(SD_ERR_WRITE);
    return -1;
}

int init_sd_drv_(int is_movie) {
    if (sd_power_down() != 0) return -1;
    if (is_movie) {
        draw_wait_icon();
        uint16_t screen = 0xE119;
        if constexpr (PANEL_MODEL != MODEL_QV350) {
            if (is_vertical()) screen = 0xE11A;
        }
        show_screen_message(1, screen, hide_screen_message);
        draw_wait_icon();
        draw_wait_icon();
        erase_wait_icon();
    }
    is_initialized_sd = TRUE;
    uint16_t screen = curr_screen.screen_no;
    if (screen < 0xE01B || screen > 0xE01D) {
        clear_various_error(ERR_CLASS_SD);
        if (machine_config.sd_config.error.is_use) send_sd_error_device(0);
    }
    return OK;
}

int init_sd_drive() {
    bool was_pending = (alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0;
    is_power_down_sd = 0;
    if (init_sd_drv_(1) == -1) return 0;
    init_sd_plc_autocopy();
    uint16_t n = curr_screen.screen_no;
    if (n <= 0xE12F && n >= 0xE000) return 1;
    if (n > 0xF8FE && (n & 0xF0FF) == 0xF0FF) return 1;
    if (machine_config.sd_config.error.is_use && was_pending) send_sd_error_device(0);
    if (check_sd_free_space() == -1 || data_logging_sd_recovery() == -1) {
        raise_various_error(ERR_CLASS_SD);
    }
    return 1;
}

STATUS get_sd_free_size(DWORD* free_blocks, DWORD* block_byte) {
    *free_blocks = 0;
    *block_byte = 0;
    struct statvfs st {};
    if (board_statvfs(SD_FREE_PATH, &st) != 0 || st.f_frsize == 0) return -1;
    // Counts beyond 32 bits are held at the largest value.
    *free_blocks = st.f_bavail > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(st.f_bavail);
    *block_byte = static_cast<DWORD>(st.f_frsize);
    return OK;
}

STATUS check_sd_free_space() {
    ALARM_SPACE& space = machine_config.sd_config.alarm_space;
    if (space.is_use != 1) return OK;
    DWORD free_blocks = 0;
    DWORD block_byte = 0;
    if (get_sd_free_size(&free_blocks, &block_byte) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    DWORD need = static_cast<DWORD>(space.byte_size) / block_byte;
    uint16_t bit = need >= free_blocks ? 1 : 0;
    set_write_device_(&space.dev, 0, 0, &bit, TRUE, FALSE);
    return OK;
}

STATUS check_sd_full_error(const long* size) {
    DWORD free_blocks = 0;
    DWORD block_byte = 0;
    if (get_sd_free_size(&free_blocks, &block_byte) != 0) return OK;
    if (size != nullptr) {
        unsigned long bytes = static_cast<unsigned long>(*size);
        unsigned long need = bytes / block_byte + (bytes % block_byte != 0 ? 1 : 0);
        return need > free_blocks ? -1 : OK;
    }
    return free_blocks == 0 ? -1 : OK;
}

STATUS test_sd() {
    if (!is_exist_sd_card()) return -1;
    if (is_exist_sd_file(SD_TEST_FILE)) {
        if (delete_file(SD_TEST_FILE) != 0) {
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
    }
    if (write_file_sd(SD_TEST_FILE, TEST_BYTES, sizeof TEST_BYTES) != 0) return -1;
    uchar back[sizeof TEST_BYTES] = {};
    if (read_file_sd(SD_TEST_FILE, back, sizeof back) != 0) return -1;
    if (std::memcmp(back, TEST_BYTES, sizeof back) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    if (delete_file(SD_TEST_FILE) != 0) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    return OK;
}

STATUS sd_lock_test() {
    if (sd_power_down() != 0) return -1;
    PCFD fd = -1;
    if (open_sd_file_write(SD_TEST_FILE, &fd) != 0) return -1;
    if (close_sd_file(fd, SD_ERR_WRITE) != 0) return -1;
    if (delete_file(SD_TEST_FILE) != 0) return -1;
    is_sd_file_modified = 1;
    return OK;
}

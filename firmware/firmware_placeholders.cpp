// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing visible and report failure where they answer; nothing
// here is the feature.
#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/firm_update.h"
#include "firmware/ftp_config.h"
#include "kernel/device_links.h"

#include <dirent.h>

#include <cstring>

#include "board/board_path.h"

// Shipping-mode update from the card: nothing to install.
STATUS firmupdate_shipment() { return 0; }

// FTP state: the FTP configuration is not built yet.
int ftp_get_config() { return 0; }
int ftp_clear_transfer_prohibited_flag() { return 0; }
int ftp_clear_unable_connect_flag() { return 0; }
int init_ftp_cipher_data() { return 0; }
int ftp_init_inetd_config() { return 0; }

// Factory test.
BOOL is_background_test_complete() { return FALSE; }

#if PANEL_HAS_ETHERNET
// The FTP server settings: nothing is read, handed over or written.
FTP_CONFIG g_ftp_conf_bk;
QV_FTP_SHARE_DATA* pFtpShareData = nullptr;
void make_ftp_share_data() {}
// The server marks a transferring process with a busy flag file; without
// the process list every busy flag counts.
BOOL ftp_check_state_is_busy() {
    DIR* dir = ::opendir(board_path("/usr/local").c_str());
    if (dir == nullptr) return FALSE;
    BOOL busy = FALSE;
    while (const dirent* e = ::readdir(dir)) {
        size_t n = std::strlen(e->d_name);
        if (n > 17 && std::strncmp(e->d_name, "ftp_busy_flg_", 13) == 0 && std::strcmp(e->d_name + n - 4, ".dat") == 0) {
            busy = TRUE;
            break;
        }
    }
    ::closedir(dir);
    return busy;
}
int ftp_kill_process() { return 0; }
int ftp_set_unable_connect_flag() { return 0; }
int ftp_set_transfer_prohibited_flag() { return 0; }
void ftp_get_init_config(FTP_CONFIG*) {}
int ftp_set_ftp_enable(int) { return 0; }
int ftp_set_anonymous(int) { return 0; }
int ftp_set_user_name(const char*) { return 0; }
int ftp_set_user_pass(const char*) { return 0; }
int ftp_set_idle_time(int) { return 0; }
int ftp_set_ftp_ctrl_port(int) { return 0; }
int ftp_set_ssl(int) { return 0; }
int ftp_write_config() { return 0; }
#endif


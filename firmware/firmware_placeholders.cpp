// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing visible and report failure where they answer; nothing
// here is the feature.
#include "firmware/byte_cipher.h"
#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/firm_update.h"
#include "firmware/ftp_config.h"
#include "kernel/device_links.h"

#include <dirent.h>

#include <atomic>
#include <cstring>

#include "board/board_path.h"

// The program's byte cipher.
void init_cipherkey(const BYTE* /*key*/) {}
void init_cipherkey_def(void) {}
void decrypt_data(BYTE* /*destination*/, const BYTE* /*source*/, int /*n*/) {}

// Firmware update: no shipping update, nothing was updated, no record
// changed, and received firmware and drivers are refused.
STATUS init_firmware_update() { return OK; }
STATUS firmupdate_shipment() { return 0; }
int get_updated_flag() { return 0; }
// The updating flag is a plain setter and getter; nothing else sets it
// until the update receiver lands. The MD5 check has no received images
// to accept, so no update ever runs.
namespace {
std::atomic<int> updating_flag{0};
}
void set_updating_flag(int flag) { updating_flag.store(flag); }
int get_updating_flag() { return updating_flag.load(); }
int toolcom_check_md5sum() {
    set_updating_flag(UPDATING_FAILED);
    return 113;
}
int firmware_update() { return 1; }
int toolcom_recv_firmware(const BYTE*, uint32_t, BYTE) { return 32; }
int toolcom_recv_plcdriver(const BYTE*, uint32_t, BYTE) { return 32; }

// FTP state: the FTP configuration is not built yet.
int ftp_get_config() { return 0; }
int ftp_clear_transfer_prohibited_flag() { return 0; }
int ftp_clear_unable_connect_flag() { return 0; }
int init_ftp_cipher_data() { return 0; }
int ftp_init_inetd_config() { return 0; }

// Factory test.
BOOL is_background_test_complete() { return FALSE; }

#if PANEL_HAS_ETHERNET
// Network records, the eMMC IP record and the FTP server settings: nothing
// is read, handed over or written.
// The setting a missing record gives: no DHCP, no address, the tool port 9094.
SET_IPV4 qv_ethernet_ipv4 = {0, 0, 0, 0, 9094};
STATUS Get_EMMC_IPAddress() { return NG; }
STATUS Update_EMMC_IPAddress() { return NG; }
STATUS emmc_macaddr_set(const uint8_t*) { return NG; }
// No MAC record is ever found.
STATUS emmc_macaddr_get(uint8_t*) { return NG; }
int get_emmc_updated_flag() { return 0; }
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

#if PANEL_HAS_ETHERNET
// Network-setting protocol: no setting file is written, and a packet that
// reaches the main loop is dropped.
#include "firmware/netsetd_share.h"
#include "plcutil/plcutil.h"
void make_netsetd_ip_setting_data(const IP_SETTING_DATA*) {}
int process_netsetd_com() {
    tool_release_frame();
    return 0;
}
#endif

// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing visible and report failure where they answer; nothing
// here is the feature.
#include "firmware/byte_cipher.h"
#include "firmware/emmc_record.h"
#include "firmware/factory_test.h"
#include "firmware/firm_update.h"
#include "firmware/ftp_config.h"
#include "firmware/splash.h"
#include "kernel/device_links.h"

// Splash state, images and the program's byte cipher.
STATUS check_splash(BYTE /*use_splash*/) { return OK; }
void init_cipherkey(const BYTE* /*key*/) {}
void init_cipherkey_def(void) {}
void decrypt_data(BYTE* /*destination*/, const BYTE* /*source*/, int /*n*/) {}
int image_splash_def_write() { return -1; }
int image_splash_defall_write() { return -1; }
int image_splash_usr_write() { return -1; }
int image_read(uint32_t, void*, size_t) { return -1; }
int image_write(uint32_t, const void*, uint32_t) { return -1; }

// Firmware update: no shipping update, nothing was updated, no record
// changed, and received firmware and drivers are refused.
STATUS init_firmware_update() { return OK; }
STATUS firmupdate_shipment() { return 0; }
int get_updated_flag() { return 0; }
int get_com_type() { return 0; }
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

// Used by the data store. The host board has no separate data partition to
// check: the data folders count as mounted so that stored files load.
int data_area_is_mounted() { return 1; }

#if PANEL_HAS_ETHERNET
// Network records, the eMMC IP record and the FTP server settings: nothing
// is read, handed over or written.
SET_IPV4 qv_ethernet_ipv4;
STATUS Get_EMMC_IPAddress() { return NG; }
STATUS Update_EMMC_IPAddress() { return NG; }
STATUS emmc_macaddr_set(const uint8_t*) { return NG; }
int get_emmc_updated_flag() { return 0; }
FTP_CONFIG g_ftp_conf_bk;
QV_FTP_SHARE_DATA* pFtpShareData = nullptr;
void make_ftp_share_data() {}
BOOL ftp_check_state_is_busy() { return FALSE; }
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

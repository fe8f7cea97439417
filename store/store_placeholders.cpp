// PLACEHOLDERS: stand-ins for data-store services that are not built yet
// (loading and refreshing the configuration, settings files of the fixed
// areas, TrueType numbering). They do nothing visible and report failure;
// each is removed when the real service lands.
#include "store/machine_config.h"
#include "store/store_placeholders.h"

BYTE* get_machine_config_address(void) { return nullptr; }
STATUS write_machine_config_to_ftp_config(int /*firm_update_flg*/) { return OK; }

int write_wrdev_data(const BYTE* /*bytes*/, uint32_t /*n*/, BYTE /*flags*/) { return -1; }
int erase_wrdev_data(void) { return -1; }
void init_wrdev_data(void) {}
int write_passwd_data(const BYTE* /*bytes*/, uint32_t /*n*/, BYTE /*flags*/) { return -1; }
int erase_passwd_data(void) { return -1; }
void init_passwd_data(void) {}
int write_font_data(const BYTE* /*bytes*/, uint32_t /*n*/, BYTE /*flags*/) { return -1; }
int erase_font_data(void) { return -1; }
void init_font_data(void) {}
int write_ip_addr_data_(const BYTE* /*bytes*/, uint32_t /*n*/, BYTE /*flags*/) { return -1; }
int erase_ip_addr_data(void) { return -1; }
void init_shipment_data(void) {}
void init_usersetlcd_data(void) {}
void init_plc_moni_setting_data(void) {}
void init_own_config_data(void) {}
void init_ip_addr_data(void) {}
void init_unit_num_data(void) {}
BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

void init_machine_config(void) {}
int write_machine_config(const BYTE* /*bytes*/, uint32_t /*n*/, BYTE /*flags*/) { return -1; }
int erase_machine_config(void) { return -1; }
BOOL is_exist_machine_config(void) { return 0; }
BOOL is_default_machine_config(void) { return 0; }
void change_machine_config_bank(void) {}

void init_true_type_data(void) {}
void init_next_use_true_type(void) {}
void set_used_true_type_num(WORD /*number*/) {}
void add_next_use_true_type(void) {}
WORD get_next_true_type_num(void) { return 0; }
BOOL is_over_true_type_max(void) { return 0; }

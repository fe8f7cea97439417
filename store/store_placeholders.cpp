// PLACEHOLDERS: stand-ins for data-store services that are not built yet
// (loading and refreshing the configuration, the basic-communication
// areas). They do nothing visible; each is removed when the real service
// lands.
#include "store/machine_config.h"
#include "store/store_placeholders.h"

BYTE* get_machine_config_address(void) { return nullptr; }
STATUS write_machine_config_to_ftp_config(int /*firm_update_flg*/) { return OK; }
// PLACEHOLDERS of data-store services the start-up and the main loop call;
// they do nothing and go away when the real code lands.
#include "store/basic_com.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "store/mram.h"
#include "store/own_config.h"
#include "store/true_type.h"
#include "store/watch_segment.h"
#include "store/countdown.h"
#include "kernel/device_links.h"

STATUS init_machine_config() { return OK; }
int load_machine_config() { return 0; }
int load_machine_info() { return 0; }
int load_touch_lcd_param() { return 0; }


STATUS init_own_config_data() { return OK; }
STATUS init_wrdev_data() { return OK; }
STATUS init_passwd_data() { return OK; }
STATUS init_font_data() { return OK; }
STATUS init_shipment_data() { return OK; }
STATUS init_usersetlcd_data() { return OK; }
STATUS init_plc_moni_setting_data() { return OK; }


STATUS rewrite_machine_config() { return NG; }
STATUS refresh_machine_config(BOOL) { return NG; }

// PLACEHOLDER (configuration loading): no settings file is loaded.
int load_lcd_file(int /*type*/) { return 0; }

// PLACEHOLDERS (data store): nothing is loaded or deleted, no settings file
// exists.
void load_from_program() {}
int from_manufacturerID = 0;
WORD is_exist_usersetlcd_data() { return 0; }
WORD is_exist_shipment_data() { return 0; }
// Files of the fixed areas as the file writer stores them: not built, so
// nothing is stored.
int write_wrdev_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_wrdev_data() { return -1; }
int write_passwd_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_passwd_data() { return -1; }
int write_font_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_font_data() { return -1; }
int write_ip_addr_data_(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_ip_addr_data() { return -1; }
STATUS init_ip_addr_data() { return OK; }
STATUS init_unit_num_data() { return OK; }
BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

// The stored configuration file: not built, so nothing is stored.
int write_machine_config(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_machine_config() { return -1; }
BOOL is_exist_machine_config() { return FALSE; }
BOOL is_default_machine_config() { return FALSE; }
void change_machine_config_bank() {}

// TrueType numbering: not built; every new font would take number 0.
STATUS init_true_type_data() { return OK; }
void init_next_use_true_type() {}
void set_used_true_type_num(WORD) {}
void add_next_use_true_type() {}
WORD get_next_true_type_num() { return 0; }
BOOL is_over_true_type_max() { return FALSE; }

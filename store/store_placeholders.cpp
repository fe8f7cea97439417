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

STATUS init_basic_com_bit() { return OK; }
STATUS init_basic_com_word() { return OK; }
STATUS init_change_lang() { return OK; }
STATUS init_auto_paging() { return OK; }
int check_auto_paging() { return 0; }
int start_backlight_timer() { return 0; }

STATUS init_own_config_data() { return OK; }
STATUS init_wrdev_data() { return OK; }
STATUS init_passwd_data() { return OK; }
STATUS init_font_data() { return OK; }
STATUS init_shipment_data() { return OK; }
STATUS init_usersetlcd_data() { return OK; }
STATUS init_plc_moni_setting_data() { return OK; }


void* MachineconfToScantable() { return nullptr; }

BOOL is_low_bat_flag_on = 0;

int check_insert_sd_card_flag(int) { return 0; }
int check_backlight_timer() { return 0; }
STATUS rewrite_machine_config() { return NG; }
STATUS refresh_machine_config(BOOL) { return NG; }
TIMER_ID counter_1s_tmid[COUNTDOWN_CHANNELS];
uint16_t counter_1s[COUNTDOWN_CHANNELS];
uint16_t counter_1s_down[COUNTDOWN_CHANNELS];
uint8_t counter_1s_down_system_menu_stop = 0;
uint8_t counter_1s_down_restart = 0;
int check_1s_timer() { return 0; }
// PLACEHOLDERS (basic communication and backlight idle timer): the PLC does
// not control the backlight, no idle timer runs, nothing is switched.
BOOL is_enabled_backlight_basic_com() { return 0; }
BOOL is_backlight_auto_off() { return 0; }
STATUS set_backlight_on() { return 0; }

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


// PLACEHOLDER (font file area): no double-byte font file is reachable;
// double-byte characters draw nothing.
BYTE* get_font_data_address() { return nullptr; }

// PLACEHOLDER (basic communication): the PLC never switches the touch beep
// off.
BOOL is_invalid_beep_touch_basic_com() { return FALSE; }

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
#include "store/watch_segment.h"

STATUS init_machine_config() { return OK; }
int load_machine_config() { return 0; }
int load_machine_info() { return 0; }
int load_touch_lcd_param() { return 0; }

STATUS init_machine_status() { return OK; }
int watch_machine_status() { return 0; }
BOOL is_changed_systime() { return FALSE; }

STATUS init_basic_com_bit() { return OK; }
STATUS init_basic_com_word() { return OK; }
STATUS init_change_lang() { return OK; }
STATUS init_auto_paging() { return OK; }
int check_auto_paging() { return 0; }
int start_backlight_timer() { return 0; }

STATUS init_frame_address() { return OK; }
STATUS init_screen_data() { return OK; }
STATUS init_sound_data() { return OK; }
STATUS init_flow_data() { return OK; }
STATUS init_variable_file_data() { return OK; }
STATUS init_sound_info() { return OK; }
STATUS init_own_config_data() { return OK; }
STATUS init_wrdev_data() { return OK; }
STATUS init_passwd_data() { return OK; }
STATUS init_font_data() { return OK; }
STATUS init_shipment_data() { return OK; }
STATUS init_usersetlcd_data() { return OK; }
STATUS init_plc_moni_setting_data() { return OK; }
STATUS init_write_file_from() { return OK; }


void* MachineconfToScantable() { return nullptr; }

BOOL is_low_bat_flag_on = 0;

// PLACEHOLDER of the screen address table: no screen is stored.
BYTE* get_screen_address(WORD) { return nullptr; }

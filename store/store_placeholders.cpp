// PLACEHOLDERS of data-store and configuration services that other work
// builds; each goes away when the real code lands. They do nothing and
// report nothing; none of this is the feature.
#include "kernel/device_links.h"
#include "store/machine_config.h"

// PLACEHOLDER (machine configuration): the record, all zero.
MACHINE_CONFIG machine_config;
// PLACEHOLDER (machine configuration): landscape.
BOOL is_vertical_model(void) { return 0; }
// PLACEHOLDER (configuration loading): nothing is set up or loaded.
STATUS init_machine_config() { return 0; }
int load_lcd_file(int /*type*/) { return 0; }

// PLACEHOLDERS (basic communication and backlight idle timer): the PLC does
// not control the backlight, no idle timer runs, nothing is switched.
BOOL is_enabled_backlight_basic_com() { return 0; }
BOOL is_backlight_auto_off() { return 0; }
STATUS set_backlight_on() { return 0; }
int start_backlight_timer() { return 0; }

// PLACEHOLDERS (data store): nothing is loaded or deleted, no settings file
// exists.
void load_from_program() {}
int start_from() { return 0; }
void init_from() {}
int from_manufacturerID = 0;
int erase_all_from_data(WORD /*is_completely*/, WORD /*is_plcbackup*/) { return 0; }
void init_usersetlcd_data() {}
void init_shipment_data() {}
WORD is_exist_usersetlcd_data() { return 0; }
WORD is_exist_shipment_data() { return 0; }

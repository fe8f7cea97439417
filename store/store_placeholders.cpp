// PLACEHOLDERS of the data store's neighbours inside this folder (settings
// files, configuration loading, TrueType numbering), removed when the real
// code lands. They do nothing and report failure; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: settings files of the fixed areas.
int write_wrdev_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_wrdev_data() { return -1; }
void init_wrdev_data() {}
int write_passwd_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_passwd_data() { return -1; }
void init_passwd_data() {}
int write_font_data(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_font_data() { return -1; }
void init_font_data() {}
int write_ip_addr_data_(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_ip_addr_data() { return -1; }
void init_shipment_data() {}
void init_usersetlcd_data() {}
void init_plc_moni_setting_data() {}
void init_own_config_data() {}
void init_ip_addr_data() {}
void init_unit_num_data() {}
BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

// PLACEHOLDER: configuration loading.
void init_machine_config() {}
int write_machine_config(const BYTE*, uint32_t, BYTE) { return -1; }
int erase_machine_config() { return -1; }
BOOL is_exist_machine_config() { return 0; }
BOOL is_default_machine_config() { return 0; }
void change_machine_config_bank() {}
BYTE get_sound_data_locate() { return 0; }

// PLACEHOLDER: TrueType font numbering.
void init_true_type_data() {}
void init_next_use_true_type() {}
void set_used_true_type_num(WORD) {}
void add_next_use_true_type() {}
WORD get_next_true_type_num() { return 0; }
BOOL is_over_true_type_max() { return 0; }

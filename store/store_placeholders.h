// Data-store services that the data files, the data image and the file
// writer call and that are not built yet (settings files of the fixed areas,
// configuration loading, TrueType numbering, the shared work buffer); their
// stand-in definitions are in store_placeholders.cpp.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Settings files of the fixed areas.
int write_wrdev_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_wrdev_data(void);
void init_wrdev_data(void);
int write_passwd_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_passwd_data(void);
void init_passwd_data(void);
int write_font_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_font_data(void);
void init_font_data(void);
int write_ip_addr_data_(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_ip_addr_data(void);
void init_shipment_data(void);
void init_usersetlcd_data(void);
void init_plc_moni_setting_data(void);
void init_own_config_data(void);
void init_ip_addr_data(void);
void init_unit_num_data(void);

// The one general 64 KiB work buffer, used in turn by several subsystems.
inline constexpr uint32_t SOUND_DATA_BUF_SIZE = 0x10000;
extern BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

// Loading and storing the configuration file.
void init_machine_config(void);
int write_machine_config(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_machine_config(void);
BOOL is_exist_machine_config(void);
BOOL is_default_machine_config(void);
void change_machine_config_bank(void);

// TrueType font numbering.
void init_true_type_data(void);
void init_next_use_true_type(void);
void set_used_true_type_num(WORD number);
void add_next_use_true_type(void);
WORD get_next_true_type_num(void);
BOOL is_over_true_type_max(void);

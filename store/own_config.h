// Settings files in fixed areas and the own-config area.
#pragma once

#include "kernel/types.h"

STATUS init_own_config_data();
STATUS init_wrdev_data();
STATUS init_passwd_data();
STATUS init_font_data();
STATUS init_shipment_data();
STATUS init_usersetlcd_data();
STATUS init_plc_moni_setting_data();

// The files of the fixed areas as the file writer stores them.
int write_wrdev_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_wrdev_data();
int write_passwd_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_passwd_data();
int write_font_data(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_font_data();
// Image address of the stored font file (its fixed area).
BYTE* get_font_data_address();
int write_ip_addr_data_(const BYTE* bytes, uint32_t n, BYTE flags);
int erase_ip_addr_data();
STATUS init_ip_addr_data();
STATUS init_unit_num_data();

// The one general 64 KiB work buffer, used in turn by several subsystems.
inline constexpr uint32_t SOUND_DATA_BUF_SIZE = 0x10000;
extern BYTE sound_data_buf[SOUND_DATA_BUF_SIZE];

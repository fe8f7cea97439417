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

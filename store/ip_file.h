// The IP-address file (code 0, number 0xEE01) and the unit-number file
// (code 0, number 0xEE21) of the own-config area.
#pragma once

#include "kernel/types.h"

// Byte 60 of the unit-number file (QV350 52) into plc_str_sending; 0.
int Analysis_number_myself(const BYTE* file);
// Rewrites the unit-number file with plc_str_sending; a default file is
// made when none is stored. 0, or -1 when storing failed.
int Set_FROM_UnitNumber();
// The unit-number file has no default writer: does nothing, 0.
int Set_FROM_Default_UnitNumber();
// The file's use flag, address, mask, gateway and port into the panel's
// Ethernet settings; 0.
int Analysis_ipaddress(const BYTE* file);
// Rewrites the IP-address file from the record (the default file when none
// is stored); 0, or -1 when storing failed.
int Set_FROM_IPAddress();
int Set_FROM_Default_IPAddress();

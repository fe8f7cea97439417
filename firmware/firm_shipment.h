// Shipping-mode firmware update from the card's top folder (QV350 start-up;
// firmupdate_shipment itself is declared in kernel/device_links.h). Start-up
// thread only, before the main loop exists.
#pragma once

#include <string>

#include "firmware/firm_file.h"
#include "kernel/types.h"

// A name "QV350C." and exactly four hexadecimal digits (either case).
bool firmware_filter(const char* name);
// Lower number first (the digits read as hexadecimal).
bool firmware_sort(const std::string& a, const std::string& b);
// The path of the shipping file with the highest number; -1 when there is
// none or the folder cannot be listed.
int scan_firmware(std::string* path);
// The 182-byte header of a shipping file into firm_header, image offsets
// counted from the shipping file's own start; 0 or -1.
int read_firm_file_hdr_shipment(const char* path);
int read_firm_header_shipment(int fd, FIRM_HEADER* header);

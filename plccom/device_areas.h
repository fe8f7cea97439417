// Memory-map areas of the device tables (ids of kernel/mmap.h).
#pragma once

namespace device_area {
constexpr int READ_DENBUN = 7;    // read request table
constexpr int DEVICE_WORK = 9;    // device work list
constexpr int DEVICE_VALUE = 15;  // value cache; internal values first
constexpr int CHANGE_FLAG = 16;   // one change flag per cached device
constexpr int HISTORY = 17;       // history area, the internal kind 0xAA
constexpr int DEVICE_TABLE = 19;  // device table (the compiler's scratch too)
}  // namespace device_area

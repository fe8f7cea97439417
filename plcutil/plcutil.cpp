// Shared PLC utility routines.
#include "plcutil/plcutil.h"

#include "kernel/model.h"

namespace {
constexpr char hex_digit[] = "0123456789ABCDEF";
}

extern "C" int calc_bcc(const uint8_t* buf, int n) {
    uint8_t bcc = 0;
    for (int i = 0; i < n; ++i) bcc ^= buf[i];
    return bcc;
}

extern "C" int strcat_bcc(uint8_t* buf, int n) {
    int bcc = calc_bcc(buf, n);
    buf[n] = static_cast<uint8_t>(hex_digit[(bcc >> 4) & 0xF]);
    buf[n + 1] = static_cast<uint8_t>(hex_digit[bcc & 0xF]);
    return n + 2;
}

extern "C" int _div(int a, int b) { return b == 0 ? 0 : a / b; }
extern "C" int _mod(int a, int b) { return b == 0 ? 0 : a % b; }
extern "C" int _mul(int a, int b) {
    // Wrap like the target's 32-bit multiply instead of overflowing.
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

extern "C" uint8_t conv_word_dev_type(const PLC_DEVICE* dev) {
    return static_cast<uint8_t>((dev->dev_type & ~DEVTYPE_SIZE_MASK) | DEVTYPE_SIZE_WORD);
}

extern "C" uint8_t conv_bit_dev_type(const PLC_DEVICE* dev) {
    return static_cast<uint8_t>(dev->dev_type & ~DEVTYPE_SIZE_MASK);
}

#ifndef PLC_IFACE_OLD
namespace {
// The station record a driver slot and station index name: the serial
// station for slot 0, else the station of that index; null for none.
const PLC_INFO_DATA* find_station(uint8_t model_index, uint16_t plc_index) {
    unsigned station = model_index == 0 ? PLC_INFO_SERIAL : (plc_index & 0xFFu);
    if (station >= static_cast<unsigned>(PLC_INFO_MAX)) return nullptr;
    return &plc_info_table.plc_info[station];
}
}  // namespace

extern "C" int get_plc_info_dst_unit_dev(uint8_t model_index, uint16_t plc_index) {
    const PLC_INFO_DATA* info = find_station(model_index, plc_index);
    return info == nullptr ? 0 : info->dst_unit;
}

extern "C" int get_plc_info_src_unit_dev(uint8_t model_index, uint16_t plc_index) {
    const PLC_INFO_DATA* info = find_station(model_index, plc_index);
    // Callers write it as two decimal digits through dec_to_asc.
    if (info == nullptr || info->src_unit > 99) return 0;
    return info->src_unit;
}
#else
// One PLC on the serial port: the units are the port's settings.
extern "C" int get_plc_info_dst_unit_dev(uint8_t, uint16_t) { return com_config->com_port.dst_unit; }

extern "C" int get_plc_info_src_unit_dev(uint8_t, uint16_t) {
    uint8_t unit = com_config->com_port.src_unit;
    return unit > 99 ? 0 : unit;
}
#endif

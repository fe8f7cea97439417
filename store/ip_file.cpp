// The IP-address file and the unit-number file of the own-config area.
#include "store/ip_file.h"

#include <array>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/machine_config.h"
#include "store/own_config.h"

namespace {

#if PANEL_MODEL == MODEL_QV350
// In the QV350 layout the second header takes bytes 27 to 40, the date 41 to 46 and the version 47
// and 48, so the setting comes eight bytes earlier than on the other models.
constexpr uint32_t UNIT_NUM_SETTING_POS = 52;
#else
constexpr uint32_t UNIT_NUM_SETTING_POS = 60;
constexpr uint32_t UNIT_NUM_FILE_BYTE_POS = 41;
#endif
// Byte 57, between the use flag and the address, belongs to no setting here: a rewrite keeps its
// stored value and a new file leaves it zero.
constexpr uint32_t IP_USE_POS = 56;
constexpr uint32_t IP_ADDR_POS = 58;
constexpr uint32_t IP_MASK_POS = 62;
constexpr uint32_t IP_GW_POS = 66;
constexpr uint32_t IP_PORT_POS = 70;

// The panel's Ethernet settings as the IP-address file carries them.
struct IpSetting {
    uint8_t use;
    uint32_t addr, mask, gw;
    uint16_t port;
};

// Hides which record member holds the settings in this build. The values are listed in the field
// order of IpSetting, so the two must change together.
IpSetting get_record_ip() {
#if PANEL_HAS_ETHERNET
    const PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    return {e.setting, e.ipv4_addr, e.ipv4_mask, e.ipv4_gw, e.ipv4_port};
#else
    const ETHER_CONFIG& e = machine_config.net_config;
    return {e.setting, e.ip_addr, e.sub_mask, e.def_gw, e.port_no};
#endif
}

// Counterpart of Analysis_ipaddress: both use the same positions and big-endian order, so a change
// to one needs the same change in the other.
void put_ip_setting(BYTE* file) {
    IpSetting ip = get_record_ip();
    file[IP_USE_POS] = ip.use;
    put_be32(file + IP_ADDR_POS, ip.addr);
    put_be32(file + IP_MASK_POS, ip.mask);
    put_be32(file + IP_GW_POS, ip.gw);
    put_be16(file + IP_PORT_POS, ip.port);
}

// Both lengths leave out the bytes up to the end of their own field. With valid = 85, bytes 4 to 7
// hold 77. The number fills bytes 10 to 13, which ends the header at 14 bytes.
void put_file_header(BYTE* file, uint32_t whole, uint32_t valid, BYTE location, WORD number) {
    put_be32(file, whole - 4);
    put_be32(file + 4, valid - 8);
    file[8] = location;
    file[9] = FILECODE_BASE;
    put_be32(file + 10, number);
}

void put_date(BYTE* at) {
    const DATETIME& t = machine_info.systime;
    at[0] = t.tm_year;
    at[1] = t.tm_mon;
    at[2] = t.tm_mday;
    at[3] = t.tm_hour;
    at[4] = t.tm_min;
    at[5] = t.tm_sec;
}

// A unit-number file for a panel that has none: the header of its kind,
// the system time as its date and the unit number.
void make_default_unit_num_file(BYTE* file) {
    std::memset(file, 0, UNIT_NUM_FILE_SIZE);
    put_file_header(file, UNIT_NUM_FILE_SIZE, UNIT_NUM_FILE_SIZE, LOCATION_USER, FILENUM_UNIT_NUM);
#if PANEL_MODEL == MODEL_QV350
    // header (14), bit_format, rect_num, bit_byte, bit_num, bit_part_byte,
    // a second header (14), date, version, byte_title, reserve, setting.
    std::memcpy(file + 27, file, FILE_HEADER_SIZE);
    put_date(file + 41);
    put_be16(file + 47, 256);
#else
    // Counted from byte 45, right after this field, 16 bytes end at byte 60, the unit number.
    put_be32(file + 41, 16);        // file_byte
    file[46] = 0xEE;                // file_no
    file[47] = 0x21;
    put_date(file + 49);
    put_be16(file + 55, 256);       // version
#endif
}

}  // namespace

// On null, plc_str_sending keeps its value.
int Analysis_number_myself(const BYTE* file) {
    if (file == nullptr) return -1;
    plc_str_sending = file[UNIT_NUM_SETTING_POS];
    return 0;
}

int Set_FROM_UnitNumber() {
    std::array<BYTE, UNIT_NUM_FILE_SIZE> work{};
    const BYTE* stored = get_unit_num_data_address();
    if (stored == nullptr) {
        make_default_unit_num_file(work.data());
    } else {
        // Working on a copy keeps the stored header, date and version, and leaves the stored bytes
        // untouched until the write.
        std::memcpy(work.data(), stored, work.size());
#if PANEL_MODEL != MODEL_QV350
        // Set on stored files too, so they carry the same file_byte as a default one.
        put_be32(work.data() + UNIT_NUM_FILE_BYTE_POS, 16);
#endif
    }
    work[UNIT_NUM_SETTING_POS] = plc_str_sending;
    // The new file replaces the stored one only when it is complete.
    return write_unit_num_data_(work.data(), uint32_t(work.size()), BLOCK_SINGLE) == 0 ? 0 : -1;
}

int Set_FROM_Default_UnitNumber() { return 0; }

// Only these five fields change; the others in the record, such as the DHCP flag, keep their
// values.
int Analysis_ipaddress(const BYTE* file) {
    if (file == nullptr) return -1;
#if PANEL_HAS_ETHERNET
    PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    e.setting = file[IP_USE_POS];
    e.ipv4_addr = get_be32(file + IP_ADDR_POS);
    e.ipv4_mask = get_be32(file + IP_MASK_POS);
    e.ipv4_gw = get_be32(file + IP_GW_POS);
    e.ipv4_port = get_be16(file + IP_PORT_POS);
#else
    ETHER_CONFIG& e = machine_config.net_config;
    e.setting = file[IP_USE_POS];
    e.ip_addr = get_be32(file + IP_ADDR_POS);
    e.sub_mask = get_be32(file + IP_MASK_POS);
    e.def_gw = get_be32(file + IP_GW_POS);
    e.port_no = get_be16(file + IP_PORT_POS);
#endif
    return 0;
}

int Set_FROM_IPAddress() {
    const BYTE* stored = get_ip_addr_data_address();
    if (stored == nullptr) return Set_FROM_Default_IPAddress();
    std::array<BYTE, IP_ADDR_FILE_SIZE> work{};
    std::memcpy(work.data(), stored, work.size());
    put_ip_setting(work.data());
    return write_ip_addr_data_(work.data(), uint32_t(work.size()), BLOCK_SINGLE) == 0 ? 0 : -1;
}

// Default concerns the file's frame only: the settings still come from the record through
// put_ip_setting, and the date is the current system time.
int Set_FROM_Default_IPAddress() {
    std::array<BYTE, IP_ADDR_FILE_SIZE> file{};
    put_file_header(file.data(), IP_ADDR_FILE_SIZE, 85, LOCATION_SYSTEM, FILENUM_IP_ADDR);
    put_be32(file.data() + 37, 56);     // file_byte
    file[42] = 0xEE;                    // file_no
    file[43] = 0x01;
    put_date(file.data() + 45);
    put_be16(file.data() + 51, 256);    // version
    put_ip_setting(file.data());
    return write_ip_addr_data_(file.data(), uint32_t(file.size()), BLOCK_SINGLE) == 0 ? 0 : -1;
}

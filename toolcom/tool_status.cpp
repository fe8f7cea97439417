// Status and information commands of the PC tool (see tool_status.h).
#include "toolcom/tool_status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drivers/plc_driver.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/utils.h"
#include "logging/data_logging.h"
#include "parts/alarm_hist.h"
#include "parts/hist_mng.h"
#include "parts/line_hist.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_send.h"
#include "sdcard/sd_drv.h"
#include "store/data_area.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_port.h"

namespace {
constexpr uint8_t COMMAND_STATUS_ALL = 26;
// Data bytes of the status answers (lengths 17 and 25).
constexpr uint32_t STATUS_DATA = 13;
// Twelve common bytes and three bytes for each of the slots 1 to 3. The length in the frame is 4
// more: 21 + 4 = 25.
constexpr uint32_t STATUS_ALL_DATA = 21;
// The password file: key byte at 58, the eight stored password bytes behind.
constexpr int PASSWD_KEY_AT = 58;
constexpr int PASSWD_BYTES = 8;

// Command 34: kind names, and the longest answer it can build.
constexpr const char* KIND_ALARM = "Alarm History";
// The longest kind name: 19 characters and its 0 make the 20 in RECORD_ENTRY_MAX, which has to
// grow with a longer one.
constexpr const char* KIND_LINE = "Line Graph sampling";
constexpr const char* KIND_LOGGING = "Data Logging";
constexpr uint32_t RECORD_ENTRIES_MAX = ALARM_GROUP_MAX + LINE_GROUP_MAX + DATA_LOG_AREA_MAX;
// Entry: length (2), kind name and its 0 (at most 20), title (at most 255),
// four 0 bytes, count (2).
constexpr uint32_t RECORD_ENTRY_MAX = 2 + 20 + 255 + 4 + 2;
// record_num_read_process appends entries without looking at the room left, so this check is what
// keeps the largest answer inside the buffer. The 3 is the flag byte and the entry count; one
// entry takes at most 283 bytes.
static_assert(3 + RECORD_ENTRIES_MAX * RECORD_ENTRY_MAX <= TOOL_RES_DATA_MAX);

uint16_t request_block() { return get_be16(tool_recv_buff + TOOL_REQ_BLOCK); }

// A slot without a driver reports version 0.
uint16_t driver_version(int slot) {
    const PLC_DRIVER* drv = get_plc_driver(slot);
    return drv == nullptr ? 0 : drv->drv_ver;
}

// The screens of the system menu, whose MAC words follow a new address.
bool is_sysmenu_screen_shown() {
    const uint16_t scr = curr_screen.screen_no;
    if (scr >= 0xE000 && scr <= 0xE0FF) return true;
    // Matches 0xE0FF, 0xE1FF and so on up to 0xEFFF; the line below takes 0xF8FF, 0xF9FF and so on
    // up to 0xFFFF.
    if ((scr & 0xF0FF) == 0xE0FF) return true;
    return (scr & 0x00FF) == 0x00FF && scr >= 0xF8FF;
}

// Appends one entry of command 34 at `d`; the bytes written.
uint32_t put_record_entry(uint8_t* d, const char* kind, const char* title, size_t title_len, uint16_t count) {
    // The entry length leaves out its own two bytes and the count at the end. "Alarm History" with
    // the title "group0" has 14 + 6 + 4 = 24, and the entry takes 28 bytes. The title is copied
    // without a 0 of its own.
    const size_t kind_len = std::strlen(kind) + 1;
    title_len = std::min<size_t>(title_len, 255);
    const uint16_t entry_len = static_cast<uint16_t>(kind_len + title_len + 4);
    uint32_t n = 0;
    put_be16(d, entry_len);
    n += 2;
    std::memcpy(d + n, kind, kind_len);
    n += uint32_t(kind_len);
    std::memcpy(d + n, title, title_len);
    n += uint32_t(title_len);
    std::memset(d + n, 0, 4);
    n += 4;
    put_be16(d + n, count);
    return n + 2;
}

// A group's title, or "group%d" for a group without a name.
uint32_t put_group_entry(uint8_t* d, const char* kind, int group, const char* name, char size, int16_t count) {
    // Holds "group", two digits and the 0, so group numbers up to 99 fit.
    char unnamed[8];
    // The size is a plain char, which may be signed: without the cast a name of 200 bytes would
    // turn into a huge length.
    size_t len = static_cast<uint8_t>(size);
    if (name == nullptr || len == 0) {
        std::snprintf(unnamed, sizeof unnamed, "group%d", group);
        name = unnamed;
        len = std::strlen(unnamed);
    }
    return put_record_entry(d, kind, name, len, static_cast<uint16_t>(std::max<int16_t>(count, 0)));
}
}  // namespace

// Both commands share bytes 0 to 11. The firmware version appears twice, whole in bytes 6 and 7
// and split over bytes 1 and 11: 0x0123 gives 0x01 in byte 1 and 0x23 in byte 11. An erased image
// shows as model 0xFF in byte 2 and as 1 in byte 8.
int statusread_process() {
    const uint8_t cmd = tool_recv_buff[TOOL_REQ_CMD];
    const uint16_t firm = get_firm_version();
    const bool erased = is_erased_all_from() != 0;
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
#if PANEL_MODEL == MODEL_QV350
    // One configured PLC model and the active driver.
    const uint8_t model0 = machine_config.basic_config.plc_model;
    const uint8_t expected = model0;
    const uint16_t version0 = driver_version(plc_drv_idx);
#else
    const uint8_t model0 = machine_config.plc_model_config[0].model;
    // The link models run on the ZB driver.
    const uint8_t cur = get_cur_plc_model();
    // Byte 5 reports a driver that does not fit this model. With current model 24 and driver model
    // 6 it stays 0, although the configured model differs from the driver's.
    const uint8_t expected = cur == 24 || cur == 25 || cur == 26 ? 6 : model0;
    const uint16_t version0 = driver_version(0);
#endif
    d[0] = ZEF_model;
    d[1] = static_cast<uint8_t>(firm >> 8);
    d[2] = erased ? 0xFF : model0;
    d[3] = 0x01;
    d[4] = 0x00;
    d[5] = get_plc_drv_model() != expected ? 1 : 0;
    put_be16(d + 6, firm);
    d[8] = erased ? 1 : 0;
    put_be16(d + 9, version0);
    d[11] = static_cast<uint8_t>(firm);
    // Command 18 ends with a zero in byte 12; command 26 uses that place for the first of its slot
    // records.
    if (cmd != COMMAND_STATUS_ALL) {
        d[12] = 0x00;
        return make_data_res(cmd, request_block(), STATUS_DATA);
    }
#if PANEL_MODEL != MODEL_QV350
    // Slot 0 is already in bytes 2, 9 and 10, so the records start with slot 1 at byte 12, slot 2
    // at 15 and slot 3 at 18.
    for (int slot = 1; slot < PLC_MODEL_SLOT_MAX; ++slot) {
        uint8_t* at = d + 12 + 3 * (slot - 1);
        at[0] = machine_config.plc_model_config[slot].model;
        put_be16(at + 1, driver_version(slot));
    }
#endif
    return make_data_res(cmd, request_block(), STATUS_ALL_DATA);
}

int qv_infomation_read_process() {
    // A request without an item byte is treated as item 0xFF, which gets the single 0 of an
    // unknown item. Known items answer 1, a two-byte length and the content.
    const uint8_t item = tool_request_has(TOOL_REQ_DATA + 1) ? tool_recv_buff[TOOL_REQ_DATA] : 0xFF;
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    uint32_t n = 0;
    if (item == 0) {
        const bool extended = ZEF_model == model::colour_extended_code || ZEF_model == 110;
        const char* text = extended ? TOOL_COLOUR_TEXT_EXTENDED : TOOL_COLOUR_TEXT;
        const uint16_t len = static_cast<uint16_t>(std::strlen(text));
        d[n++] = 1;
        put_be16(d + n, len);
        n += 2;
        std::memcpy(d + n, text, len);
        n += len;
    } else if (item == 1) {
        d[n++] = 1;
        put_be16(d + n, 1);
        n += 2;
        d[n++] = is_exist_sd_card() ? 1 : 0;
    } else {
        d[n++] = 0;
    }
    return make_data_res(tool_recv_buff[TOOL_REQ_CMD], request_block(), n);
}

int record_num_read_process() {
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    // The first three bytes are left free for the flag and the entry count, which is known only
    // after the three loops. Without entries the answer shrinks to a single 0.
    uint32_t n = 3;
    uint16_t entries = 0;
    const ALARM_HISTORY& alarms = machine_config.alarm_history;
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        // Bit g enables group g: a setting of 0x05 lists groups 0 and 2.
        if ((alarms.setting & (1u << g)) == 0) continue;
        int16_t count = 0;
        get_alarm_hist_curr_rec(g, &count);
        n += put_group_entry(d + n, KIND_ALARM, g, alarms.group[g].name, alarms.group[g].size, count);
        ++entries;
    }
    const LINE_HISTORY& lines = machine_config.line_history;
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        if ((lines.setting & (1u << g)) == 0) continue;
        int16_t count = 0;
        get_line_hist_curr_rec(g, &count);
        n += put_group_entry(d + n, KIND_LINE, g, lines.group[g].name, lines.group[g].size, count);
        ++entries;
    }
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        const PLC_DATA_LOGGING_CONFIG& cfg = logging_config[area];
        if (!cfg.is_valid) continue;
        const size_t len = std::min<size_t>(cfg.save.file_byte, sizeof cfg.save.file_name);
        // The count field has 16 bits, so larger numbers stop at 65535; 70000 would otherwise wrap
        // to 4464.
        const uint32_t held = std::min<uint32_t>(get_ring_buffer_now_record_num(area), 0xFFFF);
        n += put_record_entry(d + n, KIND_LOGGING, cfg.save.file_name, len, static_cast<uint16_t>(held));
        ++entries;
    }
    if (entries == 0) {
        d[0] = 0;
        n = 1;
    } else {
        d[0] = 1;
        put_be16(d + 1, entries);
    }
    return make_data_res(tool_recv_buff[TOOL_REQ_CMD], request_block(), n);
}

int password_read_process() {
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    uint32_t n = 0;
    const BYTE* file = is_exist_passwd_data() ? get_passwd_data_address() : nullptr;
    if (file != nullptr) {
        d[n++] = 1;
        // Copies bytes 58 to 66 of the file, the key byte and the password bytes, unchanged. With
        // the leading 1 the answer has 10 data bytes; without a password file it is a single 0.
        std::memcpy(d + n, file + PASSWD_KEY_AT, 1 + PASSWD_BYTES);
        n += 1 + PASSWD_BYTES;
    } else {
        d[n++] = 0;
    }
    return make_data_res(tool_recv_buff[TOOL_REQ_CMD], request_block(), n);
}

// The length is checked before anything is written, so a request that is too short leaves the MAC
// address and the interface version as they were. The IPv4 values are only read, from whichever
// configuration block the model uses.
int read_ether_info() {
    const uint8_t* r = tool_recv_buff;
    const uint8_t cmd = r[TOOL_REQ_CMD];
    // MAC address (6 bytes) and interface version (2) follow the block number.
    if (!tool_request_has(TOOL_REQ_DATA + 8)) {
        com_response_code = TOOL_RES_UNKNOWN;
        return make_basic_res_(255);
    }
#if PANEL_HAS_ETHERNET
    const PORT_PARAM_ETHER& eth = machine_config.com_config.ether_port;
    std::memcpy(machine_config.com_config.ether_port.mac_addr, r + TOOL_REQ_DATA, 6);
    const uint32_t ip = eth.ipv4_addr, mask = eth.ipv4_mask, gw = eth.ipv4_gw;
    const uint16_t port = eth.ipv4_port;
#else
    const ETHER_CONFIG& eth = machine_config.net_config;
    std::memcpy(machine_config.net_config.mac_addr, r + TOOL_REQ_DATA, 6);
    const uint32_t ip = eth.ip_addr, mask = eth.sub_mask, gw = eth.def_gw;
    const uint16_t port = eth.port_no;
#endif
    ether_ver = get_be16(r + TOOL_REQ_DATA + 6);
    set_sysmenu_ether_ver();
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    put_be32(d, ip);
    put_be32(d + 4, mask);
    put_be32(d + 8, gw);
    put_be16(d + 12, port);
    // Three addresses of 4 bytes and the port make 14. The block number is fixed at 1 and not
    // taken from the request.
    make_data_res(cmd, 1, 14);
    // The MAC words are set up again only while a system-menu screen is shown.
    if (is_sysmenu_screen_shown()) init_sysmenu_dev_mac();
    return 0;
}

int toolcom_ask_firm_version() {
    // The order here is the order in the answer, and the answer's length follows from the number
    // of elements: six versions give 12 bytes, with the kernel's in bytes 6 and 7.
    const uint16_t versions[] = {get_firm_version(),   get_hw_version(),  get_bootloader_version(),
                                 get_kernel_version(), get_rfs_version(), get_apl_version()};
    uint8_t* d = tool_send_buff + TOOL_RES_DATA;
    for (size_t i = 0; i < std::size(versions); ++i) put_be16(d + 2 * i, versions[i]);
    return make_data_res(tool_recv_buff[TOOL_REQ_CMD], 1, 2 * std::size(versions));
}

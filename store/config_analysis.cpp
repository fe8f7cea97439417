// Decoder of the machine-configuration file: the fixed head and the coded
// sections behind it, into machine_config and the globals that go with it.
//
// Every read is bounded by the file's valid length: a file that ends inside
// a field, states a count beyond the record's tables or a section running
// past its end, or lacks the end section is refused as a whole. The file is
// decoded into a work copy first, so a refused file leaves the record and the
// globals as they were.
#include "store/machine_config.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_path.h"
#include "compiler/analysis_screendata.h"
#include "firmware/byte_cipher.h"
#include "firmware/splash.h"
#include "kernel/diag.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/utils.h"
#include "plcutil/plcutil.h"
#include "drivers/plc_driver.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t CONFIG_HEAD_POS = 14;    // the date follows the file header
// 14 plus six date bytes and two version bytes makes 22. get_config_plc_type jumps straight here,
// while analysis_head arrives by reading in order, so both must change together if the head's
// start ever moves.
constexpr uint32_t CONFIG_TITLE_POS = 22;   // byte_title
// The value is taken before analysis_section sees it, so 255 can never serve as a section code.
constexpr uint8_t SECTION_END = 255;
constexpr uint8_t TYPE_PLC_LIST = 255;      // several PLC models: list and stations follow
// The returned size goes into a plain char, so a length byte of at most 127 keeps it in range even
// where char is signed.
constexpr int HEAD_NAME_MAX = 127;          // station, alarm and line group names
// A length byte cannot exceed 255, so get_name refuses no name of this list for its length alone;
// the list's own end is what bounds it.
constexpr int LIST_NAME_MAX = 255;          // names of the 1:N PLC list
constexpr uint8_t DEVTYPE_INTERNAL_REGISTER = 0xA6;
constexpr uint8_t DEVTYPE_INTERNAL_RELAY = 0xA2;

// Read position inside the file. A read that would pass `end` fails the
// reader and returns zeros; once failed, every later read fails too.
typedef struct _CONFIG_READER {
    // Borrowed, not owned. Names and plc_option end up pointing into these bytes, so the buffer
    // must stay in place for as long as the decoded record is used.
    const BYTE* file;
    // Offset from the start of the file. Only a successful read moves it, except where the
    // enciphered FTP section sets it back to skip its whole body.
    uint32_t pos;
    uint32_t end;           // bytes of the file that may be read
    // The text is not copied, so whatever is assigned here must outlive the reads that follow.
    const char* what;       // the part being read, for the message
    bool failed;
    char reason[96];
} CONFIG_READER;

// Everything one decoding produces; committed only when the whole file
// decoded.
typedef struct _CONFIG_ANALYSIS_WORK {
    MACHINE_CONFIG config;
    INDEX_REFDEV index_refdev;
    // -1 when the top bit of the file's version word is set, otherwise 0.
    int version_ng;
    BYTE zef_model;
    uint16_t rs485_wait_msec;
    // Points into the file, and stays null when no section supplies the option bytes.
    const BYTE* plc_option;
    // Tells an absent brightness section from one that states 0, so the user's brightness is
    // overwritten only when the file really carries a value.
    bool brightness_set;
    BYTE brightness;
} CONFIG_ANALYSIS_WORK;

// The one work copy of the program, wiped at the start of each decoding. Two decodings must not
// overlap, since both would write here.
CONFIG_ANALYSIS_WORK analysis_work;

// Lets the compiler check the arguments against the format: the format is parameter 2 and its
// values start at parameter 3.
__attribute__((format(printf, 2, 3)))
void refuse(CONFIG_READER* rd, const char* format, ...) {
    // The first reason is kept. Later failures are mostly consequences of it and would hide the
    // place where decoding really went wrong.
    if (rd->failed) {
        return;
    }
    rd->failed = true;
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(rd->reason, sizeof(rd->reason), format, ap);
    va_end(ap);
}

// Tests without moving the position; the getters advance it themselves. A failed test marks the
// reader, so callers can read several fields in a row and look at `failed` once afterwards.
bool has_bytes(CONFIG_READER* rd, uint32_t n) {
    if (rd->failed) {
        return false;
    }
    // Compares with the bytes left instead of adding pos and n, which could wrap. With end 100 and
    // pos 98, two bytes are left and n = 3 is refused. The first half keeps the subtraction itself
    // from wrapping.
    if (rd->pos > rd->end || n > rd->end - rd->pos) {
        refuse(rd, "file ends in %s at %u", rd->what, rd->pos);
        return false;
    }
    return true;
}

uint8_t get_u8(CONFIG_READER* rd) {
    if (!has_bytes(rd, 1)) {
        return 0;
    }
    return rd->file[rd->pos++];
}

uint16_t get_u16(CONFIG_READER* rd) {
    if (!has_bytes(rd, 2)) {
        return 0;
    }
    uint16_t v = get_be16(rd->file + rd->pos);
    rd->pos += 2;
    return v;
}

uint32_t get_u24(CONFIG_READER* rd) {
    if (!has_bytes(rd, 3)) {
        return 0;
    }
    const BYTE* p = rd->file + rd->pos;
    rd->pos += 3;
    // High byte first: 01 02 03 becomes 0x010203.
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint32_t get_u32(CONFIG_READER* rd) {
    if (!has_bytes(rd, 4)) {
        return 0;
    }
    uint32_t v = get_be32(rd->file + rd->pos);
    rd->pos += 4;
    return v;
}

// Points at n bytes of the file and steps over them; null when they are not
// all inside it.
const BYTE* get_span(CONFIG_READER* rd, uint32_t n) {
    // A length of 0 succeeds on a reader that has not failed and gives a non-null pointer with no
    // bytes behind it to read, so null means failure and not emptiness.
    if (!has_bytes(rd, n)) {
        return nullptr;
    }
    const BYTE* p = rd->file + rd->pos;
    rd->pos += n;
    return p;
}

void skip_bytes(CONFIG_READER* rd, uint32_t n) {
    // The pointer can be dropped because a failure is recorded in the reader.
    get_span(rd, n);
}

// Three-byte screen number, kept with its bytes in reverse order.
void get_screen_no24(CONFIG_READER* rd, uint8_t screen_no[3]) {
    // Screen 300 stands in the file as 00 01 2C and is kept as 2C 01 00. On a failed read the
    // caller's bytes stay as they were.
    const BYTE* p = get_span(rd, 3);
    if (p != nullptr) {
        screen_no[0] = p[2];
        screen_no[1] = p[1];
        screen_no[2] = p[0];
    }
}

// A device reference in file form into the in-memory PLC_DEVICE: the address
// goes from big-endian to the processor's order; a panel-internal device has
// no station. In the QV350 form a PLC device under a ZB7 driver carries its
// unit word high byte first, while memory keeps it low byte first.
void conv_config_device(const BYTE* raw, PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    // Four single bytes followed by a four-byte address. The device type must be stored before it
    // is tested below.
    dev->model_index = raw[0];
    dev->index_no = raw[1];
    dev->plc_index = raw[2];
    dev->dev_type = raw[3];
    dev->dev_addr_org = get_be32(raw + 4);
    if (dev->dev_type & DEVTYPE_INTERNAL) {
        dev->plc_index = 0;
    }
#else
    // This form has two leading bytes, then the type, then the address. Which of the two leading
    // bytes is the port depends on the type and on the driver mode, so the type is taken first.
    dev->dev_type = raw[2];
    dev->dev_addr_org = get_be32(raw + 3);
    if (dev->dev_type & DEVTYPE_INTERNAL) {
        dev->port_no_org = raw[0];
        dev->unit_no_org = 0;
    } else if (is_zb7_mode) {
        dev->port_no_org = raw[1];
        dev->unit_no_org = raw[0];
    } else {
        dev->port_no_org = raw[0];
        dev->unit_no_org = raw[1];
    }
#endif
}

void get_device(CONFIG_READER* rd, PLC_DEVICE* dev) {
    // The in-memory size doubles as the size in the file. PLC_DEVICE must therefore have no
    // padding or extra members: a larger struct would shift every field read after the first
    // device.
    const BYTE* raw = get_span(rd, sizeof(PLC_DEVICE));
    if (raw != nullptr) {
        conv_config_device(raw, dev);
    }
}

// A name: length byte n and n bytes whose first is not part of the name.
// The pointer goes to the name's second byte inside the file.
int get_name(CONFIG_READER* rd, const char** name, int max) {
    // Kept so that a refusal names the place of the length byte and not the position after it.
    uint32_t at = rd->pos;
    uint8_t n = get_u8(rd);
    if (rd->failed) {
        return 0;
    }
    if (n > max) {
        refuse(rd, "%s: name of %u bytes at %u", rd->what, n, at);
        return 0;
    }
    const BYTE* p = get_span(rd, n);
    if (p == nullptr) {
        return 0;
    }
    *name = reinterpret_cast<const char*>(n == 0 ? p : p + 1);
    // A length byte of 5 gives a size of 4 and a pointer to the second of the five bytes; 0 gives
    // an empty name. Nothing here adds a terminator, so users must go by the size.
    return n == 0 ? 0 : n - 1;
}

// ---------------------------------------------------------------------------
// Fixed head

#if PANEL_HAS_ETHERNET
void analysis_plc_model_list(CONFIG_READER* rd, MACHINE_CONFIG* mc, uint8_t type_plc) {
    rd->what = "PLC model list";
    // A single model takes no further bytes from the file. It fills slot 0 on port 1, and the
    // other slots are marked empty with 255.
    if (type_plc != TYPE_PLC_LIST) {
        mc->plc_model_config[0] = {type_plc, 1};
        for (int i = 1; i < PLC_MODEL_SLOT_MAX; i++) {
            mc->plc_model_config[i] = {255, 0};
        }
        // The count is 0, yet entry 0 is still reset field by field, because the work copy starts
        // from the previous record and may hold an old station there.
        mc->plc_station_config.info_cnt = 0;
        PLC_STA_INFO* sta = &mc->plc_station_config.plc_sta_info[0];
        sta->info_idx = 0;
        sta->model_idx = 0;
        sta->dst_unit = 0;
        sta->src_unit = 0;
        sta->method = 0;
        sta->ipaddr.ipv4_addr = 0;
        sta->port_no = 0;
        return;
    }
    for (int i = 0; i < PLC_MODEL_SLOT_MAX; i++) {
        uint8_t model = get_u8(rd);
        skip_bytes(rd, 1);      // port byte of the file
        mc->plc_model_config[i].model = model;
        // Every slot is present in the file, used or not. The port is derived from the slot: 1 for
        // the first, 2 for a later one, 0 for an empty one; the file's own port byte plays no
        // part.
        mc->plc_model_config[i].port = model == 255 ? 0 : (i == 0 ? 1 : 2);
    }
    rd->what = "station list";
    uint32_t at = rd->pos;
    uint16_t info_cnt = get_u16(rd);
    // Checked before the loop because the count indexes a fixed table.
    if (!rd->failed && info_cnt > PLC_STATION_MAX) {
        refuse(rd, "%u stations at %u (max %d)", info_cnt, at, PLC_STATION_MAX);
    }
    if (rd->failed) {
        return;
    }
    mc->plc_station_config.info_cnt = info_cnt;
    // Entries vary in length with their name and address form, so one failed read leaves no way to
    // find the next entry and the loop stops.
    for (int i = 0; i < info_cnt && !rd->failed; i++) {
        PLC_STA_INFO* sta = &mc->plc_station_config.plc_sta_info[i];
        sta->info_idx = get_u16(rd);
        sta->size = static_cast<char>(get_name(rd, &sta->name, HEAD_NAME_MAX));
        sta->model_idx = get_u8(rd);
        skip_bytes(rd, 1);      // reserved
        sta->dst_unit = get_u16(rd);
        sta->src_unit = get_u8(rd);
        sta->method = get_u8(rd);
        // The method selects the size of the address that follows. The IPv4 address is turned into
        // a number, while the IPv6 address keeps its bytes in file order.
        if (sta->method == 0 || sta->method == 1) {
            sta->ipaddr.ipv4_addr = get_u32(rd);
        } else {
            const BYTE* p = get_span(rd, sizeof(sta->ipaddr.ipv6_addr));
            if (p != nullptr) {
                std::memcpy(sta->ipaddr.ipv6_addr, p, sizeof(sta->ipaddr.ipv6_addr));
            }
        }
        sta->port_no = get_u16(rd);
    }
}
#endif

void analysis_communication_condition(CONFIG_READER* rd, PORT_PARAM* port) {
    // Nine single bytes without any length or tag. The order of these assignments is the file
    // layout, so moving one would put values into the wrong fields.
    port->src_unit = get_u8(rd);
    port->dst_unit = get_u8(rd);
    port->speed.baudrate = get_u8(rd);
    port->speed.character = get_u8(rd);
    port->wait_msec = get_u8(rd);
    port->on_error.retry_cnt = get_u8(rd);
    port->on_error.wait_sec = get_u8(rd);
    port->on_error.disp_errcode = get_u8(rd);
    port->thr_unit = get_u8(rd);
}

#if PANEL_HAS_ETHERNET
// The panel's own Ethernet port. Only the IPv4-only form is stored; the
// IPv6 parts are stepped over. `method` of the record is never set here.
void analysis_ether_condition(CONFIG_READER* rd, PORT_PARAM_ETHER* ether) {
    // The IPv4 part behind the method byte: DHCP flag 1, address, mask and gateway 4 each, port 2
    // and reserve 4, together 19.
    constexpr uint32_t ipv4_part_bytes = 19;
    constexpr uint32_t ipv6_part_bytes = 40;
    rd->what = "Ethernet block";
    uint8_t method = get_u8(rd);
    if (method == 0) {
        ether->setting = 1;
        ether->ipv4_dhcp = get_u8(rd);
        ether->ipv4_addr = get_u32(rd);
        ether->ipv4_mask = get_u32(rd);
        ether->ipv4_gw = get_u32(rd);
        ether->ipv4_port = get_u16(rd);
        skip_bytes(rd, 4);      // reserve1
    } else if (method == 1) {
        skip_bytes(rd, ipv6_part_bytes);
    } else if (method == 2) {
        // Method 2 carries both parts, 19 + 40 = 59 bytes. They must be stepped over exactly,
        // since the error settings follow directly in each form.
        skip_bytes(rd, ipv4_part_bytes + ipv6_part_bytes);
    }
    ether->on_error.retry_cnt = get_u8(rd);
    ether->on_error.wait_sec = get_u8(rd);
    ether->on_error.disp_errcode = get_u8(rd);
    skip_bytes(rd, 8);          // reserve3
}
#endif

void analysis_auto_paging(CONFIG_READER* rd, AUTO_PAGING* paging) {
    rd->what = "paging list";
    uint32_t at = rd->pos;
    uint16_t byte_group = get_u16(rd);
    // The file states bytes, not groups. A group is screen 2, seconds 1 and target screen 2, so 15
    // bytes mean 3 groups.
    int group_cnt = byte_group / 5;
    if (!rd->failed && group_cnt > AUTO_PAGING_GROUP_MAX) {
        refuse(rd, "%d paging groups at %u (max %d)", group_cnt, at, AUTO_PAGING_GROUP_MAX);
    }
    if (rd->failed) {
        return;
    }
    paging->group_cnt = static_cast<uint16_t>(group_cnt);
    for (int i = 0; i < group_cnt && !rd->failed; i++) {
        paging->group[i].curr_screen = get_u16(rd);
        paging->group[i].disp_sec = get_u8(rd);
        paging->group[i].jump_screen = get_u16(rd);
    }
}

// Six {device, data format} rows for year, month, day, hour, minute and day
// of the week; the year's device is kept for the seven-word form (2), the
// minute's otherwise.
void analysis_clock_devices(CONFIG_READER* rd, uint8_t setting, PLC_DEVICE* device) {
    constexpr int year = 0;
    constexpr int minute = 4;
    // All six rows are read even though one device is kept, because the fields behind them can be
    // reached only by passing each row.
    for (int i = 0; i < 6; i++) {
        PLC_DEVICE dev{};
        get_device(rd, &dev);
        skip_bytes(rd, 1);      // data_format
        // Setting 2 keeps row 0; another setting that has rows keeps row 4.
        if ((setting == 2 && i == year) || (setting != 2 && i == minute)) {
            *device = dev;
        }
    }
}

void set_internal_device(PLC_DEVICE* dev, uint8_t dev_type, uint32_t addr) {
    // Clears the index or station fields as well, which an internal device does not use.
    std::memset(dev, 0, sizeof(*dev));
    dev->dev_type = dev_type;
    dev->dev_addr_org = addr;
}

void analysis_hold_devices(CONFIG_READER* rd, HOLD_DEVICE* hold) {
    rd->what = "hold devices";
    // Each half of the byte announces one address: the low four bits a three-byte register
    // address, the high four a two-byte relay address. With 0x10 only the two relay bytes follow
    // and the register address becomes 0.
    uint8_t judge = get_u8(rd);
    uint32_t register_internal = (judge & 0x0F) ? get_u24(rd) : 0;
    uint32_t internal_relay = (judge & 0xF0) ? get_u16(rd) : 0;
    hold->inn.hold = judge;
    set_internal_device(&hold->inn.regist, DEVTYPE_INTERNAL_REGISTER, register_internal);
    set_internal_device(&hold->inn.relay, DEVTYPE_INTERNAL_RELAY, internal_relay);

    hold->plc.hold = get_u8(rd);
    // Zero means that neither the device nor the word count is in the file.
    if (hold->plc.hold != 0) {
        get_device(rd, &hold->plc.device);
        hold->plc.words = get_u8(rd);
    }
}

void analysis_alarm_history(CONFIG_READER* rd, ALARM_HISTORY* alarm) {
    rd->what = "alarm history";
    skip_bytes(rd, 4);          // byte_alarm_history
    // Bit 7 announces the control device and bit g announces group g, so 0x81 means a control
    // device followed by group 0. A group whose bit is clear takes no bytes and is left untouched
    // in the copy, so users must test the bit before using a group.
    alarm->setting = get_u8(rd);
    if (alarm->setting & 0x80) {
        get_device(rd, &alarm->ctrl_dev);
    }
    for (int g = 0; g < ALARM_GROUP_MAX && !rd->failed; g++) {
        if (!(alarm->setting & (1 << g))) {
            continue;
        }
        ALARM_GROUP* grp = &alarm->group[g];
        grp->size = static_cast<char>(get_name(rd, &grp->name, HEAD_NAME_MAX));
        get_device(rd, &grp->watch_device);
        // A group watches at most 512 bits: its watch tables and the
        // alarm lists hold no more.
        grp->watch_cnt = static_cast<int16_t>(std::min<uint16_t>(get_u16(rd), ALARM_WATCH_MAX));
        grp->device_level = get_u8(rd);
        grp->record_info = get_u8(rd);
        get_device(rd, &grp->rec_device);
        grp->rec_cnt = get_u16(rd);
    }
}

void analysis_line_history(CONFIG_READER* rd, LINE_HISTORY* line) {
    rd->what = "line history";
    skip_bytes(rd, 4);          // byte_monitor_linegraph
    // Coded like the alarm setting: bit 7 for the control device, one low bit for each group
    // present.
    line->setting = get_u8(rd);
    if (line->setting & 0x80) {
        get_device(rd, &line->ctrl_dev);
    }
    for (int g = 0; g < LINE_GROUP_MAX && !rd->failed; g++) {
        if (!(line->setting & (1 << g))) {
            continue;
        }
        LINE_GROUP* grp = &line->group[g];
        grp->size = static_cast<char>(get_name(rd, &grp->name, HEAD_NAME_MAX));
        skip_bytes(rd, 1);      // continution_device
        grp->ch_cnt = static_cast<char>(get_u8(rd));
        get_device(rd, &grp->watch_device);
        grp->data_type = get_u8(rd);
        grp->trigger_joken = get_u8(rd);
        // Decides how many bytes follow: a two-byte sampling interval for 0, otherwise a whole
        // device reference. Taking the wrong branch would misplace the recording device and every
        // later group.
        if (grp->trigger_joken == 0) {
            grp->trigger.sampling_sec = static_cast<int16_t>(get_u16(rd));
        } else {
            get_device(rd, &grp->trigger.device);
        }
        get_device(rd, &grp->rec_device);
        grp->rec_cnt = get_u16(rd);
    }
}

// The head has no tags, so each part is found only by consuming the one before it exactly. Many
// parts depend on a byte read just earlier, so neither the order of the calls nor the skipped
// bytes can change without a change of the file format.
void analysis_head(CONFIG_READER* rd, CONFIG_ANALYSIS_WORK* w) {
    MACHINE_CONFIG* mc = &w->config;

    rd->what = "file head";
    skip_bytes(rd, 6);          // date
    uint16_t version = get_u16(rd);
    // A set top bit, as in 0x8001, is only recorded here; decoding goes on and the caller still
    // gets a decoded file.
    w->version_ng = (version & 0x8000) ? -1 : 0;
    uint8_t byte_title = get_u8(rd);
    skip_bytes(rd, byte_title);
    uint8_t type_plc = get_u8(rd);
    uint8_t type_hmx = get_u8(rd);
    mc->basic_config.plc_model = type_plc;
    mc->basic_config.hmx_model = type_hmx;
    w->zef_model = type_hmx;

#if PANEL_HAS_ETHERNET
    // Must come directly behind the two type bytes, where the list lies. For a single model it
    // consumes nothing and the port settings follow at once.
    analysis_plc_model_list(rd, mc, type_plc);
#endif

    rd->what = "port settings";
    mc->basic_config.com_connect.mode = get_u8(rd);
    skip_bytes(rd, 1);
    mc->basic_config.tool_connect.mode = get_u8(rd);
    skip_bytes(rd, 1);
    get_device(rd, &mc->basic_config.basic_com.word_area);
    get_device(rd, &mc->basic_config.basic_com.bit_area);
    analysis_communication_condition(rd, &mc->com_config.com_port);
    analysis_communication_condition(rd, &mc->com_config.tool_port);
#if PANEL_HAS_ETHERNET
    analysis_ether_condition(rd, &mc->com_config.ether_port);
#endif

    rd->what = "start-up screen";
    mc->startup_screen.screen_no = get_u16(rd);
    mc->startup_screen.delay_sec = get_u8(rd);

    analysis_auto_paging(rd, &mc->auto_paging);

    rd->what = "various settings";
    mc->various_config.flags = get_u8(rd);
    // Bit 3 says that a language device follows.
    if (mc->various_config.flags & 0x08) {
        get_device(rd, &mc->various_config.lang_device);
    }
    mc->various_config.backlight_min = static_cast<int8_t>(get_u8(rd));
    skip_bytes(rd, 1);          // reserved

    rd->what = "clock settings";
    mc->clock_config.refer.setting = get_u8(rd);
    // The two clock settings mark absent rows differently: 1 for the reference clock, 0 for the
    // output clock.
    if (mc->clock_config.refer.setting != 1) {
        analysis_clock_devices(rd, mc->clock_config.refer.setting, &mc->clock_config.refer.device);
    }
    mc->clock_config.output.setting = get_u8(rd);
    if (mc->clock_config.output.setting != 0) {
        analysis_clock_devices(rd, mc->clock_config.output.setting, &mc->clock_config.output.device);
    }

    analysis_hold_devices(rd, &mc->hold_device);

    rd->what = "recipe control";
    mc->recipe_config.setting = get_u8(rd);
    // A control device follows only for a setting other than 0.
    if (mc->recipe_config.setting != 0) {
        get_device(rd, &mc->recipe_config.ctrl_dev);
    }

    analysis_alarm_history(rd, &mc->alarm_history);
    analysis_line_history(rd, &mc->line_history);
}

// Values an absent section leaves.
void set_section_defaults(CONFIG_ANALYSIS_WORK* w) {
    // Needed because the work copy begins as the previous record: without these resets, a link or
    // FTP server of the old file would survive in a new file that lacks the section. It has to run
    // before the sections, which overwrite the defaults.
    MACHINE_CONFIG* mc = &w->config;
    w->rs485_wait_msec = 0;
    w->plc_option = nullptr;
    mc->sysmenu_lang_config.default_lang_no = 255;
    mc->sysmenu_lang_config.user_lang_linkage = 0;
#if PANEL_HAS_ETHERNET
    mc->network_config.link_type = 0;
    mc->ftp_config.server_enabled = 0;
    mc->ether_setting_enable.enabled = 0;
    mc->compressed_mode.compr_mode = 1;
    mc->network_config2.link_num = 0;
#endif
}

// ---------------------------------------------------------------------------
// Coded sections

void section_security(CONFIG_READER* rd, SECURITY_CONFIG* sec) {
    sec->setting = get_u8(rd);
    // A zero setting ends the body; none of the later fields is in the file then.
    if (sec->setting == 0) {
        return;
    }
    sec->output_level = get_u8(rd);
    // The level device is present only when the level is to be output.
    if (sec->output_level != 0) {
        get_device(rd, &sec->level_dev);
    }
    uint8_t action = get_u8(rd);
    // One byte holds two values: 0x23 gives denied action 2 and login number 3.
    sec->denied_action = action >> 4;
    sec->login_num = action & 0x0F;
    sec->logout_screenchange = get_u8(rd);
    if (sec->logout_screenchange != 0) {
        get_screen_no24(rd, sec->screen_no);
    }
    sec->logout_min = get_u8(rd);
    sec->login_cancel_min = get_u8(rd);
    sec->change_cancel_min = get_u8(rd);
}

// The link's device references come as file bytes inside the record image.
void fix_network_device(PLC_DEVICE* dev) {
    BYTE raw[sizeof(PLC_DEVICE)];
    // The device is both source and target, so its bytes are copied first. Otherwise the address,
    // or the first of two swapped bytes, could be overwritten before it was read.
    std::memcpy(raw, dev, sizeof(raw));
    dev->dev_addr_org = get_be32(raw + sizeof(PLC_DEVICE) - 4);
#ifdef PLC_IFACE_OLD
    // Applies the same swap as conv_config_device, since the image was copied in without passing
    // through it.
    if (is_zb7_mode && !(dev->dev_type & DEVTYPE_INTERNAL)) {
        dev->port_no_org = raw[1];
        dev->unit_no_org = raw[0];
    }
#endif
}

void section_network(CONFIG_READER* rd, NETWORK_CONFIG* net, uint16_t length) {
    if (length == 0) {
        return;
    }
    uint32_t at = rd->pos;
    // Takes the whole body at once, so the reader stands at the next section whichever form the
    // body has.
    const BYTE* body = get_span(rd, length);
    if (body == nullptr) {
        return;
    }
    uint8_t link_type = body[0];
#ifndef PLC_IFACE_OLD
    // Bit 0 tells that a full image follows. A type such as 2 has the bit clear, so only the type
    // byte is stored.
    bool image = (link_type & 0x01) != 0;
#else
    bool image = link_type != 0;
#endif
    if (!image) {
        net->link_type = link_type;
        return;
    }
    // The image is copied straight over the struct, so its length must not exceed the struct.
    if (length > sizeof(NETWORK_CONFIG)) {
        refuse(rd, "link image of %u bytes at %u (max %zu)", length, at, sizeof(NETWORK_CONFIG));
        return;
    }
    std::memcpy(net, body, length);
    // Only references that the image covered hold file bytes.
    if (length >= offsetof(NETWORK_CONFIG, link_ctrl) + sizeof(PLC_DEVICE)) {
        // A reference beyond a short image still holds the earlier record's value, already in the
        // processor's order; converting it again would scramble its address.
        fix_network_device(&net->link_ctrl.device);
    }
    if (length >= offsetof(NETWORK_CONFIG, cycle_time) + offsetof(CYCLE_TIME, device) + sizeof(PLC_DEVICE)) {
        fix_network_device(&net->cycle_time.device);
    }
}

void section_network2(CONFIG_READER* rd, NETWORK_CONFIG2* net2, uint16_t length) {
    if (length == 0) {
        return;
    }
    const BYTE* body = get_span(rd, length);
    if (body == nullptr) {
        return;
    }
    // The entries must lie inside the section.
    CONFIG_READER list = *rd;
    // The outer reader has already passed the section, so the copy is set back to its first byte
    // and ended at its last. For a section of 10 bytes at 200, the list may read 200 to 209.
    list.pos = static_cast<uint32_t>(body - rd->file);
    list.end = list.pos + length;
    uint8_t link_num = get_u8(&list);
#if PANEL_HAS_ETHERNET
    for (int i = 0; i < link_num && !list.failed; i++) {
        NETCONF_PLC_INFO* info = &net2->plc_info[i];
        const BYTE* conn = get_span(&list, 2);
        if (conn != nullptr) {
            std::memcpy(&info->conn_info, conn, 2);
        }
        const char* name = nullptr;
        info->name_size = static_cast<uint8_t>(get_name(&list, &name, LIST_NAME_MAX));
        info->name = name;
    }
    if (list.failed) {
        // The copy's failure is unknown to the outer reader and must be carried over, or the file
        // would be accepted with half a list.
        refuse(rd, "1:N list past its section at %u", static_cast<uint32_t>(body - rd->file));
        return;
    }
    net2->link_num = link_num;
#else
    net2->link_num = link_num;
    // This form keeps the entries undecoded: a pointer into the file, just behind the count byte.
    net2->plc_info = body + 1;
#endif
}

void section_sd(CONFIG_READER* rd, SD_CONFIG* sd) {
    sd->alarm_space.is_use = get_u8(rd);
    if (sd->alarm_space.is_use != 0) {
        sd->alarm_space.size = get_u16(rd);
        // The size counts units of 1024 bytes: 64 gives 65536. Even the largest value, 65535,
        // gives 67107840 and fits 32 signed bits.
        sd->alarm_space.byte_size = static_cast<int32_t>(sd->alarm_space.size) * 1024;
        get_device(rd, &sd->alarm_space.dev);
    }
    sd->show_access = get_u8(rd);
    // The order of the pointers is the order of the three flags in the file.
    SD_ALARM* flags[] = {&sd->writing, &sd->stop, &sd->error};
    for (SD_ALARM* f : flags) {
        f->is_use = get_u8(rd);
        if (f->is_use != 0) {
            get_device(rd, &f->dev);
        }
    }
}

void section_index_dev(CONFIG_READER* rd, INDEX_REFDEV* table) {
    skip_bytes(rd, 2);          // size
    uint32_t at = rd->pos;
    uint8_t data_num = get_u8(rd);
    if (!rd->failed && data_num > INDEX_DEV_MAX) {
        refuse(rd, "%u index devices at %u (max %d)", data_num, at, INDEX_DEV_MAX);
        return;
    }
    table->data_num = data_num;
    for (int i = 0; i < data_num && !rd->failed; i++) {
        at = rd->pos;
        uint8_t no = get_u8(rd);
        PLC_DEVICE dev{};
        get_device(rd, &dev);
        uint8_t format = get_u8(rd);
        // Tested before the row is used, because a failed read returns number 0 and would
        // otherwise fill row 0.
        if (rd->failed) {
            return;
        }
        // The number from the file picks the row, so it is checked as an index. Entries may come
        // in any order, gaps are allowed, and a repeated number replaces the earlier entry.
        if (no >= INDEX_DEV_MAX) {
            refuse(rd, "index device number %u at %u (max %d)", no, at, INDEX_DEV_MAX - 1);
            return;
        }
        table->data[no].no = static_cast<int8_t>(no);
        table->data[no].device = dev;
        // Stored as 4 for any nonzero format byte and as 2 for zero.
        table->data[no].format = format != 0 ? 4 : 2;
    }
}

void section_plcfile(CONFIG_READER* rd, PLCFILE_CONFIG* pf) {
    pf->setting = get_u8(rd);
    if (pf->setting == 0) {
        return;
    }
    get_device(rd, &pf->ctrl_dev);
    pf->select_timeout = get_u8(rd);
    pf->input_timeout = get_u8(rd);
    pf->save_scr_setting = get_u8(rd);
    if (pf->save_scr_setting != 0) {
        get_screen_no24(rd, pf->save_screen_no);
    }
    pf->trans_scr_setting = get_u8(rd);
    if (pf->trans_scr_setting != 0) {
        get_screen_no24(rd, pf->trans_screen_no);
    }
}

void section_1n(CONFIG_READER* rd, COM_1N_CONFIG* c) {
    uint8_t ignore = get_u8(rd);
    c->is_ignore_error_unit = ignore != 0;
    // Without the ignore setting the body ends here. Likewise, a retry interval of 0 means that no
    // timeout byte follows.
    if (ignore == 0) {
        return;
    }
    c->interval_retry = get_u16(rd);
    if (c->interval_retry != 0) {
        c->timeout = get_u8(rd);
    }
}

void section_countdown(CONFIG_READER* rd, COUNTDOWN_CONFIG* cd) {
    cd->setting = get_u8(rd);
    if (cd->setting != 0) {
        get_device(rd, &cd->ctrl_dev);
        get_device(rd, &cd->start_out_dev);
    }
}

#if PANEL_HAS_ETHERNET
// A user name or password of the FTP section: its length byte and bytes.
const BYTE* get_ftp_text(CONFIG_READER* rd, uint8_t* size) {
    uint32_t at = rd->pos;
    *size = get_u8(rd);
    // The size later serves as the index of the terminator, so both text fields need room for
    // FTP_NAME_MAX characters and one more.
    if (!rd->failed && *size > FTP_NAME_MAX) {
        refuse(rd, "FTP text of %u bytes at %u (max %d)", *size, at, FTP_NAME_MAX);
        return nullptr;
    }
    return get_span(rd, *size);
}

// Reads the server settings; false when the server is off and the body ends.
bool get_ftp_server(CONFIG_READER* rd, FTP_CONFIG* ftp) {
    ftp->server_enabled = get_u8(rd);
    // A failed read also returns 0 and so ends up here; the caller stops, and the refusal is found
    // in the reader.
    if (ftp->server_enabled == 0) {
        return false;
    }
    ftp->port = get_u16(rd);
    ftp->ssl3_enabled = get_u8(rd);
    ftp->anonymous = get_u8(rd);
    ftp->timeout = get_u16(rd);
    return true;
}

// Code 27: user name and password offset by a key byte.
void section_ftp_key(CONFIG_READER* rd, FTP_CONFIG* ftp) {
    if (!get_ftp_server(rd, ftp)) {
        return;
    }
    uint8_t key = get_u8(rd);
    uint8_t size_user = 0, size_pass = 0;
    const BYTE* user = get_ftp_text(rd, &size_user);
    const BYTE* pass = get_ftp_text(rd, &size_pass);
    // Both texts are read before either is used, since after a failure the pointers may be null.
    if (rd->failed) {
        return;
    }
    for (int i = 0; i < size_user; i++) {
        // The subtraction works modulo 256: with key 0x20, 0x61 becomes 0x41 and 0x10 becomes
        // 0xF0.
        ftp->name_user[i] = static_cast<char>(static_cast<uint8_t>(user[i] - key));
    }
    ftp->name_user[size_user] = '\0';
    ftp->size_user = static_cast<char>(size_user);
    for (int i = 0; i < size_pass; i++) {
        ftp->name_pass[i] = static_cast<char>(static_cast<uint8_t>(pass[i] - key));
    }
    ftp->name_pass[size_pass] = '\0';
    ftp->size_pass = static_cast<char>(size_pass);
}

// Code 30: user name and password enciphered with a key that is itself
// enciphered with the cipher's default key.
void section_ftp_cipher(CONFIG_READER* rd, FTP_CONFIG* ftp, uint16_t length) {
    // Remembered so that a body with an unknown flag can be stepped over from its start.
    uint32_t body = rd->pos;
    if (!get_ftp_server(rd, ftp)) {
        return;
    }
    uint8_t flag = get_u8(rd);
    if (rd->failed) {
        return;
    }
    // With another flag the layout behind it is not known. The server is turned off, and the
    // position returns to the start of the body so that the stated length leads to the next
    // section.
    if (flag != 1) {
        ftp->server_enabled = 0;
        rd->pos = body;
        skip_bytes(rd, length);
        return;
    }
    constexpr int key_bytes = 16;
    const BYTE* key_enc = get_span(rd, key_bytes);
    uint8_t size_user = 0, size_pass = 0;
    const BYTE* user = get_ftp_text(rd, &size_user);
    const BYTE* pass = get_ftp_text(rd, &size_pass);
    if (rd->failed) {
        return;
    }
    BYTE key[key_bytes] = {};
    // The order matters: the default key has to be loaded to decipher the section's key, and that
    // key has to replace it before the two texts are deciphered.
    init_cipherkey_def();
    decrypt_data(key, key_enc, key_bytes);
    init_cipherkey(key);
    std::memset(key, 0, sizeof(key));
    // Clears what a longer earlier name or password may have left behind the new one.
    std::memset(ftp->name_user, 0, sizeof(ftp->name_user));
    std::memset(ftp->name_pass, 0, sizeof(ftp->name_pass));
    decrypt_data(reinterpret_cast<BYTE*>(ftp->name_user), user, size_user);
    decrypt_data(reinterpret_cast<BYTE*>(ftp->name_pass), pass, size_pass);
    ftp->name_user[size_user] = '\0';
    ftp->name_pass[size_pass] = '\0';
    ftp->size_user = static_cast<char>(size_user);
    ftp->size_pass = static_cast<char>(size_pass);
}
#endif

#ifdef PLC_IFACE_OLD
void section_sound(CONFIG_READER* rd, SOUND_CONFIG* sound) {
    uint8_t use_sound = get_u8(rd);
    // Zero means that no device and no count follow.
    if (use_sound == 0) {
        sound->sound_cnt = 0;
        return;
    }
    get_device(rd, &sound->sound_device);
    sound->sound_cnt = get_u16(rd);
}
#endif

// One section behind its code byte. Sections read by layout ignore their
// length; the others step over exactly `length` bytes.
void analysis_section(CONFIG_READER* rd, CONFIG_ANALYSIS_WORK* w, uint8_t code) {
    MACHINE_CONFIG* mc = &w->config;
    uint16_t length = get_u16(rd);
    if (rd->failed) {
        return;
    }
    // The set of codes depends on the build. A code that belongs to the other build falls to the
    // default and is skipped by its length, so its presence alone does not get a file refused.
    switch (code) {
    case 0:
        w->rs485_wait_msec = get_u16(rd);
        // The wait is kept twice, in the record and for the global that commit_analysis sets.
        mc->com_config.rs485.wait_msec = w->rs485_wait_msec;
        break;
    case 1: {
        uint8_t param = get_u8(rd);
#ifdef PLC_IFACE_OLD
        // Spreads the file's steps over the brightness range: 0 gives 7, 10 gives 47 and 62 gives
        // 255.
        mc->lcd_config.bright = static_cast<uint8_t>(param * 4 + 7);
#else
        mc->lcd_config.bright = param;
#endif
        w->brightness_set = true;
        w->brightness = mc->lcd_config.bright;
        break;
    }
    case 3:
        mc->sd_config.data_locate = get_u8(rd);
        mc->sd_config.conn_mode = get_u8(rd);
        break;
    case 5:
        // The panel's writer refreshes this section from the Ethernet port.
        skip_bytes(rd, 25);
        break;
    case 6:
        mc->various_config.summer_time = get_u8(rd);
        break;
    case 8:
        section_security(rd, &mc->security_config);
        break;
    case 9:
        section_network(rd, &mc->network_config, length);
        break;
    case 10:
        section_network2(rd, &mc->network_config2, length);
        break;
    case 11:
        section_sd(rd, &mc->sd_config);
        break;
    case 14:
        section_index_dev(rd, &w->index_refdev);
        break;
    case 15:
        mc->font_config.font = get_u8(rd);
        break;
    case 16:
        section_plcfile(rd, &mc->plcfile_config);
        break;
    case 17:
        section_1n(rd, &mc->com_1n_config);
        break;
    case 18:
        // Only the one-byte form is understood. Another length is stepped over whole, which leaves
        // the setting as it was; the splash section does the same with its three bytes.
        if (length == 1) {
            mc->csrs_config.csrs = get_u8(rd);
        } else {
            skip_bytes(rd, length);
        }
        break;
    case 19:
        mc->attribute_momentary_off_config.attribute_momentary_off = get_u8(rd);
        break;
    case 20:
        mc->trans_ban_config.setting = get_u8(rd);
        break;
    case 21:
        mc->halfturn_config.setting = get_u8(rd);
        break;
    case 22:
        section_countdown(rd, &mc->countdown_config);
        break;
    case 26:
        if (length == 3) {
            mc->splash_screen_config.use_splash = get_u8(rd);
            mc->splash_screen_config.vpos = get_u8(rd);
            mc->splash_screen_config.hpos = get_u8(rd);
        } else {
            skip_bytes(rd, length);
        }
        break;
#if PANEL_HAS_ETHERNET
    case 27:
        section_ftp_key(rd, &mc->ftp_config);
        break;
    case 28:
        mc->ether_setting_enable.enabled = get_u16(rd);
        break;
    case 29:
        mc->compressed_mode.compr_mode = get_u8(rd);
        break;
    case 30:
        section_ftp_cipher(rd, &mc->ftp_config, length);
        break;
#else
    case 2:
        mc->lcd_config.contrast = get_u8(rd);
        break;
    case 4:
        section_sound(rd, &mc->sound_config);
        break;
    case 7:
        // Keeps the address of the ten bytes, not a copy.
        w->plc_option = get_span(rd, 10);
        break;
    case 12:
        mc->system_config.language = get_u8(rd);
        break;
    case 13:
        mc->system_config.maker = get_u8(rd);
        break;
    case 25:
        // Setting 1, address 4 and port 2 make the seven bytes of the known form.
        if (length == 7) {
            mc->ether_plc_config.setting = get_u8(rd);
            mc->ether_plc_config.ip_addr = get_u32(rd);
            mc->ether_plc_config.port = get_u16(rd);
        } else {
            skip_bytes(rd, length);
        }
        break;
#endif
    default:
        skip_bytes(rd, length);
        break;
    }
}

void analysis_sections(CONFIG_READER* rd, CONFIG_ANALYSIS_WORK* w) {
    while (!rd->failed) {
        // Tested before the code byte is read, so that a missing end section gets its own message
        // instead of the general one about a file that ends too early.
        if (rd->pos >= rd->end) {
            refuse(rd, "no end section (file ends at %u)", rd->end);
            return;
        }
        uint8_t code = get_u8(rd);
        if (code == SECTION_END) {
            // The two bytes behind the end code carry nothing.
            return;
        }
        // Static because the reader keeps pointing at this text after the loop pass that wrote it.
        // The longest text, "section 254", needs 12 bytes with its terminator.
        static char what[16];
        std::snprintf(what, sizeof(what), "section %u", code);
        rd->what = what;
        analysis_section(rd, w, code);
    }
}

// The driver-side link settings follow the decoded head. com_config keeps
// pointing at the panel's own record; only its bytes are refreshed.
void refresh_com_config(void) {
    if (com_config == nullptr) {
        return;
    }
    // The target is written as three blocks back to back: basic settings, COM port, tool port. Its
    // layout must match that order without gaps. The source is the global record, so this has to
    // run after the new record is in place.
    BYTE* dst = reinterpret_cast<BYTE*>(com_config);
    std::memcpy(dst, &machine_config.basic_config, sizeof(BASIC_INFO));
    dst += sizeof(BASIC_INFO);
    std::memcpy(dst, &machine_config.com_config.com_port, sizeof(PORT_PARAM));
    dst += sizeof(PORT_PARAM);
    std::memcpy(dst, &machine_config.com_config.tool_port, sizeof(PORT_PARAM));
}

void commit_analysis(const CONFIG_ANALYSIS_WORK* w) {
    // A plain struct copy: the name pointers inside still refer to the file's bytes.
    machine_config = w->config;
    mc_index_refdev = w->index_refdev;
    is_version_NG = w->version_ng;
    ZEF_model = w->zef_model;
    rs485_wait_msec = w->rs485_wait_msec;
    plc_option = w->plc_option;
    if (w->brightness_set) {
        write_userset_brightness = w->brightness;
        // Sets one bit and leaves the others, so another request already noted in the flag is not
        // lost.
        write_userset_contrast_brightness_flag |= 0x02;
    }
    refresh_com_config();
}

// Bytes of the file that may be decoded: the smaller of the whole and the
// valid length its header states. 0 when the header itself is not readable
// or states more than is readable.
uint32_t get_config_valid_length(const BYTE* file, uint32_t readable) {
    if (readable < FILE_HEADER_BYTES) {
        return 0;
    }
    // Added in 64 bits, because a stated length near the 32-bit limit would wrap to a small number
    // and pass the test below.
    uint64_t whole = uint64_t(get_be32(file)) + 4;
    // Each stated length counts from behind its own field, hence 4 and 8. With 1000 and 900
    // stated, the results are 1004 and 908, and 908 bytes may be decoded.
    uint64_t valid = uint64_t(get_be32(file + 4)) + 8;
    uint64_t length = std::min(whole, valid);
    // The sum is at least 4, so 0 can only mean refusal. A result shorter than the header is still
    // returned; the first read then fails, as it starts beyond the end.
    return length > readable ? 0 : static_cast<uint32_t>(length);
}

}  // namespace

// Returns 0 when the file was taken over and -1 when it was refused. The file's bytes must stay
// where they are after a success, because the committed record points into them.
int Analysis_mainpart_(const BYTE* file, uint32_t readable) {
    if (file == nullptr) {
        put_message("config refused: no file");
        return -1;
    }
    uint32_t length = get_config_valid_length(file, readable);
    if (length == 0) {
        put_message("config refused: header states over %u bytes", readable);
        return -1;
    }

    CONFIG_READER rd{};
    rd.file = file;
    rd.pos = CONFIG_HEAD_POS;
    rd.end = length;

    CONFIG_ANALYSIS_WORK* w = &analysis_work;
    std::memset(w, 0, sizeof(*w));
    // Fields that neither the head nor a section writes keep their current values this way. The
    // wipe has to come first, as it covers this member too.
    w->config = machine_config;
    for (INDEX_DEV_INFO& row : w->index_refdev.data) {
        // Marks the row as unused. The wipe left 0 there, which is a valid device number.
        row.no = -1;
    }

    analysis_head(&rd, w);
    if (!rd.failed) {
        set_section_defaults(w);
        analysis_sections(&rd, w);
    }
    // One test covers the head and the sections, since a failed reader stays failed.
    if (rd.failed) {
        put_message("config refused: %s", rd.reason);
        return -1;
    }

#if PANEL_HAS_ETHERNET
    // No section sets the Ethernet PLC defaults.
    if (w->config.ether_plc_config.setting == 0) {
        // This build does not decode the section with these settings, so a nonzero setting comes
        // from the current record and is kept.
        w->config.ether_plc_config.setting = 1;
        w->config.ether_plc_config.ip_addr = 0xC0A80114;    // 192.168.1.20
        w->config.ether_plc_config.port = 32769;
    }
#endif
    // Up to here no global has been changed; from here on the decoding can no longer be refused.
    commit_analysis(w);

#if PANEL_HAS_ETHERNET
    // First start after a firmware update: push the FTP settings and start
    // again.
    std::string flag_file = board_path(FIRM_UPDATE_FLG_FILE);
    if (access(flag_file.c_str(), F_OK) == 0) {
        // Removed before the restart, or the next start would find the flag again and restart once
        // more.
        unlink(flag_file.c_str());
        write_machine_config_to_ftp_config(1);
        restart(0);
    }
#endif
    check_splash(machine_config.splash_screen_config.use_splash);
    return 0;
}

int Analysis_mainpart(void) {
    return Analysis_mainpart_(get_machine_config_address(), MACHINE_CONFIG_READ_MAX);
}

const BYTE* get_config_plc_type(void) {
    // Finds the PLC type byte without decoding the file, so it can be used before or without
    // Analysis_mainpart. It is the same byte that analysis_head reads behind the title.
    const BYTE* file = get_machine_config_address();
    if (file == nullptr) {
        return nullptr;
    }
    uint32_t length = get_config_valid_length(file, MACHINE_CONFIG_READ_MAX);
    // The first test makes sure that the title's length byte may be read before the second one
    // uses it. A title of 8 bytes puts the type at 22 + 1 + 8 = 31, which must lie below the valid
    // length.
    if (length <= CONFIG_TITLE_POS || CONFIG_TITLE_POS + 1u + file[CONFIG_TITLE_POS] >= length) {
        return nullptr;
    }
    return file + CONFIG_TITLE_POS + 1 + file[CONFIG_TITLE_POS];
}

// Writer of the machine-configuration file: rewrites a work copy of the
// stored file in place from machine_config, leaving every byte the record
// does not hold as it is, or builds a minimal file when none is stored.
//
// The writer walks the copy with the same layout rules the decoder uses, so
// that each field it writes lands where the decoder reads it. Every step is
// bounded by the work buffer and the stored file's length; a copy that ends
// inside a field refuses the rewrite instead of writing past it.
#include "store/config_load.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "kernel/endian.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_device.h"
#include "store/data_file.h"
#include "store/machine_config.h"

namespace {

// Turns machine_config back into file bytes by moving a cursor over the work copy: the put
// functions overwrite the field at the cursor, the keep functions step over stored bytes.
// MachineconfToFROM_ sets up the cursor, write_head handles the fixed part and write_sections the
// coded sections behind it; the end mark and the header lengths come last. The first error sets a
// flag that stays set and turns later steps into no-ops, so the result is judged once, at the end.
constexpr uint32_t CONFIG_TITLE_POS = 22;
constexpr uint8_t SECTION_END = 255;
// The same number as SECTION_END in another place: as the basic PLC model it says that a model and
// station list follows.
constexpr uint8_t TYPE_PLC_LIST = 255;
// Six {device, data format} rows of a clock setting.
constexpr uint32_t CLOCK_ROWS_BYTES = 6 * (sizeof(PLC_DEVICE) + 1);

// p is an offset from the start of the file. cap bounds the writes and stored the reads; with
// stored at 0, for a new file, any stored_u8 sets failed.
typedef struct _CONFIG_WRITER {
    BYTE* w;
    uint32_t cap;       // bytes of the work buffer
    uint32_t stored;    // bytes of the stored file that may be read, 0 none
    uint32_t p;
    bool failed;
} CONFIG_WRITER;

bool room(CONFIG_WRITER* cw, uint32_t n) {
    if (cw->failed) return false;
    // Comparing n with cap - p cannot wrap, as p + n could for a large n. With cap 100 and p 98, 2
    // bytes fit and 3 fail.
    if (cw->p > cw->cap || n > cw->cap - cw->p) {
        cw->failed = true;
        return false;
    }
    return true;
}

// A byte of the stored copy at p + at; reading past the stored file fails.
uint8_t stored_u8(CONFIG_WRITER* cw, uint32_t at = 0) {
    // The 0 given on failure is also a legal byte value, so a caller that acts on it must test
    // failed or go on only through functions that do.
    if (cw->failed) return 0;
    uint64_t pos = uint64_t(cw->p) + at;
    if (pos >= cw->stored || pos >= cw->cap) {
        cw->failed = true;
        return 0;
    }
    return cw->w[pos];
}

void put8(CONFIG_WRITER* cw, uint32_t v) {
    if (!room(cw, 1)) return;
    cw->w[cw->p++] = BYTE(v);
}

void put16(CONFIG_WRITER* cw, uint32_t v) {
    if (!room(cw, 2)) return;
    put_be16(cw->w + cw->p, uint16_t(v));
    cw->p += 2;
}

void put24(CONFIG_WRITER* cw, uint32_t v) {
    if (!room(cw, 3)) return;
    // Most significant byte first: 0x012345 becomes 01 23 45. Bits above the low 24 are dropped.
    cw->w[cw->p] = BYTE(v >> 16);
    cw->w[cw->p + 1] = BYTE(v >> 8);
    cw->w[cw->p + 2] = BYTE(v);
    cw->p += 3;
}

void put32(CONFIG_WRITER* cw, uint32_t v) {
    if (!room(cw, 4)) return;
    put_be32(cw->w + cw->p, v);
    cw->p += 4;
}

void put_bytes(CONFIG_WRITER* cw, const void* src, uint32_t n) {
    if (!room(cw, n)) return;
    std::memcpy(cw->w + cw->p, src, n);
    cw->p += n;
}

// A device reference in file form.
void to_file_device(const PLC_DEVICE& dev, BYTE* out) {
#ifndef PLC_IFACE_OLD
    out[0] = dev.model_index;
    out[1] = dev.index_no;
    out[2] = dev.plc_index;
    out[3] = dev.dev_type;
    put_be32(out + 4, dev.dev_addr_org);
#else
    // In this mode the unit byte stands ahead of the port byte, but only for devices outside the
    // panel; internal ones keep the port byte first.
    if (is_zb7_mode && !(dev.dev_type & DEVTYPE_INTERNAL)) {
        out[0] = dev.unit_no_org;
        out[1] = dev.port_no_org;
    } else {
        out[0] = dev.port_no_org;
        out[1] = dev.unit_no_org;
    }
    out[2] = dev.dev_type;
    put_be32(out + 3, dev.dev_addr_org);
#endif
}

void put_dev(CONFIG_WRITER* cw, const PLC_DEVICE& dev) {
    // to_file_device fills 8 bytes, or 7 with PLC_IFACE_OLD. PLC_DEVICE must have exactly that
    // size, since its size decides how many bytes go into the file.
    BYTE raw[sizeof(PLC_DEVICE)];
    to_file_device(dev, raw);
    put_bytes(cw, raw, sizeof raw);
}

// Leaves n bytes as they are. In a new file these are the 0xFF bytes rewrite_machine_config filled
// the start of the buffer with.
void keep(CONFIG_WRITER* cw, uint32_t n) {
    if (!room(cw, n)) return;
    cw->p += n;
}

// A name: its length byte and that many bytes.
void keep_name(CONFIG_WRITER* cw) {
    uint32_t n = stored_u8(cw);
    // The length byte does not count itself: a name of 5 bytes moves the cursor by 6.
    keep(cw, n + 1);
}

// The three file bytes of a screen number held in reverse order.
void put_screen_no24(CONFIG_WRITER* cw, const uint8_t screen_no[3]) {
    put8(cw, screen_no[2]);
    put8(cw, screen_no[1]);
    put8(cw, screen_no[0]);
}

// Nine bytes in all; of dst_unit and thr_unit only the low byte goes into the file.
void put_port(CONFIG_WRITER* cw, const PORT_PARAM& port) {
    put8(cw, port.src_unit);
    put8(cw, port.dst_unit & 0xFF);
    put8(cw, port.speed.baudrate);
    put8(cw, port.speed.character);
    put8(cw, port.wait_msec);
    put8(cw, port.on_error.retry_cnt);
    put8(cw, port.on_error.wait_sec);
    put8(cw, port.on_error.disp_errcode);
    put8(cw, port.thr_unit & 0xFF);
}

#if PANEL_HAS_ETHERNET
void write_model_list(CONFIG_WRITER* cw, const MACHINE_CONFIG& mc) {
    for (int i = 0; i < PLC_MODEL_SLOT_MAX; ++i) {
        put8(cw, mc.plc_model_config[i].model);
        // The byte behind each model is not taken from the record; the stored one stays.
        keep(cw, 1);
    }
    const PLC_STATION_CONFIG& st = mc.plc_station_config;
    put16(cw, st.info_cnt);
    for (int i = 0; i < st.info_cnt && i < PLC_STATION_MAX && !cw->failed; ++i) {
        const PLC_STA_INFO& sta = st.plc_sta_info[i];
        put16(cw, sta.info_idx);
        // The stored name decides where the station's next field lies, so the record must hold the
        // stations in the order of the file.
        keep_name(cw);
        put8(cw, sta.model_idx);
        keep(cw, 1);
        put16(cw, sta.dst_unit);
        put8(cw, sta.src_unit);
        put8(cw, sta.method);
        // The method sets the width of the address: 4 bytes for 0 and 1, the whole IPv6 array
        // otherwise. It has to match the stored station, or the fields behind it shift.
        if (sta.method == 0 || sta.method == 1)
            put32(cw, sta.ipaddr.ipv4_addr);
        else
            put_bytes(cw, sta.ipaddr.ipv6_addr, sizeof sta.ipaddr.ipv6_addr);
        put16(cw, sta.port_no);
    }
}

// The panel's Ethernet block. A stored block of an IPv6 method is kept as
// it is: only its error settings are the record's.
void write_ether_block(CONFIG_WRITER* cw, const PORT_PARAM_ETHER& e, bool stored) {
    // A new file has no method byte to read, and asking for one would set failed, so the IPv4 form
    // is chosen directly.
    uint8_t method = stored ? stored_u8(cw) : 0;
    if (method == 1 || method == 2) {
        // Steps over the method byte and the 40 or 59 bytes that belong to it, up to the error
        // settings.
        keep(cw, 1 + (method == 1 ? 40 : 59));
    } else {
        // Any other stored method is written as 0. This form takes 20 bytes: method, DHCP, three
        // addresses, port and 4 bytes kept.
        put8(cw, 0);
        put8(cw, e.ipv4_dhcp);
        put32(cw, e.ipv4_addr);
        put32(cw, e.ipv4_mask);
        put32(cw, e.ipv4_gw);
        put16(cw, e.ipv4_port);
        keep(cw, 4);
    }
    put8(cw, e.on_error.retry_cnt);
    put8(cw, e.on_error.wait_sec);
    put8(cw, e.on_error.disp_errcode);
    keep(cw, 8);
}
#endif

void write_head(CONFIG_WRITER* cw, const MACHINE_CONFIG& mc, bool stored) {
    // The title's length byte is at 22: with an empty title the cursor starts at 23, with one of
    // 10 bytes at 33.
    cw->p = CONFIG_TITLE_POS + 1 + cw->w[CONFIG_TITLE_POS];
    put8(cw, mc.basic_config.plc_model);
    put8(cw, mc.basic_config.hmx_model);
#if PANEL_HAS_ETHERNET
    if (mc.basic_config.plc_model == TYPE_PLC_LIST) write_model_list(cw, mc);
#endif
    put8(cw, mc.basic_config.com_connect.mode);
    keep(cw, 1);
    put8(cw, mc.basic_config.tool_connect.mode);
    keep(cw, 1);
    put_dev(cw, mc.basic_config.basic_com.word_area);
    put_dev(cw, mc.basic_config.basic_com.bit_area);
    put_port(cw, mc.com_config.com_port);
    put_port(cw, mc.com_config.tool_port);
#if PANEL_HAS_ETHERNET
    write_ether_block(cw, mc.com_config.ether_port, stored);
#endif
    put16(cw, mc.startup_screen.screen_no);
    put8(cw, mc.startup_screen.delay_sec);

    // Paging: the stored byte count stays; the groups are the record's.
    if (!stored && room(cw, 2)) {
        // The bytes of a new file are 0xFF here and would read as a paging count, so they are
        // cleared and no group follows.
        cw->w[cw->p] = 0;
        cw->w[cw->p + 1] = 0;
    }
    // A stored count of 0 means the file has no room for groups. None are written then, even if
    // the record has some, because their 5 bytes each would run over the fields behind.
    bool paging = room(cw, 2) && (cw->w[cw->p] != 0 || cw->w[cw->p + 1] != 0);
    keep(cw, 2);
    if (paging) {
        for (int i = 0; i < mc.auto_paging.group_cnt && i < AUTO_PAGING_GROUP_MAX; ++i) {
            put16(cw, mc.auto_paging.group[i].curr_screen);
            put8(cw, mc.auto_paging.group[i].disp_sec);
            put16(cw, mc.auto_paging.group[i].jump_screen);
        }
    }

    put8(cw, mc.various_config.flags);
    if (mc.various_config.flags & 0x08) put_dev(cw, mc.various_config.lang_device);
    put8(cw, uint8_t(mc.various_config.backlight_min));
    put8(cw, 0);

    put8(cw, mc.clock_config.refer.setting);
    // The rows are not written from the record, but their room has to be stepped over. For reading
    // the clock, setting 1 means no rows; for the output below, it is 0.
    if (mc.clock_config.refer.setting != 1) keep(cw, CLOCK_ROWS_BYTES);
    put8(cw, mc.clock_config.output.setting);
    if (mc.clock_config.output.setting != 0) keep(cw, CLOCK_ROWS_BYTES);

    const HOLD_DEVICE& hold = mc.hold_device;
    put8(cw, hold.inn.hold);
    // The low four bits announce a 3-byte register address, the high four a 2-byte relay address:
    // 0x11 is followed by both, 5 bytes, and 0 by neither.
    if (hold.inn.hold & 0x0F) put24(cw, hold.inn.regist.dev_addr_org);
    if (hold.inn.hold & 0xF0) put16(cw, hold.inn.relay.dev_addr_org);
    put8(cw, hold.plc.hold);
    if (hold.plc.hold != 0) {
        put_dev(cw, hold.plc.device);
        put8(cw, hold.plc.words);
    }
    put8(cw, mc.recipe_config.setting);
    if (mc.recipe_config.setting != 0) put_dev(cw, mc.recipe_config.ctrl_dev);

    const ALARM_HISTORY& alarm = mc.alarm_history;
    keep(cw, 4);
    put8(cw, alarm.setting);
    if (alarm.setting & 0x80) put_dev(cw, alarm.ctrl_dev);
    for (int g = 0; g < ALARM_GROUP_MAX && !cw->failed; ++g) {
        // A group that is switched off takes no room in the file, so it is passed without moving
        // the cursor.
        if (!(alarm.setting & (1 << g))) continue;
        const ALARM_GROUP& grp = alarm.group[g];
        keep_name(cw);
        put_dev(cw, grp.watch_device);
        put16(cw, uint16_t(grp.watch_cnt));
        put8(cw, grp.device_level);
        put8(cw, grp.record_info);
        put_dev(cw, grp.rec_device);
        put16(cw, grp.rec_cnt);
    }

    const LINE_HISTORY& line = mc.line_history;
    keep(cw, 4);
    put8(cw, line.setting);
    if (line.setting & 0x80) put_dev(cw, line.ctrl_dev);
    for (int g = 0; g < LINE_GROUP_MAX && !cw->failed; ++g) {
        if (!(line.setting & (1 << g))) continue;
        const LINE_GROUP& grp = line.group[g];
        keep_name(cw);
        keep(cw, 1);
        put8(cw, uint8_t(grp.ch_cnt));
        put_dev(cw, grp.watch_device);
        put8(cw, grp.data_type);
        put8(cw, grp.trigger_joken);
        // The field here has two widths: a device reference when a trigger condition is set, or 2
        // bytes of sampling time when it is 0.
        if (grp.trigger_joken != 0)
            put_dev(cw, grp.trigger.device);
        else
            put16(cw, uint16_t(grp.trigger.sampling_sec));
        put_dev(cw, grp.rec_device);
        put16(cw, grp.rec_cnt);
    }
}

void write_security(CONFIG_WRITER* cw, const SECURITY_CONFIG& sec) {
    // The stored switches, not the record, decide which fields follow. They are stepped over
    // unchanged, so a rewrite cannot alter the layout of this section.
    uint8_t use = stored_u8(cw);
    keep(cw, 1);
    if (use == 0) return;
    uint8_t level = stored_u8(cw);
    keep(cw, 1);
    if (level != 0) put_dev(cw, sec.level_dev);
    // Two values share the byte: denied_action 2 and login_num 3 give 0x23. Only the low four bits
    // of login_num are kept.
    put8(cw, (sec.denied_action << 4) + (sec.login_num & 0x0F));
    uint8_t logout = stored_u8(cw);
    keep(cw, 1);
    if (logout != 0) put_screen_no24(cw, sec.screen_no);
    put8(cw, sec.logout_min);
    put8(cw, sec.login_cancel_min);
    put8(cw, sec.change_cancel_min);
}

// The multi-panel link record as the file carries it: a byte image whose
// device addresses are big-endian.
void write_network(CONFIG_WRITER* cw, const NETWORK_CONFIG& net, uint16_t length) {
    uint32_t start = cw->p;
#ifndef PLC_IFACE_OLD
    bool image = (net.link_type & 0x01) != 0;
#else
    bool image = net.link_type != 0;
#endif
    if (length == 0) return;
    if (!image) {
        // Only the link type was taken from the file; the rest stays.
        put8(cw, net.link_type);
        // Back to the start and over the full stated length, so the cursor meets the next section
        // however little was written.
        cw->p = start;
        keep(cw, length);
        return;
    }
    // The device references are converted in a copy, because doing it in place would spoil the
    // live record.
    NETWORK_CONFIG copy = net;
    BYTE* raw = reinterpret_cast<BYTE*>(&copy);
    auto to_file = [&](size_t offset) {
        BYTE dev[sizeof(PLC_DEVICE)];
        PLC_DEVICE d;
        std::memcpy(&d, raw + offset, sizeof d);
        to_file_device(d, dev);
        std::memcpy(raw + offset, dev, sizeof dev);
    };
    to_file(offsetof(NETWORK_CONFIG, link_ctrl) + offsetof(LINK_CTRL, device));
    to_file(offsetof(NETWORK_CONFIG, cycle_time) + offsetof(CYCLE_TIME, device));
    // A section shorter than the record takes only the record's first bytes, and a longer one
    // keeps its stored tail.
    uint32_t n = length < sizeof copy ? length : uint32_t(sizeof copy);
    put_bytes(cw, raw, n);
    cw->p = start;
    keep(cw, length);
}

void write_sd(CONFIG_WRITER* cw, const SD_CONFIG& sd) {
    put8(cw, sd.alarm_space.is_use);
    if (sd.alarm_space.is_use != 0) {
        put16(cw, sd.alarm_space.size);
        put_dev(cw, sd.alarm_space.dev);
    }
    put8(cw, sd.show_access);
    // The order writing, stop, error is that of the file. An entry not in use is a single byte
    // without a device.
    for (const SD_ALARM* f : {&sd.writing, &sd.stop, &sd.error}) {
        put8(cw, f->is_use);
        if (f->is_use != 0) put_dev(cw, f->dev);
    }
}

void write_index_dev(CONFIG_WRITER* cw) {
    keep(cw, 2);    // size
    // The count stands ahead of the rows but is known only after them, so its place is remembered
    // and a 0 holds it.
    uint32_t count_at = cw->p;
    put8(cw, 0);
    unsigned rows = 0;
    for (int i = 0; i < INDEX_DEV_MAX && !cw->failed; ++i) {
        const INDEX_DEV_INFO& row = mc_index_refdev.data[i];
        // 255 marks an unused row, which gets no bytes in the file.
        if (uint8_t(row.no) == 255) continue;
        put8(cw, uint8_t(row.no));
        put_dev(cw, row.device);
        // The file tells only two formats apart: 4 becomes 1, everything else 0.
        put8(cw, row.format == 4 ? 1 : 0);
        ++rows;
    }
    // The count is the number of rows written (a stored count with repeated
    // row numbers would name rows that are no longer there).
    if (!cw->failed) cw->w[count_at] = BYTE(rows);
}

void write_plcfile(CONFIG_WRITER* cw, const PLCFILE_CONFIG& pf) {
    put8(cw, pf.setting);
    if (pf.setting == 0) return;
    put_dev(cw, pf.ctrl_dev);
    put8(cw, pf.select_timeout);
    put8(cw, pf.input_timeout);
    put8(cw, pf.save_scr_setting);
    if (pf.save_scr_setting != 0) put_screen_no24(cw, pf.save_screen_no);
    put8(cw, pf.trans_scr_setting);
    if (pf.trans_scr_setting != 0) put_screen_no24(cw, pf.trans_screen_no);
}

// One section; p stands behind its code and length.
void write_section(CONFIG_WRITER* cw, const MACHINE_CONFIG& mc, uint8_t code, uint16_t length) {
    // A case must leave p just behind the section, because write_sections reads the next code
    // there. Cases with fixed fields get there by the widths of their fields, the others by
    // length.
    uint32_t body = cw->p;
    switch (code) {
    case 0:
        put16(cw, mc.com_config.rs485.wait_msec);
        break;
    case 1:
#ifdef PLC_IFACE_OLD
        // Brings the brightness down to the file's coarser scale with whole-number division: 7
        // gives 0, 11 gives 1 and 63 gives 14.
        put8(cw, mc.lcd_config.bright < 8 ? 0 : (mc.lcd_config.bright - 7) / 4);
#else
        put8(cw, mc.lcd_config.bright);
#endif
        break;
    case 3:
        put8(cw, mc.sd_config.data_locate);
        put8(cw, mc.sd_config.conn_mode);
        break;
    case 5:
#if PANEL_HAS_ETHERNET
        put8(cw, mc.com_config.ether_port.setting);
        put8(cw, mc.com_config.ether_port.ipv4_dhcp);
        put32(cw, mc.com_config.ether_port.ipv4_addr);
        put32(cw, mc.com_config.ether_port.ipv4_mask);
        put32(cw, mc.com_config.ether_port.ipv4_gw);
        put16(cw, mc.com_config.ether_port.ipv4_port);
        // Nine stored bytes stay untouched; the build without Ethernet has its DNS switch and two
        // DNS addresses in this place, 1 + 4 + 4 bytes.
        keep(cw, 9);
#else
        put8(cw, mc.net_config.setting);
        put8(cw, mc.net_config.dhcp_use);
        put32(cw, mc.net_config.ip_addr);
        put32(cw, mc.net_config.sub_mask);
        put32(cw, mc.net_config.def_gw);
        put16(cw, mc.net_config.port_no);
        put8(cw, mc.net_config.dns_use);
        put32(cw, mc.net_config.dns_prim);
        put32(cw, mc.net_config.dns_2nd);
#endif
        break;
    case 6:
        put8(cw, mc.various_config.summer_time);
        break;
    case 8:
        write_security(cw, mc.security_config);
        break;
    case 9:
        write_network(cw, mc.network_config, length);
        break;
    case 11:
        write_sd(cw, mc.sd_config);
        break;
    case 14:
        write_index_dev(cw);
        break;
    case 15:
        put8(cw, mc.font_config.font);
        break;
    case 16:
        write_plcfile(cw, mc.plcfile_config);
        break;
    case 17:
        // Each field is present only if the one before it calls for it, so the section takes 1, 3
        // or 4 bytes.
        put8(cw, mc.com_1n_config.is_ignore_error_unit ? 1 : 0);
        if (mc.com_1n_config.is_ignore_error_unit) {
            put16(cw, mc.com_1n_config.interval_retry);
            if (mc.com_1n_config.interval_retry != 0) put8(cw, mc.com_1n_config.timeout);
        }
        break;
    case 18:
        // Only the one-byte form is written. A section of another length is kept whole, as with
        // codes 25 and 26 below.
        if (length == 1)
            put8(cw, mc.csrs_config.csrs);
        else
            keep(cw, length);
        break;
    case 19:
        put8(cw, mc.attribute_momentary_off_config.attribute_momentary_off);
        break;
    case 20:
        put8(cw, mc.trans_ban_config.setting);
        break;
    case 21:
        put8(cw, mc.halfturn_config.setting);
        break;
    case 22:
        put8(cw, mc.countdown_config.setting);
        if (mc.countdown_config.setting != 0) {
            put_dev(cw, mc.countdown_config.ctrl_dev);
            put_dev(cw, mc.countdown_config.start_out_dev);
        }
        break;
    case 26:
        if (length == 3) {
            put8(cw, mc.splash_screen_config.use_splash);
            put8(cw, mc.splash_screen_config.vpos);
            put8(cw, mc.splash_screen_config.hpos);
        } else {
            keep(cw, length);
        }
        break;
#if PANEL_HAS_ETHERNET
    case 28:
        put16(cw, mc.ether_setting_enable.enabled);
        break;
    case 29:
        put8(cw, mc.compressed_mode.compr_mode);
        break;
#else
    case 2:
        put8(cw, mc.lcd_config.contrast);
        break;
    case 4: {
        // The stored switch tells whether device and count are in the file; the record's sound_cnt
        // does not decide it.
        uint8_t use = stored_u8(cw);
        keep(cw, 1);
        if (use != 0) {
            put_dev(cw, mc.sound_config.sound_device);
            put16(cw, mc.sound_config.sound_cnt);
        }
        break;
    }
    case 12:
        put8(cw, mc.system_config.language);
        break;
    case 13:
        put8(cw, mc.system_config.maker);
        break;
    case 25:
        if (length == 7) {
            put8(cw, mc.ether_plc_config.setting);
            put32(cw, mc.ether_plc_config.ip_addr);
            put16(cw, mc.ether_plc_config.port);
        } else {
            keep(cw, length);
        }
        break;
#endif
    default:
        cw->p = body;
        keep(cw, length);
        break;
    }
}

void write_sections(CONFIG_WRITER* cw, const MACHINE_CONFIG& mc) {
#ifdef PLC_IFACE_OLD
    // Starting at -1 lets a first section with code 0 count as ascending.
    int last_code = -1;
    bool in_order = true;
#endif
    while (!cw->failed) {
        uint8_t code = stored_u8(cw);
        // The end mark is not stepped over, because the caller writes a new one at this place. A
        // copy without an end mark runs into the bound of stored_u8, which sets failed and ends
        // the loop.
        if (cw->failed || code == SECTION_END) return;
        // The length follows the code, high byte first: 01 02 means 258 bytes. It does not include
        // these three bytes.
        uint16_t length = uint16_t((stored_u8(cw, 1) << 8) | stored_u8(cw, 2));
        keep(cw, 3);
#ifdef PLC_IFACE_OLD
        // Sections are rewritten in ascending code order only; from the
        // first code out of order on, the file is copied as it stands.
        if (in_order && code <= last_code) in_order = false;
        last_code = code;
        if (!in_order) {
            keep(cw, length);
            continue;
        }
#endif
        write_section(cw, mc, code, length);
    }
}

}  // namespace

int MachineconfToFROM_(BYTE* work, uint32_t capacity, uint32_t* length) {
    const bool stored = is_exist_machine_config();
    CONFIG_WRITER cw{};
    cw.w = work;
    cw.cap = capacity;
    // The title's length byte at 22 is read without a call of room, so at least 23 bytes must
    // exist.
    if (capacity < CONFIG_TITLE_POS + 1) return -1;
    if (stored) {
        uint64_t whole = uint64_t(get_be32(work)) + 4;
        // Reading is bounded by the length the file states, or by the buffer if that is smaller.
        cw.stored = whole > capacity ? capacity : uint32_t(whole);
    } else {
        // Fixed header of a new file with an empty title; the two length words ahead of it are
        // filled in at the end.
        work[8] = LOCATION_USER;
        work[9] = 4;
        put_be32(work + 10, 0);
        std::memset(work + 14, 0xFF, 6);
        put_be16(work + 20, 0x0309);
        work[CONFIG_TITLE_POS] = 0;
    }
    const MACHINE_CONFIG& mc = machine_config;
    write_head(&cw, mc, stored);
    if (stored) {
        write_sections(&cw, mc);
    } else {
        // A new file gets one section only: code 3, length 2, with the same two bytes as case 3 of
        // write_section.
        put8(&cw, 3);
        put16(&cw, 2);
        put8(&cw, mc.sd_config.data_locate);
        put8(&cw, mc.sd_config.conn_mode);
    }
    // The end mark has the shape of a section head, a code and two length bytes, each 0xFF.
    put8(&cw, SECTION_END);
    put16(&cw, 0xFFFF);
    // Tested before the header is touched, so after -1 the caller's length is unchanged.
    if (cw.failed) return -1;
    // The words leave out the first 4 and the first 8 bytes: a file of 133 bytes gets 129 and 125.
    put_be32(work, cw.p - 4);
    put_be32(work + 4, cw.p - 8);
    *length = cw.p;
    return 0;
}

// For callers whose buffer has CONFIG_WORK_SIZE bytes; a smaller one needs the form with a
// capacity.
int MachineconfToFROM(BYTE* work, uint32_t* length) {
    return MachineconfToFROM_(work, CONFIG_WORK_SIZE, length);
}

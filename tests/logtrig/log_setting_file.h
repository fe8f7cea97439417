// Data-logging setting files (file code 0x30) written byte by byte in
// their own format, for the tests of the decoder and of the trigger
// watchers: big-endian, device references in the screen-data form of the
// model (kOldForm: 7 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"

namespace logcfgtest {

// RELAY marks the bit devices (trigger and save bits) and REG the word devices (records, control,
// notice) in every block below.
constexpr uint8_t RELAY = 0x82, REG = 0xA6;
inline FileDev file_dev(uint8_t type, uint32_t n) { return FileDev{0, 0, 0, type, n}; }

// The defaults describe one valid record, so a test sets only the fields it is about.
struct DevRec {
    uint8_t code = 0x01;
    uint32_t reg = 100;
    uint8_t run = 0;
    uint8_t accum = 0;
    uint8_t beams = 5;
    uint8_t scaling = 0;  // written when the code and accumulation carry it
    uint8_t decimal = 0;
    std::string chars = "D,";
    std::string name = "V";
    std::string unit;
};
struct Area {
    uint8_t area = 0;
    uint8_t trig = 0;
    // Copied as it stands after the trigger kind. Only kind 0 gets a default block when this is
    // empty; any other kind needs one here, or the fields that follow move up into its place.
    std::vector<uint8_t> trig_block;
    uint32_t total = 100;
    uint8_t format = 0x01;
    bool save = false;
    uint8_t setting = 0;
    // Goes into the file only when saving is on and `setting` has bit 0x10.
    uint32_t save_bit = 0;
    std::string file_name = "LOG";
    uint8_t full_action = 0;
    uint8_t save_kind = 1;  // the saving block's first byte when `save`
    // Must hold at least one record: the file carries the count less one, so an empty list would
    // wrap below zero.
    std::vector<DevRec> devs = {DevRec{}};
};

// Tells whether a code can have a scaling byte at all; setting_file also asks for accumulation 0
// before it writes one.
inline bool scaling_code(uint8_t c) {
    return c == 0x01 || c == 0x11 || c == 0x81 || c == 0x91 || c == 0x02 || c == 0x12 || c == 0x03 || c == 0x30 ||
           c == 0x34;
}

// A record of `code` at register `reg` covering run + 1 devices.
inline DevRec rec(uint8_t code, uint32_t reg, uint8_t run = 0, uint8_t accum = 0, uint8_t beams = 5, uint8_t decimal = 0) {
    DevRec d;
    d.code = code;
    d.reg = reg;
    d.run = run;
    d.accum = accum;
    d.beams = beams;
    d.decimal = decimal;
    return d;
}

// The commit count is the last word here and in the time and device blocks, so one argument
// decides after how many records or samplings a commit falls due.
inline std::vector<uint8_t> interval_block(uint16_t commit_rec, uint8_t plc_read = 0) {
    ConfigFile f;
    f.u8(0).u16(10).u8(plc_read).u8(0).u16(1000).u16(commit_rec);
    return f.bytes;
}
inline std::vector<uint8_t> time_block(uint16_t commit_rec) {
    ConfigFile f;
    f.raw({8, 0, 0, 0, 30, 0}).u16(20).u8(0).u8(0).u16(1000).u16(commit_rec);
    return f.bytes;
}
// Condition "relay bit on" (compare kind 0), complete device, commit.
inline std::vector<uint8_t> device_block(uint32_t bit, uint16_t commit_cnt) {
    ConfigFile f;
    f.u8(0x00).dev(file_dev(RELAY, bit)).dev(file_dev(REG, 500)).u8(0).u16(commit_cnt);
    return f.bytes;
}
// The condition byte comes first, then the relay bit it is applied to. The sampling figures after
// them are fixed, as tests vary only when the trigger fires.
inline std::vector<uint8_t> high_block(uint8_t cond, uint32_t bit) {
    ConfigFile f;
    f.u8(cond).dev(file_dev(RELAY, bit)).u8(3).u16(100).u16(50).u8(2);
    return f.bytes;
}
inline std::vector<uint8_t> recorder_block(uint8_t cond, uint32_t bit) {
    ConfigFile f;
    f.u8(cond).dev(file_dev(RELAY, bit)).u8(0).u16(1).u16(300).u16(100).u8(0);
    return f.bytes;
}

// Fields are appended strictly in file order with no padding, so a field left out or added moves
// all that follow. Optional parts must be written under exactly the condition their flag byte
// announces.
inline std::vector<uint8_t> setting_file(const std::vector<Area>& areas, bool ctrl = false, uint32_t ctrl_reg = 0) {
    ConfigFile f;
    // The first 14 zero bytes hold the place of the header; its lengths and code are filled in at
    // the end, when the size is known.
    f.fill(14, 0).fill(6, 0).u8(0).u8(0).u8(3).raw({'L', 'O', 'G'});
    f.u8(ctrl ? 1 : 0);
    if (ctrl) f.dev(file_dev(REG, ctrl_reg));
    f.u8(unsigned(areas.size()));
    for (const Area& a : areas) {
        // An interval area without a block of its own commits every 10 records.
        const std::vector<uint8_t> block = a.trig == 0 && a.trig_block.empty() ? interval_block(10) : a.trig_block;
        f.u8(a.area).u32(0).u8(2).raw({'A', 'R'}).u8(a.trig).raw(block);
        f.u8(0).u32(a.total).u8(1).u8(0).u8(a.format).u8(a.full_action);
        // A save kind of 0 means no saving block, even with `save` set, so both are folded into
        // one flag that governs the byte and the block alike.
        const bool save = a.save && a.save_kind != 0;
        f.u8(save ? a.save_kind : 0);
        if (save) {
            f.u8(unsigned(a.file_name.size()));
            f.bytes.insert(f.bytes.end(), a.file_name.begin(), a.file_name.end());
            f.u8(a.setting);
            if (a.setting & 0x10) f.dev(file_dev(RELAY, a.save_bit));
            f.u8(2).u8(0);
        }
        // One record is written as 0, two as 1.
        f.u8(unsigned(a.devs.size() - 1));
        for (const DevRec& d : a.devs) {
            f.name(d.name);
            if (d.unit.empty()) f.no_name();
            else f.name(d.unit);
            f.u8(d.accum).u8(d.code);
            // The scaling byte is present even when it is 0; only a nonzero one brings four values
            // with it. Code 0x01 then adds 8 bytes, code 0x12 adds 16.
            if (scaling_code(d.code) && d.accum == 0) {
                f.u8(d.scaling);
                if (d.scaling != 0) {
                    const bool wide = d.code == 0x81 || d.code == 0x91 || d.code == 0x12;
                    for (uint32_t v : {1000u, 10u, 500u, 5u}) wide ? (void)f.u32(v) : (void)f.u16(v);
                }
            }
            // Depends on the code alone, so it is written with or without scaling.
            if (d.code == 0x11 || d.code == 0x91) f.u8(1);  // data_minus
            f.u8(0).u8(d.beams).dev(file_dev(REG, d.reg)).u8(d.decimal).u8(0).u8(d.run).u16(unsigned(d.chars.size()));
            f.bytes.insert(f.bytes.end(), d.chars.begin(), d.chars.end());
        }
    }
    std::vector<uint8_t> b = f.bytes;
    const auto n = uint32_t(b.size());
    // Each length counts the bytes after its own field: a 300-byte file gets 296 at offset 0 (00
    // 00 01 28) and 292 at offset 4 (00 00 01 24).
    const uint32_t lens[2] = {n - 4, n - 8};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) b[size_t(4 * k + i)] = uint8_t(lens[k] >> (24 - 8 * i));
    b[8] = 2;
    b[9] = 0x30;
    return b;
}

}  // namespace logcfgtest

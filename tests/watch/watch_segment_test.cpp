// The watch segment built from the configuration: which entries, in which
// order, byte for byte. The expected bytes are put together here from the
// entry layouts; the compiler's own entries come from the stand-in
// builders of fakes.cpp (their head and length, zero payload).
#include <cstring>
#include <string>
#include <vector>

#include "store/watch_segment.h"
#include "watch/watch_fixture.h"

namespace {

typedef std::vector<uint8_t> Bytes;

#ifndef PLC_IFACE_OLD
// Each length includes the 6-byte head. With the 8-byte device, WORD_LEN is 6 + 8 + 1 + 11 = 26
// and LTRIG_LEN is 6 + 1 + 8 + 2 + 4 + 1 = 22.
constexpr int WORD_LEN = 26, LANG_LEN = 24, ACTRL_LEN = 25, AREF_LEN = 29, LCTRL_LEN = 25, LTRIG_LEN = 22;
#else
// The 7-byte device makes each entry one byte shorter, except AREF_LEN, which loses two because
// that entry holds two devices.
constexpr int WORD_LEN = 25, LANG_LEN = 23, ACTRL_LEN = 24, AREF_LEN = 27, LCTRL_LEN = 24, LTRIG_LEN = 21;
#endif
constexpr int BACKLIGHT_LEN = 7;

// Values are cut to their low byte, so wider ones must go through add_le16 or add_le32.
void add(Bytes& b, std::initializer_list<int> v) {
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
}
void add(Bytes& b, const Bytes& v) { b.insert(b.end(), v.begin(), v.end()); }
void add_le16(Bytes& b, uint32_t v) { add(b, {int(v & 0xFF), int((v >> 8) & 0xFF)}); }
void add_le32(Bytes& b, uint32_t v) { add(b, {int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
void add_zeros(Bytes& b, int n) { b.insert(b.end(), n, 0); }
// Writes the 6 bytes of a head: the length, which counts the head itself, the two attribute bytes
// and the function code, the 16-bit values low byte first.
void add_head(Bytes& b, int len, int attr, int ext, int func) {
    add_le16(b, len);
    add(b, {attr, ext});
    add_le16(b, func);
}

// The link to the entry at `pos` bytes from the start of the scan table's
// area: the offset on a 64-bit host, the address on the 32-bit target.
uint32_t link_to(size_t pos) {
    // The area's address is looked up on each call, as it is known only once init_mmap has run.
    if (sizeof(void*) == 4) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(get_mmap_address(MMAP_ID_SCAN_TABLE)) + pos);
    return static_cast<uint32_t>(pos);
}

// Serves both the word area (0x2B) and the bit area (0x2C), whose entries differ only in function
// code and device. The 6 behind the device is the number of bytes referred to.
Bytes word_entry(int func, const PLC_DEVICE& d) {
    Bytes b;
    add_head(b, WORD_LEN, 0x88, 0, func);
    add(b, dev_bytes(d));
    add(b, {6});
    add_zeros(b, 11);
    return b;
}
// The language entry (4 bytes) and the countdown entry (2 bytes) share this layout and length,
// hence LANG_LEN for both.
Bytes small_entry(int func, const PLC_DEVICE& d, int bytes) {
    Bytes b;
    add_head(b, LANG_LEN, 0x88, 0, func);
    add(b, dev_bytes(d));
    add(b, {bytes});
    add_zeros(b, 9);
    return b;
}
// Has to agree with fake_builder: the same head, then zeros up to len.
Bytes fake_entry(int len, int attr, int ext, int func) {
    Bytes b;
    add_head(b, len, attr, ext, func);
    add_zeros(b, len - 6);
    return b;
}
// pos is where this entry itself starts. Its link leads to pos + ACTRL_LEN, the first byte behind
// it, so callers pass the size of the expected bytes before this entry is added.
Bytes alarm_ctrl(int group, const PLC_DEVICE& ctrl, size_t pos) {
    Bytes b;
    add_head(b, ACTRL_LEN, 0x88, 0, 0x1C);
    add(b, {group});
    add(b, dev_bytes(ctrl));
    add(b, {4});
    add_zeros(b, 4);
    add_le32(b, link_to(pos + ACTRL_LEN));
    add(b, {0});
    return b;
}
// Has no link, and so needs no position; the fields come from the group's configuration.
Bytes alarm_ref(int group, const ALARM_GROUP& g) {
    Bytes b;
    add_head(b, AREF_LEN, 0x88, 0, 0x1D);
    add(b, {group});
    add(b, dev_bytes(g.watch_device));
    add_le16(b, static_cast<uint16_t>(g.watch_cnt));
    add(b, {g.device_level, g.record_info});
    add(b, dev_bytes(g.rec_device));
    add_le16(b, g.rec_cnt);
    return b;
}
Bytes line_ctrl(int group, const PLC_DEVICE& ctrl, size_t pos) {
    Bytes b;
    add_head(b, LCTRL_LEN, 0x88, 0, 0x1E);
    add(b, {group});
    add(b, dev_bytes(ctrl));
    add(b, {4});
    add_zeros(b, 4);
    add_le32(b, link_to(pos + LCTRL_LEN));
    add(b, {0});
    return b;
}
// The link again points just behind the entry, which is the next entry or, for the last one, the
// end mark.
Bytes line_trig(int group, const PLC_DEVICE& trig, int joken, size_t pos) {
    Bytes b;
    add_head(b, LTRIG_LEN, 0x88, 0, 0x1F);
    add(b, {group});
    add(b, dev_bytes(trig));
    add(b, {0, joken});
    add_le32(b, link_to(pos + LTRIG_LEN));
    add(b, {0});
    return b;
}

class WatchSegment : public WatchTest {
protected:
    void SetUp() override {
        // Must come first, as the base set-up clears machine_config and would wipe the values
        // below.
        WatchTest::SetUp();
        // The defaults of a panel without a configuration file.
        machine_config.basic_config.basic_com.word_area = make_dev(0, 0, 0, 0x26, 0x00012345);
        machine_config.basic_config.basic_com.bit_area = make_dev(0, 0, 0, 0x22, 0x00000100);
        machine_config.clock_config.refer.setting = 1;
        machine_config.various_config.flags = 1;
    }
    // The segment as built, from the scan table's top to the end mark.
    Bytes segment() const {
        EXPECT_NE(wf.eot, nullptr);
        // EXPECT_NE does not stop the test, so this return keeps a null end from being used as an
        // iterator.
        if (wf.eot == nullptr) return {};
        // wf.eot points at the end mark, so the mark is not part of the bytes returned.
        return Bytes(scan_top(), wf.eot);
    }
    const PLC_DEVICE& word_dev() const { return machine_config.basic_config.basic_com.word_area; }
    const PLC_DEVICE& bit_dev() const { return machine_config.basic_config.basic_com.bit_area; }
};

TEST_F(WatchSegment, DefaultConfigurationHoldsWordBitAndBacklightEntries) {
    // The result is null here and also when no table exists, as the last test shows, so the bytes
    // and the trace are what prove the build.
    EXPECT_EQ(MachineconfToScantable(), nullptr);
    Bytes want = word_entry(0x2B, word_dev());
    add(want, word_entry(0x2C, bit_dev()));
    add(want, fake_entry(BACKLIGHT_LEN, 0xA0, 0, 0x7B));
    EXPECT_EQ(segment(), want);
    EXPECT_EQ(wf.trace, std::vector<std::string>{"backlight"});
    // The write position stays on the end mark, so whatever is appended next takes its place.
    EXPECT_EQ(NexttableAddress, wf.eot);
    // The end mark follows the last entry.
    EXPECT_EQ(wf.eot[0], 0xFF);
    EXPECT_EQ(wf.eot[1], 0xFF);
}

TEST_F(WatchSegment, WordEntryHasTheStoredLayout) {
    // 0x1A 0x00, 0x88, 0x00, 0x2B 0x00, the device (address least
    // significant byte first), 0x06, then zeros.
    // A work memory too small for the image: nothing is appended.
    assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
    // One byte less than the entry needs, the tightest limit that must still fail.
    set_memory_max_length(&Analysis_data_work, WORD_LEN - 1);
    EXPECT_EQ(Make_Scantable_Mainset_Word_Refdevice(), -1);
    // A failed build must leave the write position alone, or a gap would remain in the table.
    EXPECT_EQ(NexttableAddress, scan_top());
    restart_memory(&Analysis_data_work);
    set_memory_max_length(&Analysis_data_work, 64);
    // Called directly, so the scan table holds just this one entry.
    EXPECT_EQ(Make_Scantable_Mainset_Word_Refdevice(), 0);
    ASSERT_EQ(NexttableAddress, scan_top() + WORD_LEN);
    const uchar* e = scan_top();
#ifndef PLC_IFACE_OLD
    // Spelled out in full rather than built with word_entry, so that a mistake in the helpers
    // can't hide one in the entry.
    const Bytes want = {0x1A, 0x00, 0x88, 0x00, 0x2B, 0x00, 0x00, 0x00, 0x00, 0x26, 0x45, 0x23, 0x01,
                        0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
#else
    const Bytes want = {0x19, 0x00, 0x88, 0x00, 0x2B, 0x00, 0x00, 0x00, 0x26, 0x45, 0x23, 0x01,
                        0x00, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
#endif
    EXPECT_EQ(Bytes(e, e + WORD_LEN), want);
    restart_memory(&Analysis_data_work);
    // The work memory is global and was pointed into the mapped area, which TearDown gives up;
    // clearing it keeps the next test from using it.
    Analysis_data_work = MEM_MNG{};
}

TEST_F(WatchSegment, EveryEntryInItsOrder) {
    MACHINE_CONFIG& mc = machine_config;
    // The default flag 1 plus bit 3; with it the language entry is expected, which the default
    // configuration lacks.
    mc.various_config.flags = 0x09;
    mc.various_config.lang_device = make_dev(1, 0, 3, 0x26, 500);
    mc.countdown_config.setting = 1;
    mc.countdown_config.ctrl_dev = make_dev(0, 0, 0, 0x26, 0x1234);
    // Setting 2 yields the clock_refer entry, while setting 1, the panel's own clock, yields none.
    mc.clock_config.refer.setting = 2;
    mc.clock_config.output.setting = 1;
    mc.recipe_config.setting = 1;
    // Three sounds still give a single sound_dev and sound_exec pair.
    mc.sound_config.sound_cnt = 3;
    mc.sd_config.stop.is_use = 1;
    mc.plcfile_config.setting = 1;
    // 0x83 is 1000 0011: groups 0 and 1, with bit 7 for the control device.
    mc.alarm_history.setting = 0x83;
    mc.alarm_history.ctrl_dev = make_dev(0, 0, 0, 0x26, 700);
    for (int g = 0; g < 2; ++g) {
        // The values differ by group, so entries with swapped groups would not match.
        ALARM_GROUP& a = mc.alarm_history.group[g];
        a.watch_device = make_dev(0, 0, 1, 0x02, 0x100 + g);
        a.watch_cnt = static_cast<int16_t>(0x0120 + g);
        a.device_level = static_cast<uint8_t>(1 + g);
        a.record_info = static_cast<uint8_t>(0x10 + g);
        a.rec_device = make_dev(0, 0, 0, 0xAA, 0x00030000u + g);
        a.rec_cnt = static_cast<uint16_t>(1000 + g);
    }
    mc.line_history.setting = 0x85;  // groups 0 and 2, control device
    mc.line_history.ctrl_dev = make_dev(0, 0, 0, 0x26, 800);
    mc.line_history.group[0].trigger_joken = 2;
    mc.line_history.group[0].trigger.device = make_dev(0, 0, 0, 0x02, 0x55);
    // With condition 0 this group gets a control entry but no trigger entry.
    mc.line_history.group[2].trigger_joken = 0;

    EXPECT_EQ(MachineconfToScantable(), nullptr);
    EXPECT_EQ(wf.trace, (std::vector<std::string>{"backlight", "clock_refer", "recipe", "sound_dev", "sound_exec",
                                                  "clock_output", "sd_stop", "plcfile"}));
    Bytes want = word_entry(0x2B, word_dev());
    add(want, word_entry(0x2C, bit_dev()));
    add(want, fake_entry(BACKLIGHT_LEN, 0xA0, 0, 0x7B));
    add(want, small_entry(0x2E, mc.various_config.lang_device, 4));
    add(want, small_entry(0x35, mc.countdown_config.ctrl_dev, 2));
    add(want, fake_entry(20, 0x88, 0, 0x0F));
    add(want, fake_entry(28, 0x88, 0, 0x1B));
    add(want, fake_entry(22, 0x88, 0, 0x2F));
    add(want, fake_entry(11, 0x01, 0, 0xA4));
    add(want, fake_entry(20, 0x90, 0x80, 0x81));
    add(want, fake_entry(15, 0x88, 0, 0x34));
    add(want, fake_entry(28, 0x88, 0, 0x25));
    for (int g = 0; g < 2; ++g) {
        // want.size() is evaluated before add grows want, so it is the offset of the new entry. In
        // the 8-byte form the first one starts at 251 and links to 276.
        add(want, alarm_ctrl(g, mc.alarm_history.ctrl_dev, want.size()));
        add(want, alarm_ref(g, mc.alarm_history.group[g]));
    }
    add(want, line_ctrl(0, mc.line_history.ctrl_dev, want.size()));
    add(want, line_trig(0, mc.line_history.group[0].trigger.device, 2, want.size()));
    // The last entry: in the 8-byte form it starts at 406 and links to 431, where the end mark
    // lies.
    add(want, line_ctrl(2, mc.line_history.ctrl_dev, want.size()));
    EXPECT_EQ(segment(), want);
    // The scratch records are released.
    EXPECT_EQ(get_hold_memory_length(&Analysis_data_work), 0u);
}

TEST_F(WatchSegment, HistoriesWithoutControlDeviceHaveNoControlEntries) {
    MACHINE_CONFIG& mc = machine_config;
    mc.clock_config.refer.setting = 1;   // own clock: no clock entry
    mc.clock_config.output.setting = 0;  // no output entry
    // Bit 7 is clear, so the group's reference entry stands without a control entry before it.
    mc.alarm_history.setting = 0x02;     // group 1 only
    mc.alarm_history.group[1].watch_device = make_dev(0, 0, 0, 0x02, 9);
    mc.alarm_history.group[1].watch_cnt = 16;
    mc.line_history.setting = 0x10;      // group 4 only, triggered
    mc.line_history.group[4].trigger_joken = 1;
    mc.line_history.group[4].trigger.device = make_dev(0, 0, 0, 0x02, 0x77);

    EXPECT_EQ(MachineconfToScantable(), nullptr);
    EXPECT_EQ(wf.trace, std::vector<std::string>{"backlight"});
    Bytes want = word_entry(0x2B, word_dev());
    add(want, word_entry(0x2C, bit_dev()));
    add(want, fake_entry(BACKLIGHT_LEN, 0xA0, 0, 0x7B));
    add(want, alarm_ref(1, mc.alarm_history.group[1]));
    // In the 8-byte form this entry starts at 59 + 29 = 88 and links to 110, the segment's end.
    add(want, line_trig(4, mc.line_history.group[4].trigger.device, 1, want.size()));
    EXPECT_EQ(segment(), want);
}

TEST_F(WatchSegment, LastControlEntryLinksToTheSegmentEnd) {
    machine_config.line_history.setting = 0x88;  // group 3 with control device, no trigger
    EXPECT_EQ(MachineconfToScantable(), nullptr);
    // Behind the word, bit and backlight entries: 2 * 26 + 7 = 59 in the 8-byte form.
    const size_t ctrl_pos = 2 * WORD_LEN + BACKLIGHT_LEN;
    ASSERT_EQ(wf.eot, scan_top() + ctrl_pos + LCTRL_LEN);
    int32_t link;
    // The link fills the four bytes before the entry's final byte, hence 5 back from its end. It
    // is copied out because it need not be aligned.
    std::memcpy(&link, scan_top() + ctrl_pos + LCTRL_LEN - 5, 4);
    // Compared as an address, so the check holds whether the link is stored as an offset or as an
    // address.
    EXPECT_EQ(scantable_link_address(link), wf.eot);
    EXPECT_EQ(scan_top()[ctrl_pos + 6], 3);  // No_Group
}

TEST_F(WatchSegment, WithoutAScanTableNothingIsBuilt) {
    // A null write position stands for a missing scan table; no builder may run and no end mark
    // may be set.
    NexttableAddress = nullptr;
    EXPECT_EQ(MachineconfToScantable(), nullptr);
    EXPECT_TRUE(wf.trace.empty());
    EXPECT_EQ(wf.eot, nullptr);
}

}  // namespace

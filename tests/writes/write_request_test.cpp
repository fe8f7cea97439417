// The write request slot: building through the driver of the write's slot
// in the layout the driver takes, refusals, handing out and freeing; and
// the texts of the shipped builders held whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drvsupport/drv_plugin.h"
#include "fixture.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "store/machine_config.h"
#include "plccom/plc_port.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"

using namespace wtest;

namespace {

constexpr WORD WRITE_ERROR_BIT = 0x0400;  // class 5

STATUS queue_words(PLC_DEVICE d, std::vector<uint16_t> words, BOOL check = FALSE) {
    return set_write_device_(&d, static_cast<int>(2 * words.size()), 0, words.data(), FALSE, check);
}

std::string request_text() {
    DENBUN_MSG m{};
    if (get_write_request(&m) != OK) return "<none>";
    return std::string(reinterpret_cast<const char*>(m.msg), static_cast<size_t>(m.len));
}

// The two check characters of a ZANTOCOL text: the exclusive or of all its
// characters in two upper-case hexadecimal digits.
std::string with_bcc(const std::string& s) {
    unsigned x = 0;
    for (char c : s) x ^= static_cast<uint8_t>(c);
    char b[3];
    std::snprintf(b, sizeof b, "%02X", x);
    return s + b + "\r";
}

}  // namespace

TEST_F(WriteTest, TheRequestIsBuiltInTheLayoutTheDriverTakes) {
#ifndef PLC_IFACE_OLD
    load_fake_driver(1);
    struct Case {
        uint8_t slot;
        uint16_t q6;
        char tag;
    };
    const Case cases[] = {{0, 1, 'A'}, {1, 1, 'C'}, {0, 0, 'B'}, {1, 0, 'D'}};
    for (const Case& c : cases) {
        caps[c.slot].q6 = c.q6;
        ASSERT_EQ(queue_words(device(0x20, 40, c.slot, 5), {1, 2}), OK);
        ASSERT_EQ(create_write_denbun(), OK);
        EXPECT_EQ(request_text(), std::string(1, c.tag) + "20 40-41 l4");
        // The station it addresses: the serial station for slot 0.
        EXPECT_EQ(plc_info_table.req_plc_index, c.slot == 0 ? PLC_INFO_SERIAL : 5);
        EXPECT_EQ(delete_write_denbun(), OK);
    }
#else
    for (BOOL is_new : {TRUE, FALSE}) {
        // The panel's mode decides the layout; the driver reads the one it takes.
        is_device_table_new = is_new;
        caps[0].q6 = is_new;
        load_fake_driver(0);
        ASSERT_EQ(queue_words(device(0x20, 40, 0, 5), {1, 2}), OK);
        ASSERT_EQ(create_write_denbun(), OK);
        EXPECT_EQ(request_text(), std::string(is_new ? "A" : "B") + "20 40-41 l4");
        EXPECT_EQ(delete_write_denbun(), OK);
    }
#endif
}

TEST_F(WriteTest, TheSlotHoldsOneRequestFromBuildingToItsAnswer) {
    EXPECT_EQ(request_text(), "<none>");
    EXPECT_FALSE(is_exist_hmx_write_denbun());
    ASSERT_EQ(queue_words(device(0x20, 7), {5}, TRUE), OK);
    rdden_cnt = 3;
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(rdden_cnt, 0);          // a checked write restarts the read-back count
    EXPECT_EQ(wrden_max, 1);
    EXPECT_EQ(wrden_ing, 1);
    EXPECT_EQ(get_write_device_count(), 0);
    EXPECT_EQ(request_text(), "B20 7-7 l2");
    // The stored record is the queued write.
    auto slot = static_cast<WRITE_DENBUN*>(get_mmap_address(MMAP_ID_WRITE_DENBUN));
    EXPECT_EQ(slot->dev_tbl.dev.bgn_addr, 7u);
    EXPECT_EQ(slot->dev_tbl.val.word, 5);
    EXPECT_EQ(slot->req_msg.msg[slot->req_msg.len], 0);

    // A PLC answers it unless the station's model is served by the general
    // protocol.
    EXPECT_FALSE(is_exist_hmx_write_denbun());
    set_current_model(25);
    EXPECT_TRUE(is_exist_hmx_write_denbun());
    set_current_model(26);
    EXPECT_TRUE(is_exist_hmx_write_denbun());
    EXPECT_EQ(delete_write_denbun(), OK);
    EXPECT_EQ(wrden_max, 0);
    EXPECT_EQ(wrden_ing, 0);
    EXPECT_FALSE(is_exist_hmx_write_denbun());
    EXPECT_EQ(request_text(), "<none>");
}

TEST_F(WriteTest, AnInternalWriteForTheGeneralProtocolExpectsNoAnswer) {
    set_current_model(25);
    const uint16_t v = 3;
    PLC_DEVICE d = device(0xA6, 2);
    ASSERT_EQ(set_write_device_(&d, 2, 0, &v, TRUE, FALSE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_TRUE(is_exist_hmx_write_denbun());
    EXPECT_EQ(alarming_error, 0);
}

TEST_F(WriteTest, AWriteTheDriverCannotBuildIsDroppedWithTheWriteError) {
    ASSERT_EQ(queue_words(device(0x20, 1), {1}), OK);
    ASSERT_EQ(queue_words(device(0x20, 2), {2}), OK);
    caps[0].write_len = 0;
    load_fake_driver(0);
    EXPECT_EQ(create_write_denbun(), NG);
    EXPECT_EQ(err_code_table[5], 0x0500);
    EXPECT_EQ(alarming_error & WRITE_ERROR_BIT, WRITE_ERROR_BIT);
    EXPECT_EQ(wrden_max, 0);
    EXPECT_EQ(wrden_ing, 0);
    EXPECT_EQ(get_write_device_count(), 1);

    // The next call takes the next write.
    caps[0].write_len = -1;
    load_fake_driver(0);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), "B20 2-2 l2");
}

TEST_F(WriteTest, TextsUpToTheSlotsRoomAreHeldWholeLongerOnesRefused) {
    // 145 characters and the NUL fill the slot's 146 bytes exactly.
    caps[0].write_len = WRITE_DENBUN_TEXT_MAX - 1;
    load_fake_driver(0);
    ASSERT_EQ(queue_words(device(0x20, 1), {1}), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    const std::string t = request_text();
    EXPECT_EQ(t.size(), 145u);
    EXPECT_EQ(t.substr(0, 10), "B20 1-1 l2");
    EXPECT_EQ(t.substr(10), std::string(135, 'x'));
    delete_write_denbun();

    alarming_error = 0;
    caps[0].write_len = WRITE_DENBUN_TEXT_MAX;
    load_fake_driver(0);
    ASSERT_EQ(queue_words(device(0x20, 2), {2}), OK);
    EXPECT_EQ(create_write_denbun(), NG);
    EXPECT_EQ(err_code_table[5], 0x0500);
    EXPECT_EQ(alarming_error & WRITE_ERROR_BIT, WRITE_ERROR_BIT);
    EXPECT_EQ(wrden_max, 0);

    // A stored request never runs past the slot.
    WRITE_DEVICE_REC w{};
    WREQ_DENBUN req{};
    req.len = WRITE_DENBUN_TEXT_MAX;
    EXPECT_EQ(add_write_denbun(&w, &req), NG);
    req.len = -1;
    EXPECT_EQ(add_write_denbun(&w, &req), NG);
    req.len = 0;
    EXPECT_EQ(add_write_denbun(&w, &req), OK);
    EXPECT_EQ(request_text(), "");
}

TEST_F(WriteTest, WithoutTheirAreasTheQueuesAndTheSlotRefuseWithTheirMessages) {
    exit_mmap();
    testing::internal::CaptureStdout();
    EXPECT_EQ(init_write_device(), NG);
    EXPECT_EQ(init_refer_device(), NG);
    WRITE_DEVICE_REC w{};
    WREQ_DENBUN req{};
    EXPECT_EQ(add_write_denbun(&w, &req), NG);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("write device table not created."), std::string::npos);
    EXPECT_NE(out.find("reference device table not created."), std::string::npos);
    EXPECT_NE(out.find("write DENBUN table is full !"), std::string::npos);
    EXPECT_EQ(wrden_max, 0);
    // Nothing is queued anywhere.
    const uint16_t v = 1;
    uint32_t got = 0;
    PLC_DEVICE d = device(0x20, 1);
    EXPECT_EQ(set_write_device_(&d, 2, 0, &v, FALSE, FALSE), NG);
    EXPECT_EQ(set_refer_device(&d, 2, 0, &got), NG);
    EXPECT_FALSE(is_exist_write_device());
    EXPECT_FALSE(is_exist_refer_device());
}

class ShippedDriverTest : public WriteTest {
protected:
    void use(const DrvPlugin& p) {
        ASSERT_NE(p.drv, nullptr);
        plc_driver_info[0] = p.drv;
        plc_drv_idx = 0;
    }
};

TEST_F(ShippedDriverTest, ZbWordAndBitWritesComeOutAsTheProtocolSpellsThem) {
    DrvPlugin zb("zb");
    use(zb);
    ASSERT_EQ(queue_words(device(0x20, 12, 0, 1), {0x1234, 0xABCD}), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), with_bcc("%01#WCCX001200133412CDAB"));
    delete_write_denbun();

    // Bit 3 of word 18 of kind 0: bit address 291.
    PLC_DEVICE w18 = device(0x20, 18, 0, 1);
    ASSERT_EQ(set_write_bit_device_(&w18, 0, 3, 1, FALSE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), with_bcc("%01#WCSX01831"));
    delete_write_denbun();

    // The longest word write of this protocol: 26 data words, 124
    // characters.
    std::vector<uint16_t> words(26, 0x0102);
    ASSERT_EQ(queue_words(device(0x26, 100, 0, 2), words), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    std::string body = "%02#WDD0010000125";
    for (int i = 0; i < 26; ++i) body += "0201";
    EXPECT_EQ(request_text(), with_bcc(body));
    EXPECT_EQ(request_text().size(), 124u);
}

TEST_F(ShippedDriverTest, HeldWordsAreWrittenBackInTheDriversTexts) {
    DrvPlugin zb("zb");
    use(zb);
    machine_config.hold_device.plc.hold = 1;
    machine_config.hold_device.plc.device = device(0x26, 100, 0, 1);
    machine_config.hold_device.plc.words = 11;
    ASSERT_EQ(init_hold_device(), OK);
    WORD* h = get_hold_value_addr();
    for (int i = 0; i < 11; ++i) h[i] = static_cast<WORD>(0x1200 + i);
    ASSERT_EQ(send_hold_value(), OK);
    ASSERT_EQ(get_write_device_count(), 2);

    // Words 100-107, then 108-110; each word low byte first.
    std::string first = "%01#WDD0010000107";
    for (int i = 0; i < 8; ++i) first += "0" + std::to_string(i) + "12";
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), with_bcc(first));
    delete_write_denbun();
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), with_bcc("%01#WDD0010800110081209120A12"));
}

#ifndef PLC_IFACE_OLD
TEST_F(ShippedDriverTest, TheLongestMcProtocolWriteFitsTheSlotWhole) {
    DrvPlugin melq("melq");
    use(melq);
    std::vector<uint16_t> words(26, 0x1234);
    PLC_DEVICE d = device(0x37, 1000, 0, 0);   // data registers
    ASSERT_EQ(queue_words(d, words), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    const std::string t = request_text();
    EXPECT_EQ(t.size(), 145u);                  // 41 + 4 x 26
    EXPECT_EQ(alarming_error, 0);
    // The same text the driver builds for the record by itself.
    WRITE_DEVICE_V1_2 rec{};
    auto slot = static_cast<WRITE_DENBUN*>(get_mmap_address(MMAP_ID_WRITE_DENBUN));
    rec = slot->dev_tbl;
    WRITE_DEVICE_OLD_V1_2 o{};
    change_WriteDeviceOld(&o, &rec);
    WRITE_DEVICE_OLD oo{};
    change_WriteDeviceOldStep1(&oo, &o);
    uint8_t direct[512] = {};
    ASSERT_EQ(melq.write(&oo, direct), 145);
    EXPECT_EQ(t, std::string(reinterpret_cast<char*>(direct), 145));
    EXPECT_EQ(t.back(), '\n');
}
#endif

#ifndef PLC_IFACE_OLD
namespace {
// An MC-protocol batch write to station 0 (4C frame, ASCII format 4): the
// sum check of the characters after ENQ in two hexadecimal digits, then
// CR LF.
std::string mc_write(const std::string& subcommand, const std::string& device_points_data) {
    const std::string body = "F80000FF03FF00001401" + subcommand + device_points_data;
    unsigned sum = 0;
    for (char c : body) sum += static_cast<uint8_t>(c);
    char b[3];
    std::snprintf(b, sizeof b, "%02X", sum & 0xFF);
    return "\x05" + body + b + "\r\n";
}
}  // namespace

TEST_F(ShippedDriverTest, McBitsOfWordDevicesAreWrittenAsTheirWholeWord) {
    DrvPlugin melq("melq");
    use(melq);
    const PLC_DEVICE d100 = device(0x37, 100, 0, 0);  // D100, a word-only kind
    const PLC_DEVICE d5000 = device(0x37, 5000, 0, 0);
    build({{d100, 2}, {d5000, 2}});
    // D100 holds 0x8001 as read from the PLC; D5000 is registered but no
    // answer has been read for it yet.
    READ_DENBUN* read_d100 = search_read_denbun(&d100, 2, FALSE);
    ASSERT_NE(read_d100, nullptr);
    ASSERT_NE(read_d100, search_read_denbun(&d5000, 2, FALSE));
    const uint16_t read = 0x8001;
    set_device_value(&d100, &read, 2, 0);
    read_d100->res_msg.len = 1;

    // Bit 3 on, then bit 0 off, queued one after the other: each goes out
    // as the whole word, the second built on the first.
    ASSERT_EQ(set_write_bit_device_(&d100, 0, 3, 1, TRUE), OK);
    ASSERT_EQ(set_write_bit_device_(&d100, 0, 0, 0, TRUE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0000", "D*0001000001" "8009"));
    // The request slot's word counts too while it waits for its answer.
    PLC_DEVICE word = d100;
    ASSERT_EQ(set_write_bit_device_(&word, 0, 15, 0, TRUE), OK);
    delete_write_denbun();
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0000", "D*0001000001" "8008"));
    delete_write_denbun();
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0000", "D*0001000001" "0008"));
    delete_write_denbun();
    EXPECT_EQ(alarming_error, 0);

    // Answered, but not read back yet: the cache still says 0x8001, the
    // PLC has 0x0008; the next bit builds on what was written.
    ASSERT_EQ(set_write_bit_device_(&word, 0, 1, 1, TRUE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0000", "D*0001000001" "000A"));
    delete_write_denbun();
    // Once the read cycle has read D100 again, the cache counts: the PLC
    // changed the word meanwhile to 0x1000.
    const uint16_t read_again = 0x1000;
    set_device_value(&d100, &read_again, 2, 0);
    forget_answered_words(read_d100);
    ASSERT_EQ(set_write_bit_device_(&word, 0, 2, 1, TRUE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0000", "D*0001000001" "1004"));
    delete_write_denbun();

    // A word the panel has not read cannot be written whole: the bit write
    // stays, which this driver refuses (0x0500).
    PLC_DEVICE unread = d5000;
    ASSERT_EQ(set_write_bit_device_(&unread, 0, 3, 1, TRUE), OK);
    EXPECT_EQ(create_write_denbun(), NG);
    EXPECT_NE(alarming_error & WRITE_ERROR_BIT, 0);

    // A kind with a bit form keeps its bit write: bit 3 of M0-M15 is M3.
    PLC_DEVICE m0 = device(0x22, 0, 0, 0);
    ASSERT_EQ(set_write_bit_device_(&m0, 0, 3, 1, TRUE), OK);
    ASSERT_EQ(create_write_denbun(), OK);
    EXPECT_EQ(request_text(), mc_write("0001", "M*0000030001" "1"));
}
#endif

// Utility routines and port data objects of the shared PLC library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plcutil/plcutil.h"

namespace {
std::string bytes(const uint8_t* p, int n) { return std::string(reinterpret_cast<const char*>(p), n); }
}

// Block checks worked out by hand: the XOR of the characters.
TEST(PlcUtil, BlockCheckIsXorOfTheBytes) {
    struct Case {
        const char* text;
        int n;
        int bcc;
    };
    // '%'0x25 '0'0x30 '1'0x31 '#'0x23 -> 0x25^0x30=0x15, ^0x31=0x24, ^0x23=0x07
    const Case cases[] = {
        {"", 0, 0x00},
        {"A", 1, 0x41},
        {"%01#", 4, 0x07},
        {"%01#", 2, 0x15},       // only the first n bytes count
        {"\xFF\x0F", 2, 0xF0},
        {"ABAB", 4, 0x00},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calc_bcc(reinterpret_cast<const uint8_t*>(c.text), c.n), c.bcc) << c.text << " n=" << c.n;
    }
    EXPECT_EQ(calc_bcc(reinterpret_cast<const uint8_t*>("x"), -1), 0);
}

TEST(PlcUtil, StrcatBccAppendsTwoUpperCaseDigits) {
    uint8_t buf[32] = {};
    std::memcpy(buf, "%01#", 4);
    EXPECT_EQ(strcat_bcc(buf, 4), 6);
    EXPECT_EQ(bytes(buf, 6), "%01#07");
    EXPECT_EQ(buf[6], 0);  // nothing beyond the two digits

    // 'Z' ^ 0x10 = 0x4A: letters come out upper case.
    uint8_t buf2[8] = {'Z', 0x10, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(strcat_bcc(buf2, 2), 4);
    EXPECT_EQ(buf2[2], '4');
    EXPECT_EQ(buf2[3], 'A');
    EXPECT_EQ(buf2[4], 0xEE);

    // A text carrying its own check passes a comparison with calc_bcc.
    uint8_t buf3[32] = "%05#RCSX0010";
    int n = strcat_bcc(buf3, 12);
    auto hex = [](uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    EXPECT_EQ(hex(buf3[n - 2]) * 16 + hex(buf3[n - 1]), calc_bcc(buf3, 12));
}

TEST(PlcUtil, IntegerHelpers) {
    EXPECT_EQ(_div(17, 5), 3);
    EXPECT_EQ(_mod(17, 5), 2);
    EXPECT_EQ(_mul(17, 5), 85);
    EXPECT_EQ(_div(0, 7), 0);
    EXPECT_EQ(_mod(99999, 10000), 9999);
    EXPECT_EQ(_div(5, 0), 0);   // no trap on a zero divisor
    EXPECT_EQ(_mod(5, 0), 0);
}

TEST(PlcUtil, TypeByteConversionsKeepKindAndInternalBit) {
    struct Case {
        uint8_t type, word, bit;
    };
    const Case cases[] = {
        {0x00, 0x20, 0x00}, {0x26, 0x26, 0x06}, {0x46, 0x26, 0x06}, {0x6F, 0x2F, 0x0F},
        {0x8A, 0xAA, 0x8A}, {0xA2, 0xA2, 0x82}, {0xFF, 0xBF, 0x9F}, {0x1F, 0x3F, 0x1F},
    };
    for (const auto& c : cases) {
        PLC_DEVICE dev{};
        dev.dev_type = c.type;
        EXPECT_EQ(conv_word_dev_type(&dev), c.word) << int(c.type);
        EXPECT_EQ(conv_bit_dev_type(&dev), c.bit) << int(c.type);
    }
}

TEST(PlcUtil, DecimalTable) {
    for (int n = 0; n < 100; ++n) {
        char want[3] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
        EXPECT_EQ(std::string(dec_to_asc[n], 2), want);
    }
}

TEST(PlcUtil, PortObjectsHaveTheirSizesAndStartState) {
    EXPECT_EQ(sizeof(plc_send_buff), 16384u);
    EXPECT_EQ(sizeof(plc_recv_buff), 16384u);
    EXPECT_EQ(sizeof(plc_recv_buff_4K), 32768u);
    EXPECT_EQ(sizeof(tool_send_buff), 32768u);
    EXPECT_EQ(sizeof(tool_recv_buff), 32768u);
    EXPECT_EQ(sizeof(token_backup_buff), 128u);
    EXPECT_EQ(com_config, &plc_com_config);
}

TEST(PlcUtil, PublishedFrameCarriesLengthBeforeKind) {
    plc_publish_received(47, PLC_RECEIVED_GENERAL);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_GENERAL);
    EXPECT_EQ(plc_recv_len, 47);
    plc_received = 0;
    plc_recv_len = 0;
}

#ifndef PLC_IFACE_OLD
TEST(PlcUtil, UnitLookUpsFindTheStation) {
    PLC_INFO_TABLE saved = plc_info_table;
    plc_info_table.plc_info[PLC_INFO_SERIAL].dst_unit = 12;
    plc_info_table.plc_info[PLC_INFO_SERIAL].src_unit = 3;
    plc_info_table.plc_info[5].dst_unit = 300;
    plc_info_table.plc_info[5].src_unit = 44;
    plc_info_table.plc_info[7].src_unit = 150;  // out of the two-digit range

    EXPECT_EQ(get_plc_info_dst_unit_dev(0, 5), 12);   // slot 0 is the serial station
    EXPECT_EQ(get_plc_info_src_unit_dev(0, 5), 3);
    EXPECT_EQ(get_plc_info_dst_unit_dev(2, 5), 300);
    EXPECT_EQ(get_plc_info_src_unit_dev(2, 5), 44);
    EXPECT_EQ(get_plc_info_dst_unit_dev(1, 0x105), 300);  // low byte of the station index
    EXPECT_EQ(get_plc_info_dst_unit_dev(1, 65), 0);       // no such station
    EXPECT_EQ(get_plc_info_src_unit_dev(1, 200), 0);
    EXPECT_EQ(get_plc_info_src_unit_dev(3, 7), 0);        // never outside 0-99
    plc_info_table = saved;
}
#else
TEST(PlcUtil, UnitLookUpsUseThePortSettings) {
    PLC_CONFIG saved = plc_com_config;
    plc_com_config.com_port.dst_unit = 17;
    plc_com_config.com_port.src_unit = 9;
    EXPECT_EQ(get_plc_info_dst_unit_dev(0, 0), 17);
    EXPECT_EQ(get_plc_info_src_unit_dev(0, 0), 9);
    plc_com_config.com_port.src_unit = 120;
    EXPECT_EQ(get_plc_info_src_unit_dev(0, 0), 0);
    plc_com_config = saved;
}
#endif

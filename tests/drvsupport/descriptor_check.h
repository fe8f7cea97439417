// What every plug-in's answer tests check alike: its descriptor against the
// values it must carry, and the byte helpers it exports beside its slots.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "drvsupport/drv_plugin.h"

struct DescriptorWant {
    uint8_t model;
    uint16_t version;
    const char* name;
    bool address_width;     // slot 13: the address-width question
    bool station_builders;  // slots 14-15: the station-table request builders
    uint8_t character;      // the character code of every automatic speed
    uint8_t use_4k_buf;
    uint8_t words_per_frame;
};

// The descriptor: interface 0x0100, the name padded with NULs, slots 0-12
// filled and 13-15 as asked, nothing after; the speeds 9600 to 115200 baud
// ended by 0xFF; plain byte and word order; plc_driver_end 1.
inline void expect_descriptor(const DrvPlugin& plugin, const DescriptorWant& want) {
    const PLC_DRIVER* d = plugin.drv;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->plc_model[0], want.model);
    EXPECT_EQ(d->plc_model[1] | d->plc_model[2] | d->plc_model[3], 0);
    EXPECT_EQ(d->if_ver, 0x0100);
    EXPECT_EQ(d->drv_ver, want.version);
    EXPECT_STREQ(d->drv_name, want.name);
    for (size_t i = std::strlen(want.name); i < PLC_DRV_NAME_MAX; ++i) EXPECT_EQ(d->drv_name[i], 0);
    for (int s = 0; s <= 12; ++s) EXPECT_NE(d->func[s], nullptr) << s;
    EXPECT_EQ(d->func[13] != nullptr, want.address_width);
    EXPECT_EQ(d->func[14] != nullptr, want.station_builders);
    EXPECT_EQ(d->func[15] != nullptr, want.station_builders);
    for (int s = 16; s < PLC_DRV_FUNC_MAX; ++s) EXPECT_EQ(d->func[s], nullptr) << s;
    const uint8_t speeds[] = {3, 5, 7, 8, 10};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d->plc_speed[i].baudrate, speeds[i]);
        EXPECT_EQ(d->plc_speed[i].character, want.character);
    }
    EXPECT_EQ(d->plc_speed[5].baudrate, 0xFF);
    EXPECT_EQ(d->plc_speed[6].baudrate, 0);
    EXPECT_EQ(d->plc_speed[7].baudrate, 0);
    EXPECT_EQ(d->byte_order, 0);
    EXPECT_EQ(d->word_order, 0);
    EXPECT_EQ(d->use_4k_buf, want.use_4k_buf);
    EXPECT_EQ(d->worddev_per_frame, want.words_per_frame);
    auto end = plugin.sym<const uint16_t>("plc_driver_end");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, 1);
}

// _memcomp (1 when the first n bytes differ), _memcopy (returns the
// destination) and _strchar (the first c, or the terminating NUL).
inline void expect_byte_helpers(const DrvPlugin& plugin) {
    auto memcomp = plugin.sym<int(const uint8_t*, const uint8_t*, int)>("_memcomp");
    auto memcopy = plugin.sym<uint8_t*(uint8_t*, const uint8_t*, int)>("_memcopy");
    auto strchar = plugin.sym<const char*(const char*, int)>("_strchar");
    ASSERT_TRUE(memcomp && memcopy && strchar);
    const uint8_t a[] = "abcd", b[] = "abxd";
    EXPECT_EQ(memcomp(a, b, 2), 0);
    EXPECT_EQ(memcomp(a, b, 3), 1);
    EXPECT_EQ(memcomp(a, b, 0), 0);
    uint8_t dst[5] = {};
    EXPECT_EQ(memcopy(dst, a, 4), dst);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dst)), "abcd");
    const char* s = "12&4";
    EXPECT_EQ(strchar(s, '&'), s + 2);
    EXPECT_EQ(strchar(s, 'Z'), s + 4);
}

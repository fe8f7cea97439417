// Request texts of a registered range through the real ZANTOCOL plug-in:
// one text per cut, for a downloaded slot and the built-in ZB slot.
#include <dlfcn.h>

#include <cstdio>

#include "fixture.h"
#include "plcutil/plcutil.h"

using namespace devtest;

namespace {

#ifndef PLC_IFACE_OLD
#define ZB_IFACE "new"
#else
#define ZB_IFACE "old"
#endif

// "%UU#RDD" + first and last address in five digits, the two hexadecimal
// digits of the XOR of every character before them, CR.
std::string zb_read(int unit, uint32_t first, uint32_t last) {
    // For unit 1, words 100 to 125, the body is %01#RDD0010000125, its characters XOR to 0x52, and
    // the text ends in 52 and CR.
    char body[32];
    std::snprintf(body, sizeof body, "%%%02d#RDD%05u%05u", unit, first, last);
    unsigned x = 0;
    for (const char* c = body; *c; ++c) x ^= static_cast<unsigned char>(*c);
    char check[3];
    std::snprintf(check, sizeof check, "%02X", x);
    return std::string(body) + check + "\r";
}

// Binds the plug-in to the slots under test for one test at a time. GoogleTest calls TearDown even
// after a failed assertion in SetUp, so handle may still be null there.
class ZbTexts : public DevTableTest {
protected:
    void SetUp() override {
        DevTableTest::SetUp();
        std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/" ZB_IFACE "/plcdrv_zb.so.1.0.0";
        // RTLD_LOCAL keeps the plug-in's plc_driver_info, a single descriptor, apart from this
        // program's table of descriptor pointers with the same name.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        zb = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
        ASSERT_NE(zb, nullptr);
        saved_config = plc_com_config;
        plc_com_config.basic_info.com_connect.mode = 0;
        plc_driver_info[0] = zb;
#ifndef PLC_IFACE_OLD
        // Both slots share one descriptor, so the texts expected from them differ only in the unit
        // number.
        plc_driver_info[PLC_DRV_SLOT_ZB] = zb;
#endif
        rebind();
    }
    void TearDown() override {
        plc_com_config = saved_config;
        DevTableTest::TearDown();
        // Unloaded last, because zb and the table entries set from it point into the library while
        // the base class tears down.
        if (handle != nullptr) dlclose(handle);
    }
    void* handle = nullptr;
    const PLC_DRIVER* zb = nullptr;
    PLC_CONFIG saved_config{};
};

}  // namespace

// 120 bytes are 60 words, cut at 26 per frame into 26, 26 and 8: 100-125, 126-151 and 152-159.
TEST_F(ZbTexts, ARegisteredRangeReadsInFramesOfTwentySixWords) {
    ASSERT_EQ(zb->worddev_per_frame, 26);
    ASSERT_EQ(reg(device(0x26, 100, 0, 1), {.bytes = 120}), OK);
#ifndef PLC_IFACE_OLD
    ASSERT_EQ(reg(device(0x26, 100, PLC_DRV_SLOT_ZB, 2), {.bytes = 120}), OK);
#endif
    ASSERT_EQ(create_read_denbun(), OK);

    std::vector<std::string> want = {zb_read(1, 100, 125), zb_read(1, 126, 151), zb_read(1, 152, 159)};
#ifndef PLC_IFACE_OLD
    // The built-in slot's requests come through the V1_2 builder.
    for (auto t : {zb_read(2, 100, 125), zb_read(2, 126, 151), zb_read(2, 152, 159)}) want.push_back(t);
#endif
    std::vector<std::string> got;
    for (READ_DENBUN* d : section(dentbl_local, dentbl_index)) got.push_back(req_text(d));
    // Sorting both lists leaves the order of the requests open, while a missing, extra or repeated
    // text still fails.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(ZbTexts, BitWordsOfTheWatchSegment) {
    // Contacts X0-X3F watched: their words X0-X3 are read as one request.
    for (uint32_t bit : {0u, 17u, 35u, 63u}) ASSERT_EQ(reg(device(0x00, bit, 0, 1), {.bytes = 1, .watching = true}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    auto global = section(dentbl_global, dentbl_local);
    // Must stop the test on failure, since global[0] is read below.
    ASSERT_EQ(global.size(), 1u);
    std::string body = "%01#RCCX00000003";
    unsigned x = 0;
    for (char c : body) x ^= static_cast<unsigned char>(c);
    char check[3];
    std::snprintf(check, sizeof check, "%02X", x);
    EXPECT_EQ(req_text(global[0]), body + check + "\r");
}

// Contacts 123 and 124 are neighbours, yet each must get its own request of length 1.
TEST_F(ZbTexts, ContactsWithoutAWordFormAreReadOneByOne) {
    for (uint32_t t : {123u, 124u}) ASSERT_EQ(reg(device(0x04, t, 0, 1), {.bytes = 1, .watching = true}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    std::vector<std::string> got;
    for (READ_DENBUN* d : section(dentbl_global, dentbl_local)) {
        EXPECT_EQ(d->dev_tbl.dev_type, 0x04);
        EXPECT_EQ(d->dev_tbl.dev_len, 1);
        got.push_back(req_text(d));
    }
    // contact(123) builds %01#RCST0123, whose XOR is 0x11.
    auto contact = [](uint32_t n) {
        char body[32];
        std::snprintf(body, sizeof body, "%%01#RCST%04u", n);
        unsigned x = 0;
        for (const char* c = body; *c; ++c) x ^= static_cast<unsigned char>(*c);
        char check[3];
        std::snprintf(check, sizeof check, "%02X", x);
        return std::string(body) + check + "\r";
    };
    // Compared unsorted, so the requests must also come in ascending contact order.
    EXPECT_EQ(got, (std::vector<std::string>{contact(123), contact(124)}));
}

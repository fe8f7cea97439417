// A driver plug-in loaded with dlopen binds to the objects and routines this
// program exports, and the panel reaches it only through its descriptor.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fake_driver.h"
#include "plccom/device_ref.h"

namespace {

#ifndef PLC_IFACE_OLD
// Loads the test driver's shared object for each test and works it through its descriptor, its
// slots and the panel routines that call them. The driver also exports counters, records, hooks
// and answer tables, which the tests look up on the same handle to steer it and to see what
// reached it. A test sets panel globals, calls a slot or routine, then compares what the driver
// recorded with what the panel holds. PLC_IFACE_OLD picks the plug-in directory here and, further
// down, the slots, structures and globals that are expected.
constexpr const char* kIface = "new";
#else
constexpr const char* kIface = "old";
#endif

// For "test" in the new form this gives PANEL_BUILD_DIR/drivers/new/plcdrv_test.so.1.0.0. The
// slash in it makes dlopen open that very file instead of searching the library directories.
std::string plugin_path(const char* name) {
    return std::string(PANEL_BUILD_DIR) + "/drivers/" + kIface + "/plcdrv_" + name + ".so.1.0.0";
}

class Plugin : public ::testing::Test {
protected:
    DriverTableGuard guard;
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;
    // Copied when the fixture object is made, so before SetUp or a test body can change the
    // configuration.
    PLC_CONFIG saved_config = plc_com_config;

    void SetUp() override {
        // RTLD_LAZY puts off only the binding of functions: a panel object the plug-in needs and
        // cannot find fails the load here, a missing routine fails at its first call.
        handle = dlopen(plugin_path("test").c_str(), RTLD_LAZY);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Drops any older message, so that the dlerror after dlsym speaks of that lookup alone.
        dlerror();
        drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
        ASSERT_EQ(dlerror(), nullptr);
        ASSERT_NE(drv, nullptr);
        // The counters and hooks live in the plug-in, not in the fixture, so a library that stays
        // loaded between tests would carry them over.
        std::memset(sym<int>("testdrv_calls"), 0, sizeof(int) * PLC_DRV_FUNC_MAX);
        std::memset(sym<PLC_DRV_FUNC>("testdrv_hook"), 0, sizeof(PLC_DRV_FUNC) * PLC_DRV_FUNC_MAX);
        // Answers 5 (extended address) and 6 (new record layouts) are the ones tests switch on;
        // both start as "no".
        query(5) = 0;
        query(6) = 0;
    }
    void TearDown() override {
        plc_com_config = saved_config;
        // TearDown runs even when an ASSERT in SetUp has failed, so the handle may still be null.
        // After the close, drv and the pointers from sym are dead.
        if (handle != nullptr) dlclose(handle);
    }
    // T must be the type the driver gave the object, as the cast checks nothing. A missing name is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    template <typename T>
    T* sym(const char* name) {
        void* p = dlsym(handle, name);
        EXPECT_NE(p, nullptr) << name;
        return static_cast<T*>(p);
    }
    // Returns a reference into the driver's own table, so an assignment changes its next answer.
    uint16_t& query(int q) { return sym<uint16_t>("testdrv_query")[q]; }
    int calls(int slot) { return sym<int>("testdrv_calls")[slot]; }
    int last_slot() { return *sym<int>("testdrv_last_slot"); }
    // The size check catches a record passed in another layout before its fields are compared. The
    // bytes are copied into an R because the driver keeps them in a plain byte buffer.
    template <typename R>
    R last_record() {
        EXPECT_EQ(*sym<int>("testdrv_last_record_size"), static_cast<int>(sizeof(R)));
        R r;
        std::memcpy(&r, sym<uint8_t>("testdrv_last_record"), sizeof(R));
        return r;
    }
};

}  // namespace

TEST_F(Plugin, DescriptorIsFoundOnItsOwnHandle) {
    // The panel's table has the same exported name; the plug-in's handle
    // must still give the plug-in's descriptor.
    EXPECT_NE(static_cast<const void*>(drv), static_cast<const void*>(plc_driver_info));
    EXPECT_EQ(drv->plc_model[0], 99);
    EXPECT_EQ(drv->plc_model[1] | drv->plc_model[2] | drv->plc_model[3], 0);
    EXPECT_EQ(drv->if_ver, 0x0100);
    EXPECT_EQ(drv->drv_ver, 0x0042);
    EXPECT_STREQ(drv->drv_name, "Test driver");
    EXPECT_EQ(drv->drv_name[PLC_DRV_NAME_MAX - 1], 0);
    // Slots 0 to 13 are filled in both interfaces; 14 and 15 belong to the new one only.
    for (int s = 0; s <= 13; ++s) EXPECT_NE(drv->func[s], nullptr) << s;
#ifndef PLC_IFACE_OLD
    EXPECT_NE(drv->func[14], nullptr);
    EXPECT_NE(drv->func[15], nullptr);
#else
    EXPECT_EQ(drv->func[14], nullptr);
    EXPECT_EQ(drv->func[15], nullptr);
#endif
    for (int s = 16; s < PLC_DRV_FUNC_MAX; ++s) EXPECT_EQ(drv->func[s], nullptr) << s;
    EXPECT_EQ(drv->plc_speed[0].baudrate, SIO_SPEED_19200);
    EXPECT_EQ(drv->plc_speed[0].character, 0x81);
    EXPECT_EQ(drv->plc_speed[1].baudrate, SIO_SPEED_9600);
    // The speed list ends at this mark, and an entry behind it is expected to be zero.
    EXPECT_EQ(drv->plc_speed[2].baudrate, SIO_SPEED_END);
    EXPECT_EQ(drv->plc_speed[7].baudrate, 0);
    EXPECT_EQ(drv->worddev_per_frame, 0);
    EXPECT_EQ(*sym<const uint16_t>("plc_driver_end"), 1);
    // Exactly the descriptor layout both sides compile.
    const auto* bytes = reinterpret_cast<const uint8_t*>(drv);
    // Four model bytes come first, so if_ver 0x0100 lies at 4 and 5 as 00 01, drv_ver 0x0042
    // begins at 6 with 42, and the name begins at 8. Other packing or field order would move them.
    EXPECT_EQ(bytes[4], 0x00);  // if_ver, little-endian
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[6], 0x42);
    EXPECT_EQ(bytes[8], 'T');
}

TEST_F(Plugin, ReadsTheExportedObjects) {
    plc_com_config.basic_info.com_connect.mode = 16;
    plc_com_config.com_port.src_unit = 31;
    plc_str_sending = 9;
#ifndef PLC_IFACE_OLD
    // The fixture saves only plc_com_config, so this table is saved and put back here.
    PLC_INFO_TABLE saved = plc_info_table;
    plc_info_table.port[0] = PLC_PORT_SERIAL;
    plc_info_table.port[2] = PLC_PORT_ETHER;
    plc_info_table.plc_info[3].dst_unit = 777;
    const int want_dst = 777;
#else
    plc_com_config.com_port.dst_unit = 555;
    const int want_dst = 555;
#endif
    // The init slot copies what it sees of the panel's globals into the testdrv_seen objects. Each
    // global got a value of its own, so a field read at a wrong offset shows.
    auto init = plc_drv_slot<PLC_INIT_FUNC>(drv, DRV_INIT_PLC_DRIVER);
    EXPECT_EQ(init(), OK);
    EXPECT_EQ(*sym<uint8_t>("testdrv_seen_connect_mode"), 16);
    EXPECT_EQ(*sym<uint8_t>("testdrv_seen_src_unit"), 31);
    EXPECT_EQ(*sym<uint8_t>("testdrv_seen_str_sending"), 9);
    EXPECT_EQ(*sym<int>("testdrv_seen_dst_unit"), want_dst);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(sym<uint8_t>("testdrv_seen_port")[0], PLC_PORT_SERIAL);
    EXPECT_EQ(sym<uint8_t>("testdrv_seen_port")[2], PLC_PORT_ETHER);
    plc_info_table = saved;
#endif
    plc_str_sending = 0;
}

TEST_F(Plugin, SendWritesThePortAndTheSharedBuffer) {
    // A pipe stands in for the serial port; the 15 bytes wait in it until they are read back
    // below.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const char text[] = "%01#RCSX0010xx\r";
    uint8_t sendbuf[64];
    std::memcpy(sendbuf, text, sizeof(text) - 1);
    PLC_PACKET pkt{};
    pkt.send_buf = sendbuf;
    pkt.send_buf_size = sizeof(sendbuf);
    pkt.send_len = sizeof(text) - 1;
    general_port = 0;
    // The telegram is copied without a terminating zero, so the cleared buffer is what ends the
    // string compared later.
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    plc_drv_slot<PLC_SEND_FUNC>(drv, DRV_PLC_DRV_SEND)(fds[1], &pkt);
    char got[64] = {};
    ASSERT_EQ(read(fds[0], got, sizeof(got)), static_cast<ssize_t>(sizeof(text) - 1));
    EXPECT_STREQ(got, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(token_backup_buff)), text);
    // The driver leaves this mark in general_port, which shows that it writes the panel's variable
    // and not a copy of its own.
    EXPECT_EQ(general_port, 0x5A);
    close(fds[0]);
    close(fds[1]);
    general_port = 0;
}

TEST_F(Plugin, ReceiveAndCheckSlots) {
    uint8_t buf[64] = {};
    PLC_PACKET pkt{};
    pkt.recv_buf = buf;
    pkt.recv_buf_size = sizeof(buf);
    auto recv = plc_drv_slot<PLC_RECV_FUNC>(drv, DRV_PLC_DRV_RECV);
    // "%01$RC1": 0x25^0x30^0x31^0x24^0x52^0x43^0x31 = 0x20.
    const char frame[] = "%01$RC120\r";
    // The array holds ten characters and a zero. The loop feeds i = 0 to 9, and only i = 9, the
    // CR, must give RCV_END. Each byte is stored and counted before the call, and the port is -1,
    // so the slot judges the buffer alone.
    for (size_t i = 0; i + 1 < sizeof(frame); ++i) {
        buf[pkt.recv_cnt++] = static_cast<uint8_t>(frame[i]);
        RCV_STATUS st = recv(-1, &pkt);
        EXPECT_EQ(st, i + 2 < sizeof(frame) ? RCV_ADD : RCV_END) << i;
    }
    EXPECT_EQ(pkt.mode, '%');
    EXPECT_EQ(pkt.recv_len, 10u);
    EXPECT_EQ(pkt.received, PLC_RECEIVED_ANSWER);
    EXPECT_EQ(calls(DRV_PLC_DRV_RECV), 10);

    auto valid = plc_drv_slot<PLC_IS_VALID_FUNC>(drv, DRV_IS_VALID_PLC_MESSAGE);
    EXPECT_TRUE(valid(buf, 10));
    // Changes the check digits from 20 to 70, while the text still gives 0x20.
    buf[7] = '7';
    EXPECT_FALSE(valid(buf, 10));
    // The code is the two hexadecimal digits after the '!'. The "xx" is no valid block check, so
    // neither slot may depend on it.
    uint8_t err[] = "%01!E2xx\r";
    EXPECT_TRUE(plc_drv_slot<PLC_IS_ERROR_FUNC>(drv, DRV_IS_ERROR_RESPONSE)(err));
    EXPECT_EQ(plc_drv_slot<PLC_RES_ERRCODE_FUNC>(drv, DRV_GET_RESPONSE_ERRCODE)(err), 0xE2);
    EXPECT_EQ(plc_drv_query(drv, DRV_QUERY_LINE_ERROR), 6);
    EXPECT_EQ(plc_drv_query(drv, DRV_QUERY_TIMEOUT), 255);
    EXPECT_EQ(plc_drv_query(drv, 200), 0);
}

namespace {
int hooked = 0;
errcd_t hooked_query(uint8_t q) {
    ++hooked;
    return q == 5 ? 1 : 0;
}
}  // namespace

TEST_F(Plugin, HooksReplaceSlots) {
    PLC_DRV_FUNC* hooks = sym<PLC_DRV_FUNC>("testdrv_hook");
    hooks[DRV_GET_PLC_ERRCODE] = PLC_DRV_ENTRY(hooked_query);
    EXPECT_EQ(plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR), 1);
    EXPECT_EQ(hooked, 1);
    // The plug-in's own slot function still runs and counts, and passes the call on to the hook.
    EXPECT_EQ(calls(DRV_GET_PLC_ERRCODE), 1);
    hooks[DRV_GET_PLC_ERRCODE] = nullptr;
    EXPECT_EQ(plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR), 0);
}

TEST_F(Plugin, DeviceQuestionsGoToTheDevicesDriver) {
    plc_driver_info[1] = drv;
    plc_drv_idx = 1;
    *sym<uint32_t>("testdrv_only_bit_kinds") = 1u << 4;
    *sym<uint8_t>("testdrv_bitcnt") = 24;
    // The mask above makes kind 0x04 bit-only, so 300 stays as it is. For kind 0x06 the top 8 bits
    // are kept and the low 24 lose their bit digit: 0x000123 becomes 0x000012.
    query(5) = 1;
#ifndef PLC_IFACE_OLD
    PLC_DEVICE d = make_plc_device(0, 0x04, 300, 1, 0);
    PLC_DEVICE e = make_plc_device(0, 0x06, 0xAB000123, 1, 0);
#else
    is_zb7_mode = TRUE;
    PLC_DEVICE d = make_plc_device(0, 0x04, 300);
    PLC_DEVICE e = make_plc_device(0, 0x06, 0xAB000123);
#endif
    EXPECT_EQ(conv_word_dev_address(&d), 300u);         // bit-only kind
    EXPECT_EQ(conv_word_dev_address(&e), 0xAB000012u);  // extended, 24-bit
    EXPECT_GE(calls(DRV_IS_ONLY_BIT_DEVICE), 2);
    EXPECT_GE(calls(DRV_GET_DEVICE_ADDR_BITCNT), 1);
}

#ifndef PLC_IFACE_OLD
namespace {
DEVICE_TABLE_V1_2 range_of(uint8_t slot) {
    DEVICE_TABLE_V1_2 r{};
    r.dev_type = 0x26;
    r.dev_size = 2;
    r.dev_len = 6;
    r.total_len = 10;
    r.data_type = 3;
    r.dst_unit = 0x0142;
    r.bgn_addr = 100;
    r.end_addr = 102;
    r.model_index = slot;
    r.plc_index = 4;
    return r;
}
std::string text_of(const RREQ_DENBUN& req) { return std::string(reinterpret_cast<const char*>(req.msg), req.len); }
}  // namespace

TEST_F(Plugin, ReadRequestGoesToTheSlotAndLayoutTheDriverTakes) {
    // Both entries hold the same driver, so only the range's model_index can cause the differences
    // below. Entry 3 gets none.
    plc_driver_info[0] = drv;
    plc_driver_info[1] = drv;
    RREQ_DENBUN req{};

    // Older layouts: slot 0 through slot 4 as DEVICE_TABLE_OLD, others
    // through slot 14 as DEVICE_TABLE_OLD_V1_2; the unit narrows to 0x42 (66).
    DEVICE_TABLE_V1_2 r0 = range_of(0);
    ASSERT_EQ(make_read_denbun_from_device_table(&r0, &req), OK);
    EXPECT_EQ(text_of(req), "%66#R0010065\r");
    EXPECT_EQ(last_slot(), DRV_MAKE_READ_DENBUN);
    auto o = last_record<DEVICE_TABLE_OLD>();
    EXPECT_EQ(o.dst_unit, 0x42);
    EXPECT_EQ(o.dev_len, 6u);
    EXPECT_EQ(o.end_addr, 102u);

    DEVICE_TABLE_V1_2 r1 = range_of(1);
    ASSERT_EQ(make_read_denbun_from_device_table(&r1, &req), OK);
    EXPECT_EQ(text_of(req), "%66#R0010065\r");
    EXPECT_EQ(last_slot(), DRV_MAKE_READ_DENBUN_V1_2);
    auto ov = last_record<DEVICE_TABLE_OLD_V1_2>();
    EXPECT_EQ(ov.model_index, 1);
    EXPECT_EQ(ov.plc_index, 4);
    EXPECT_EQ(ov.total_len, 10u);

    // New layouts: slot 0 as DEVICE_TABLE, others unchanged as V1_2; the
    // whole 16-bit unit arrives (322 -> "22" in the test driver's text).
    query(6) = 1;
    ASSERT_EQ(make_read_denbun_from_device_table(&r0, &req), OK);
    EXPECT_EQ(text_of(req), "%22#R0010065\r");
    EXPECT_EQ(last_slot(), DRV_MAKE_READ_DENBUN);
    EXPECT_EQ(last_record<DEVICE_TABLE>().dst_unit, 0x0142);
    ASSERT_EQ(make_read_denbun_from_device_table(&r1, &req), OK);
    EXPECT_EQ(last_slot(), DRV_MAKE_READ_DENBUN_V1_2);
    EXPECT_EQ(last_record<DEVICE_TABLE_V1_2>().plc_index, 4);
    EXPECT_EQ(req.len, 13);

    // No driver in the range's slot: no text.
    DEVICE_TABLE_V1_2 r3 = range_of(3);
    // req still holds the text of the request before, so length 0 shows that it was cleared,
    // though the result is OK.
    ASSERT_EQ(make_read_denbun_from_device_table(&r3, &req), OK);
    EXPECT_EQ(req.len, 0);
    EXPECT_EQ(req.msg[0], 0);
}
#endif

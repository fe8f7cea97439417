// One-shot reads and their delivery, index-entry redirection and lookups,
// and the error bits of index reads and data inputs.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"
#include "kernel/machine_info.h"
#include "kernel/task_table.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/index_refdev.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"

using namespace wtest;

TEST_F(WriteTest, AnInternalOneShotReadIsDeliveredBeforeTheCallReturns) {
    PLC_DEVICE w10 = device(0xA6, 10);
    const uint16_t v = 0x1234;
    ASSERT_TRUE(set_device_value(&w10, &v, 2, 0));
    // The request cursor is noted because an internal read must be served without moving it.
    READ_DENBUN* before = dentbl_curr;
    // All bits are set beforehand, so the comparison also proves that a 2-byte read clears the
    // upper half of the result.
    uint32_t got = 0xFFFFFFFF;
    machine_info.plc_error = TRUE;   // internal devices are read all the same
    ASSERT_EQ(set_refer_device(&w10, 2, 0, &got), OK);
    EXPECT_EQ(got, 0x1234u);
    EXPECT_EQ(dentbl_curr, before);
    EXPECT_EQ(dentbl_back, DENTBL_NO_ENTRY);
    EXPECT_EQ(refer_dev.set_val, nullptr);
    EXPECT_FALSE(is_exist_refer_device());
    EXPECT_FALSE(is_exist_refer_denbun());
    EXPECT_TRUE(exec_task);

    // A PLC device is refused while the error is pending.
    PLC_DEVICE plc = device(0x20, 1);
    // Refused outright, not queued for later, so nothing is left to be sent once the error has
    // gone.
    EXPECT_EQ(set_refer_device(&plc, 2, 0, &got), NG);
    EXPECT_FALSE(is_exist_refer_device());
}

TEST_F(WriteTest, APlcOneShotReadBorrowsTheCursorAndDeliversItsItems) {
    caps[0].word_order = 1;
    load_fake_driver(0);
    PLC_DEVICE d = device(0x20, 60, 0, 1);
    build({{d, 4}});
    // Word 60 holds 0x1111 and word 61 holds 0x2222. Read as two separate items, the first word
    // lands in the low half: 0x22221111.
    const uint8_t cached[4] = {0x11, 0x11, 0x22, 0x22};
    ASSERT_TRUE(set_device_value(&d, cached, 4, 0));

    struct Case {
        int8_t ref_bytes;
        uint32_t want;
    };
    // 4 bytes: one 4-byte item in the panel's order (halves exchanged);
    // 3 bytes: two 2-byte items, never exchanged.
    for (const Case c : {Case{4, 0x11112222u}, Case{3, 0x22221111u}, Case{2, 0x1111u}}) {
        uint32_t got = 0xFFFFFFFF;
        READ_DENBUN* before = dentbl_curr;
        exec_task = FALSE;
        ASSERT_EQ(set_refer_device(&d, c.ref_bytes, 0, &got), OK);
        // Queueing leaves the result alone; it is stored by return_read_denbun(), so the caller's
        // variable has to live until then.
        EXPECT_EQ(got, 0xFFFFFFFFu);
        EXPECT_TRUE(is_exist_refer_device());
        // Cleared by hand, so that the check below shows that finding the request sets it.
        rdden_ing = FALSE;
        EXPECT_EQ(find_refer_denbun(), OK);
        EXPECT_FALSE(is_exist_refer_device());
        EXPECT_TRUE(is_exist_refer_denbun());
        EXPECT_FALSE(is_exist_hmx_refer_denbun());
        EXPECT_TRUE(rdden_ing);
        ASSERT_NE(dentbl_curr, nullptr);
        // The read runs on a local entry while dentbl_back remembers the cursor;
        // return_read_denbun() restores it after delivery.
        EXPECT_EQ(dentbl_curr, dentbl_local);
        EXPECT_EQ(dentbl_back, before);
        ASSERT_EQ(return_read_denbun(), OK);
        EXPECT_EQ(got, c.want) << int(c.ref_bytes);
        EXPECT_EQ(dentbl_curr, before);
        EXPECT_FALSE(is_exist_refer_denbun());
        EXPECT_TRUE(exec_task);
    }
}

TEST_F(WriteTest, OneShotReadsComeOutInOrderAndTheTaskTableWaitsForTheLast) {
    PLC_DEVICE d = device(0x20, 70, 0, 1);
    // 6 bytes cover words 70 to 72, so both reads find a request that holds them.
    build({{d, 6}});
    uint32_t a = 0, b = 0;
    PLC_DEVICE d2 = device(0x20, 72, 0, 1);
    ASSERT_EQ(set_refer_device(&d, 2, 0, &a), OK);
    ASSERT_EQ(set_refer_device(&d2, 2, 0, &b), OK);
    REFER_DEVICE r{};
    exec_task = FALSE;
    // Moves the oldest read from the queue into refer_dev. It has to be returned before the next
    // one is taken.
    find_refer_denbun();
    EXPECT_EQ(get_dev_addr(&refer_dev.dev), 70u);
    return_read_denbun();
    EXPECT_FALSE(exec_task);   // one more is queued
    find_refer_denbun();
    EXPECT_EQ(get_dev_addr(&refer_dev.dev), 72u);
    return_read_denbun();
    EXPECT_TRUE(exec_task);
    EXPECT_EQ(get_refer_device(&r), NG);
    EXPECT_EQ(find_refer_denbun(), NG);   // nothing queued

    // FIFO as queued.
    for (uint32_t i = 0; i < 3; ++i) {
        // Words 80 to 82 belong to no registered range. That does not matter here, since the
        // records are taken straight from the queue and no request is looked up.
        PLC_DEVICE x = device(0x20, 80 + i);
        ASSERT_EQ(set_refer_device(&x, 2, 0, &a), OK);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(get_refer_device(&r), OK);
        EXPECT_EQ(get_dev_addr(&r.dev), 80 + i);
        // The record carries the address of the caller's variable, not a copy of its value.
        EXPECT_EQ(r.set_val, &a);
        EXPECT_EQ(r.ref_bytes, 2);
    }
}

TEST_F(WriteTest, AFullOneShotQueueRefusesInternalReadsToo) {
    uint32_t got = 0;
    // Fills the queue to its last place; queueing does not ask whether a range is registered for
    // the device.
    for (int i = 0; i < REFER_QUEUE_NUM; ++i) {
        PLC_DEVICE d = device(0x20, static_cast<uint32_t>(i));
        ASSERT_EQ(set_refer_device(&d, 2, 0, &got), OK) << i;
    }
    PLC_DEVICE w = device(0xA6, 3);
    const uint16_t v = 77;
    ASSERT_TRUE(set_device_value(&w, &v, 2, 0));
    // A value different from both 0 and the cached 77, so that a refused read which still stored
    // something would show.
    got = 5;
    testing::internal::CaptureStdout();
    EXPECT_EQ(set_refer_device(&w, 2, 0, &got), NG);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("reference device : table is full !"), std::string::npos);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(clear_refer_devtable(), OK);
    EXPECT_FALSE(is_exist_refer_device());
    // Once the queue is cleared, the same internal read succeeds and delivers at once.
    EXPECT_EQ(set_refer_device(&w, 2, 0, &got), OK);
    EXPECT_EQ(got, 77u);
}

TEST_F(WriteTest, OneShotResultsWiderThanTheResultAreRefused) {
    PLC_DEVICE w = device(0xA6, 3);
    uint32_t got = 9;
    // The result has 4 bytes, so lengths of 5 and 6 and a negative one are refused, for internal
    // and PLC devices alike, before anything is queued or stored.
    EXPECT_EQ(set_refer_device(&w, 5, 0, &got), NG);
    EXPECT_EQ(set_refer_device(&w, -1, 0, &got), NG);
    PLC_DEVICE p = device(0x20, 3);
    EXPECT_EQ(set_refer_device(&p, 6, 0, &got), NG);
    EXPECT_FALSE(is_exist_refer_device());
    EXPECT_EQ(got, 9u);
}

TEST_F(WriteTest, ADirectOneShotRecordNeverStoresPastTheResult) {
    PLC_DEVICE w = device(0xA6, 3);
    const uint16_t v[3] = {0x1111, 0x2222, 0x3333};
    ASSERT_TRUE(set_device_value(&w, v, 6, 0));
    // The second element stands guard behind the result: the record asks for 6 bytes, but just 4
    // fit into out[0].
    uint32_t out[2] = {0, 0xA5A5A5A5};
    REFER_DEVICE rec{};
    rec.dev = w;
    rec.ref_bytes = 6;
    rec.set_val = &out[0];
    // Called directly, so the length check of set_refer_device() does not apply and the delivery
    // has to keep the limit itself.
    set_hmx_refer_device(&rec);
    EXPECT_EQ(out[0], 0x22221111u);
    EXPECT_EQ(out[1], 0xA5A5A5A5u);
}

TEST_F(WriteTest, AOneShotReadNoRequestHoldsGetsZeroAtOnce) {
    // No range was built around word 4000, so no request can hold it.
    PLC_DEVICE d = device(0x20, 4000, 0, 1);
    uint32_t got = 0xFFFFFFFF;
    // Queueing still succeeds; the lack of a request comes out when the read is looked up.
    ASSERT_EQ(set_refer_device(&d, 2, 0, &got), OK);
    READ_DENBUN* before = dentbl_curr;
    rdden_ing = FALSE;
    // NG means that no read was started, yet the result has been set to 0 and the record is gone.
    // The cursor and rdden_ing stay as they were, so there is nothing to return.
    EXPECT_EQ(find_refer_denbun(), NG);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dentbl_curr, before);
    EXPECT_FALSE(is_exist_refer_denbun());
    EXPECT_FALSE(rdden_ing);
}

// Index entries: a range of 6 words cut at 4 words a frame (entries 0 and
// 1), and one of 1 word (entry 2).
class IndexTest : public WriteTest {
protected:
    void SetUp() override {
        WriteTest::SetUp();
        build({{device(0x20, 100, 0, 1), 12, true}, {device(0x20, 200, 0, 1), 2, true}});
        // The index entries lie in front of dentbl_basic, so the difference is their number: 12
        // bytes are 6 words, cut into 4 + 2, and the single word makes the third.
        ASSERT_EQ(dentbl_basic - dentbl_index, 3);
    }
    // The text comes from the fake read writer, so it shows the type, addresses and byte length
    // the request was built with.
    static std::string text(int i) {
        const READ_DENBUN* d = ret_index_read_denbun(i);
        return std::string(reinterpret_cast<const char*>(d->req_msg.msg), static_cast<size_t>(d->req_msg.len));
    }
};

TEST_F(IndexTest, ARangeCutInTwoIsRedirectedAsAWholeTheSecondOneFrameOn) {
    EXPECT_EQ(text(0), "R20 100-103 n8");
    EXPECT_EQ(text(1), "R20 104-105 n4");
    const uint8_t* ptr0 = ret_index_read_denbun(0)->dev_tbl.bgn_ptr;
    PLC_DEVICE to = device(0x20, 900, 0, 2);
    // Length 0 keeps the lengths of both entries. The second one starts a full frame further on:
    // 900 + 4 = 904.
    EXPECT_EQ(update_denbun_table(0, &to, 0), OK);
    EXPECT_EQ(text(0), "R20 900-903 n8");
    EXPECT_EQ(text(1), "R20 904-905 n4");
    const READ_DEVICE_ROW& t0 = ret_index_read_denbun(0)->dev_tbl;
    EXPECT_EQ(t0.dst_unit, 2);
    // Redirection changes where the values come from, not where they are stored, so users of the
    // index range keep reading the same place.
    EXPECT_EQ(t0.bgn_ptr, ptr0);   // the value window stays
    EXPECT_EQ(text(2), "R20 200-200 n2");

    // A new length applies to both.
    EXPECT_EQ(update_denbun_table(0, &to, 4), OK);
    EXPECT_EQ(text(0), "R20 900-901 n4");
    EXPECT_EQ(text(1), "R20 904-905 n4");
}

TEST_F(IndexTest, AnUncutEntryIsRedirectedAloneAndNumbersPastTheSectionChangeNothing) {
    PLC_DEVICE to = device(0x20, 50, 0, 1);
    EXPECT_EQ(update_denbun_table(2, &to, 0), OK);
    EXPECT_EQ(text(2), "R20 50-50 n2");
    EXPECT_EQ(text(0), "R20 100-103 n8");
    EXPECT_EQ(text(1), "R20 104-105 n4");
    // 3 is the first number behind the index section. Numbers outside it are answered OK, so the
    // status does not show that nothing was redirected.
    EXPECT_EQ(update_denbun_table(3, &to, 0), OK);
    EXPECT_EQ(update_denbun_table(-1, &to, 0), OK);
    EXPECT_EQ(text(2), "R20 50-50 n2");
}

TEST_F(IndexTest, OnTheMonitorScreensAnInternalDeviceIsNeverSent) {
    curr_screen.screen_no = 0xE508;
    PLC_DEVICE to = device(0xA6, 5);
    EXPECT_EQ(update_denbun_table(2, &to, 0), OK);
    const READ_DENBUN* d = ret_index_read_denbun(2);
    // The request shrinks to one byte and the answer to a single 0, while the table row still
    // takes over the new device, so a lookup of the entry finds it.
    EXPECT_EQ(d->req_msg.len, 1);
    EXPECT_EQ(d->res_msg.len, 1);
    EXPECT_EQ(d->res_msg.msg[0], 0);
    EXPECT_EQ(d->dev_tbl.dev_type, 0xA6);
    EXPECT_EQ(d->dev_tbl.bgn_addr, 5u);
    // Elsewhere the text is rebuilt.
    curr_screen.screen_no = 0xE500;
    // Redirecting to a PLC device on another screen has to bring back a full request after the
    // one-byte form.
    PLC_DEVICE back = device(0x20, 7, 0, 1);
    EXPECT_EQ(update_denbun_table(2, &back, 0), OK);
    EXPECT_EQ(text(2), "R20 7-7 n2");
}

TEST_F(IndexTest, TheDeviceOfAnIndexEntry) {
    PLC_DEVICE d = device(0x21, 1, 0, 9);
    // A copy of the whole record, so that the comparison proves a failed lookup leaves every byte
    // of it alone.
    const PLC_DEVICE keep = d;
    EXPECT_EQ(get_denbun_index_device(3, &d), NG);
    EXPECT_EQ(get_denbun_index_device(-1, &d), NG);
    EXPECT_EQ(std::memcmp(&d, &keep, sizeof d), 0);

    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.dev_type, 0x20);
    // Entry 1 is the second part of the cut range, so it reports its own start, 100 + 4.
    EXPECT_EQ(get_dev_addr(&d), 104u);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(d.model_index, 0);
    EXPECT_EQ(d.plc_index, 1);
    EXPECT_EQ(d.index_no, 0);
    // Extended addressing: the 16-bit station is split.
    caps[0].q5 = 1;
    load_fake_driver(0);
    // The upper byte 0x02 goes to index_no and the lower byte 0x03 to plc_index. Without extended
    // addressing, tested next, the same value gives index_no 0.
    ret_index_read_denbun(1)->dev_tbl.plc_index = 0x0203;
    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.index_no, 0x02);
    EXPECT_EQ(d.plc_index, 0x03);
    caps[0].q5 = 0;
    load_fake_driver(0);
    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.index_no, 0);
    EXPECT_EQ(d.plc_index, 0x03);
    // An internal entry: slot 0, the station byte from the entry.
    ret_index_read_denbun(1)->dev_tbl.dev_type = 0xA6;
    // A slot other than 0 is put into the entry to show that it is not handed on for an internal
    // device.
    ret_index_read_denbun(1)->dev_tbl.model_index = 3;
    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.model_index, 0);
    EXPECT_EQ(d.index_no, 0);
    EXPECT_EQ(d.plc_index, 0x03);
#else
    // In the normal mode the lower byte 0x02 is the unit and the port stays 0. With is_zb7_mode
    // set, the lower byte becomes the port and the upper byte 0x01 the unit.
    ret_index_read_denbun(1)->dev_tbl.dst_unit = 0x0102;
    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.port_no_org, 0);
    EXPECT_EQ(d.unit_no_org, 0x02);
    is_zb7_mode = TRUE;
    ASSERT_EQ(get_denbun_index_device(1, &d), OK);
    EXPECT_EQ(d.port_no_org, 0x02);
    EXPECT_EQ(d.unit_no_org, 0x01);
#endif
}

TEST_F(WriteTest, ErrorBitsLiveInSixteenWordsOfSixteenBits) {
    clear_index_refdev_err();
    struct Case {
        int no, row;
        WORD mask;
    };
    // The row is no / 16 and the bit no % 16: 17 gives row 1, bit 1, mask 0x0002, and 255 gives
    // the top bit of the last row.
    for (const Case c : {Case{0, 0, 0x0001}, Case{17, 1, 0x0002}, Case{15, 0, 0x8000}, Case{255, 15, 0x8000}}) {
        ERR_FLAG_INDEX f{};
        get_errflag_pos(c.no, &f);
        EXPECT_EQ(f.row, c.row);
        EXPECT_EQ(f.col, c.no % 16);
        EXPECT_EQ(f.pos, c.mask);
        // Input errors and index errors are separate sets, so each number is set and checked in
        // both.
        set_errflag_pos(c.no, 1, ERR_FLAG_KIND_INPUT);
        EXPECT_EQ(ErrFlagsForDataInput[c.row] & c.mask, c.mask);
        EXPECT_FALSE(is_enable_input(c.no));
        set_errflag_pos(c.no, 1, 0);
        EXPECT_TRUE(is_index_dberr_occured(c.no));
    }
    // Of the four numbers just 17 falls into row 1, so the whole word can be compared.
    EXPECT_EQ(ErrFlagsForIndexRefdev[1], 0x0002);
    // Clearing one leaves the others.
    set_errflag_pos(17, 0, ERR_FLAG_KIND_INPUT);
    EXPECT_TRUE(is_enable_input(17));
    EXPECT_FALSE(is_enable_input(0));
    set_errflag_pos(0, 2, ERR_FLAG_KIND_INPUT);   // any value but 1 clears
    EXPECT_TRUE(is_enable_input(0));
    // 15 and 255 are still set at this point, in different rows, so the search has to look beyond
    // the first word.
    EXPECT_TRUE(is_index_refdev_err_remained(ERR_FLAG_KIND_INPUT));
    set_errflag_pos(15, 0, ERR_FLAG_KIND_INPUT);
    set_errflag_pos(255, 0, ERR_FLAG_KIND_INPUT);
    EXPECT_FALSE(is_index_refdev_err_remained(ERR_FLAG_KIND_INPUT));
    // Clearing the last input bits has left the index bits of the same numbers standing.
    EXPECT_TRUE(is_index_refdev_err_remained(0));
    EXPECT_TRUE(is_index_refdev_err_remained(2));   // any other kind: the index bits

    // Numbers past the sets are ignored, in both directions.
    WORD before[ERR_FLAG_WORDS];
    // The index words are compared as a whole, so a number past the end that wrapped round to a
    // valid bit would be noticed.
    std::memcpy(before, ErrFlagsForIndexRefdev, sizeof before);
    set_errflag_pos(256, 1, 0);
    set_errflag_pos(1000, 1, ERR_FLAG_KIND_INPUT);
    set_errflag_pos(-1, 1, 0);
    EXPECT_EQ(std::memcmp(before, ErrFlagsForIndexRefdev, sizeof before), 0);
    EXPECT_FALSE(is_index_refdev_err_remained(ERR_FLAG_KIND_INPUT));
    // A number past the sets reads as free of errors: no index error for 256, input enabled for
    // 300.
    EXPECT_FALSE(is_index_dberr_occured(256));
    EXPECT_TRUE(is_enable_input(300));

    clear_index_refdev_err();
    // The index bits of 0, 15, 17 and 255 were set until the call above, so this checks a real
    // clearing.
    EXPECT_FALSE(is_index_refdev_err_remained(0));
    EXPECT_FALSE(is_index_dberr_occured(255));
}

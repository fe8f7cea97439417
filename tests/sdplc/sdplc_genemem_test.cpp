// The general-memory management table: a fresh table, reservations of the
// comment types with names, ranges, Head and checksum worked out by hand
// (XOR of the little-endian words at 0-508), and the table written to the
// ZB PLC simulator and read back.
#include "sdplc_fixture.h"

#include <cstring>
#include <vector>

#include "sdcard/sd_plc_api.h"

using sdplc_test::HandTable;

namespace {

std::vector<uint8_t> copy_of_table() {
    const uint8_t* p = get_genemem_info_area();
    return std::vector<uint8_t>(p, p + GENEMEM_TBL_SIZE);
}

uint16_t stored_sum() {
    const uint8_t* p = get_genemem_info_area();
    return static_cast<uint16_t>(p[510] | p[511] << 8);
}

}  // namespace

class SdPlcGenemem : public SdPlcSim {
protected:
    void SetUp() override {
        SdPlcSim::SetUp();
        // A PLC of type 0x60 with 32 KiB of general memory of type 0x0A.
        plc_is(0x60);
        get_plc_status_info()->genemem_type = 0x0A;
        get_plc_status_info()->genemem_size = 32;
        InitGeneMemMngTbl();
    }
};

TEST_F(SdPlcGenemem, FreshTableOfTheConnectedPlc) {
    HandTable want;
    want.head(0x55AA, 0x60, 32768, 0x0A);
    // 55AA ^ 0060 ^ 0100 ^ 8000 ^ 000A ^ 0107 (date 7, 1) ^ 0001 (day 1)
    want.le16(510, 0xD5C6);
    EXPECT_EQ(copy_of_table(), want.t);
    EXPECT_EQ(IsGeneMemCorrect(), 1);
    EXPECT_EQ(get_genemem_size(), 32768u);
    EXPECT_EQ(IsHaveKPXData(KPX_TYPE_KPX), FALSE);
    // Any byte changed without a new checksum makes the table incorrect.
    for (size_t at : {0u, 80u, 300u, 509u}) {
        get_genemem_info_area()[at] ^= 0x10;
        EXPECT_EQ(IsGeneMemCorrect(), 0) << at;
        get_genemem_info_area()[at] ^= 0x10;
    }
    EXPECT_EQ(IsGeneMemCorrect(), 1);
}

TEST_F(SdPlcGenemem, ReservationsOfTwoTypesFollowEachOther) {
    EXPECT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 1000), GENEMEM_OK);
    EXPECT_EQ(SetKPXTblArea(KPX_TYPE_CMT, 500), GENEMEM_OK);
    HandTable want;
    want.head(0x0001, 0x60, 32768, 0x0A);
    want.block(0, "ZBWIN30E", 512, 1511);  // eight characters, no terminator
    want.block(1, "COMMENT", 1512, 2011);
    // 0001^0060^0100^8000^000A^0107^0001 = 806D; slot 0: 425A^4957^334E^
    // 4530^0200^05E7 = 7A94; slot 1: 4F43^4D4D^4E45^0054^05E8^07DB = 4E2C.
    want.le16(510, 0xB4D5);
    EXPECT_EQ(copy_of_table(), want.t);
    EXPECT_EQ(stored_sum(), 0xB4D5);
    // Head 0x0001 (being written): not a correct table until the end.
    EXPECT_EQ(IsGeneMemCorrect(), 0);

    uint32_t sizes[GENEMEM_BLOCKS] = {};
    int count = 0;
    EXPECT_EQ(GetKPXGenememInfo(KPX_TYPE_KPX, sizes, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(sizes[0], 1000u);
    EXPECT_EQ(get_genemem_kpxblocknum(KPX_TYPE_CMT, 0), 1);
    EXPECT_EQ(get_genemem_kpxblocknum(KPX_TYPE_CMT, 1), 255);
    EXPECT_EQ(get_genemem_kpxblocknum(KPX_TYPE_PROJECT, 0), 255);
    EXPECT_TRUE(is_genemem_kpx_area(KPX_TYPE_KPX, 0));
    EXPECT_FALSE(is_genemem_kpx_area(KPX_TYPE_CMT, 0));
    EXPECT_TRUE(is_genemem_empty_area(2));
}

TEST_F(SdPlcGenemem, NameCompareTakesAllEightBytes) {
    // "COMMENTX" is not the 7-character name with its NUL.
    set_genemem_block_ident(KPX_TYPE_CMT, 0);
    get_genemem_info_area()[80 + 7] = 'X';
    EXPECT_FALSE(is_genemem_kpx_area(KPX_TYPE_CMT, 0));
    get_genemem_info_area()[80 + 7] = 0;
    EXPECT_TRUE(is_genemem_kpx_area(KPX_TYPE_CMT, 0));
}

TEST_F(SdPlcGenemem, ReReservationFillsItsOldGapThenTheNextFreeSlot) {
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 1000), GENEMEM_OK);
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_CMT, 500), GENEMEM_OK);
    // 1500 bytes: 1000 in the old gap 512-1511, 500 after the "COMMENT" block.
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 1500), GENEMEM_OK);
    EXPECT_EQ(get_genemem_startaddr(0), 512u);
    EXPECT_EQ(get_genemem_endaddr(0), 1511u);
    EXPECT_TRUE(is_genemem_kpx_area(KPX_TYPE_CMT, 1));
    EXPECT_TRUE(is_genemem_kpx_area(KPX_TYPE_KPX, 2));
    EXPECT_EQ(get_genemem_startaddr(2), 2012u);
    EXPECT_EQ(get_genemem_endaddr(2), 2511u);
    uint32_t sizes[GENEMEM_BLOCKS] = {};
    int count = 0;
    get_kpxhead_info(KPX_TYPE_KPX, sizes, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(sizes[0], 1000u);
    EXPECT_EQ(sizes[1], 500u);
}

TEST_F(SdPlcGenemem, EmptyGapsGiveZeroLengthBlocks) {
    // Slot 0 and slot 3 in use, slots 1 and 2 free between them with no
    // bytes left over.
    set_genemem_block_ident(KPX_TYPE_KPX, 0);
    set_genemem_blockoffset(0, 512, 1511);
    set_genemem_block_ident(KPX_TYPE_CMT, 3);
    set_genemem_blockoffset(3, 1512, 2011);
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_PROJECT, 300), GENEMEM_OK);
    uint32_t sizes[GENEMEM_BLOCKS] = {};
    int count = 0;
    get_kpxhead_info(KPX_TYPE_PROJECT, sizes, &count);
    ASSERT_EQ(count, 3);
    // Slots 1 and 2: start one past the end, nothing in them.
    EXPECT_EQ(get_genemem_startaddr(1), 1512u);
    EXPECT_EQ(get_genemem_endaddr(1), 1511u);
    EXPECT_EQ(sizes[0], 0u);
    EXPECT_EQ(sizes[1], 0u);
    EXPECT_EQ(get_genemem_startaddr(4), 2012u);
    EXPECT_EQ(get_genemem_endaddr(4), 2311u);
    EXPECT_EQ(sizes[2], 300u);
}

TEST_F(SdPlcGenemem, TooLargeIsFullAndKeepsWhatWasAssigned) {
    EXPECT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 32768 - 512 + 1), GENEMEM_FULL);
    EXPECT_EQ(get_genemem_startaddr(0), 512u);
    EXPECT_EQ(get_genemem_endaddr(0), 32767u);
    // Exactly the room there is fits.
    InitGeneMemMngTbl();
    EXPECT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 32768 - 512), GENEMEM_OK);
    EXPECT_EQ(SetKPXTblArea(KPX_TYPE_CMT, 1), GENEMEM_FULL);
}

TEST_F(SdPlcGenemem, UploadTableLaysProjectCommentsOverAClearedTable) {
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 1000), GENEMEM_OK);
    set_genemen_tblwritten();
    write_genemem_info(700);
    EXPECT_TRUE(is_genemem_kpx_area(KPX_TYPE_PROJECT, 0));
    EXPECT_EQ(get_genemem_startaddr(0), 512u);
    EXPECT_EQ(get_genemem_endaddr(0), 1211u);
    EXPECT_TRUE(is_genemem_empty_area(1));
    // Head as it was, checksum recomputed.
    EXPECT_EQ(IsGeneMemCorrect(), 1);
}

TEST_F(SdPlcGenemem, TableWrittenToThePlcReadsBackEqual) {
    sim.set_frame_bytes(200);
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 1000), GENEMEM_OK);
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_CMT, 2000), GENEMEM_OK);
    ASSERT_EQ(SetGenememWriteEnd(), 0);
    const std::vector<uint8_t> written = copy_of_table();
    EXPECT_EQ(sim.general_memory(0, GENEMEM_TBL_SIZE), written);
    EXPECT_EQ(IsGeneMemCorrect(), 1);
    std::memset(get_genemem_info_area(), 0, GENEMEM_TBL_SIZE);
    GENEMEM_STATE state = GENEMEM_FULL;
    EXPECT_EQ(GetGeneMemStatus(&state), 0);
    EXPECT_EQ(state, GENEMEM_OK);
    EXPECT_EQ(copy_of_table(), written);
}

TEST_F(SdPlcGenemem, StateBeforeATransfer) {
    GENEMEM_STATE state = GENEMEM_OK;
    // A fresh table without blocks.
    ASSERT_EQ(SetGenememWriteEnd(), 0);
    EXPECT_EQ(GetGeneMemStatus(&state), 0);
    EXPECT_EQ(state, GENEMEM_NO_DATA);
    // Head 0x0001 left by an interrupted download.
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 100), GENEMEM_OK);
    ASSERT_EQ(set_genemem_write_start(), 0);
    EXPECT_EQ(GetGeneMemStatus(&state), 0);
    EXPECT_EQ(state, GENEMEM_INCORRECT);
    // A project PLC looks for project comments only.
    ASSERT_EQ(SetGenememWriteEnd(), 0);
    plc_is(0xB0);
    EXPECT_EQ(GetGeneMemStatus(&state), 0);
    EXPECT_EQ(state, GENEMEM_NO_DATA);
    // No general memory: no request at all.
    plc_is('A');
    const size_t before = sim.requests().size();
    EXPECT_EQ(GetGeneMemStatus(&state), 0);
    EXPECT_EQ(state, GENEMEM_NO_MEM);
    EXPECT_EQ(sim.requests().size(), before);
    // A silent PLC: the read's failure.
    plc_is(0x60);
    silence_moves_clock(SD_PLC_TIMEOUT_MS);
    zbsim::Fault quiet;
    quiet.silence = true;
    sim.push_fault(quiet);
    EXPECT_EQ(GetGeneMemStatus(&state), SD_PLC_NO_REPLY);
}

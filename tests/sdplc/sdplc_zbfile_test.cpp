// The ZB program file and project file records: the CRC-16 against an
// independent implementation (python3-crcmod), the analysis of a source on
// the host board's card (every header and table field, the send sizes,
// the refusals of damaged files) and the download image block by block,
// the system-register header taken from the ZB PLC simulator.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_zbfile.h"
#include "sdplc/sdplc_fixture.h"
#include "support/test_root.h"
#include "support/zb_program_file.h"

using zbfile::ZbProgram;
using zbfile::ZbProject;

namespace {

// crcmod's "crc-16-mcrf4xx" over the bytes of a file, by Debian's own
// python3 (the package serves that interpreter).
int crcmod_of(const std::string& path) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys,crcmod.predefined as p;"
        "print(p.mkPredefinedCrcFun('crc-16-mcrf4xx')(open(sys.argv[1],'rb').read()))\" " + path;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    int v = -1;
    if (std::fscanf(p, "%d", &v) != 1) v = -1;
    pclose(p);
    return v;
}

}  // namespace

class ZbCrc : public RootTest {};

TEST_F(ZbCrc, AgreesWithCrcmodOnRandomBuffersAndTheCheckString) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(CalCRC_CCITT(CRC_CCITT_INIT, check, sizeof check), 0x6F91);
    EXPECT_EQ(CalCRC_CCITT(CRC_CCITT_INIT, check, 0), 0xFFFF);
    EXPECT_EQ(CalCRC_CCITT(CRC_CCITT_INIT, nullptr, 0), 0xFFFF);
    std::mt19937 rng(73);
    for (size_t n : {1u, 2u, 15u, 126u, 160u, 511u, 4096u, 70001u}) {
        std::vector<uint8_t> buf(n);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        const std::string path = root.path("/tmp/crc.bin");
        root.write_file("/tmp/crc.bin", buf);
        const int want = crcmod_of(path);
        ASSERT_GE(want, 0) << "python3-crcmod missing for /usr/bin/python3";
        EXPECT_EQ(CalCRC_CCITT(CRC_CCITT_INIT, buf.data(), static_cast<uint32_t>(n)), want) << n;
        EXPECT_EQ(zbfile::crc16_mcrf4xx(buf.data(), n), want) << n;
        // In two pieces, the second continuing from the first's value.
        const uint16_t half = CalCRC_CCITT(CRC_CCITT_INIT, buf.data(), static_cast<uint32_t>(n / 2));
        EXPECT_EQ(CalCRC_CCITT(half, buf.data() + n / 2, static_cast<uint32_t>(n - n / 2)), want) << n;
        // From an open file, read in pieces.
        PCFD fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(file_read_CalCRC_CCITT(CRC_CCITT_INIT, fd, static_cast<uint32_t>(n)), want) << n;
        // Asking past the end of the file fails.
        lseek(fd, 0, SEEK_SET);
        EXPECT_EQ(file_read_CalCRC_CCITT(CRC_CCITT_INIT, fd, static_cast<uint32_t>(n + 1)), -1) << n;
        close(fd);
    }
}

TEST(ZbRecords, HeaderAndTableEntryDecodeAndEncodeFieldByField) {
    const uint8_t h[17] = {'Z', 'B', 0, 0, 0xFE, 0xFF, 0x00, 0x01, 0x60, 0x01, 0x02, 83, 0, 0, 0, 5, 0};
    ZB_HEADER z{};
    decode_zb_header(h, &z);
    EXPECT_EQ(std::memcmp(z.discrim_char, "ZB\0\0", 4), 0);
    EXPECT_EQ(z.discrim_info, 0xFFFE);
    EXPECT_EQ(z.version, 0x0100);
    EXPECT_EQ(z.plc_info.zb_code, 0x60);
    EXPECT_EQ(z.plc_info.zb_extension, 0x0201);
    EXPECT_EQ(z.info_seek, 83u);
    EXPECT_EQ(z.info_num, 5);
    uint8_t back[17] = {};
    encode_zb_header(z, back);
    EXPECT_EQ(std::memcmp(back, h, 17), 0);
    // 7 bytes, no padding: the ZOR type 501 (F5 01), version, offset.
    const uint8_t e[7] = {0xF5, 0x01, 0x10, 0x78, 0x56, 0x34, 0x12};
    ZB_DATA_MNG_INFO m{};
    decode_zb_mng_info(e, &m);
    EXPECT_EQ(m.type, 501);
    EXPECT_EQ(m.version, 0x10);
    EXPECT_EQ(m.data_seek, 0x12345678u);
    uint8_t eb[7] = {};
    encode_zb_mng_info(m, eb);
    EXPECT_EQ(std::memcmp(eb, e, 7), 0);
}

// A source on the card and the SD-PLC work memory, the ZB PLC simulator
// behind the PLC port.
class ZbSource : public SdPlcSim {
protected:
    void SetUp() override {
        SdPlcSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        set_size_one_rom_block(2048);
    }
    void TearDown() override {
        close_plc_file_err();
        set_sd_target_filetype(0);
        get_sd_target_filename()[0] = '\0';
        // No source: the project protection read here is forgotten.
        init_sd_plc_analysis_zb();
        EXPECT_EQ(is_zb0hfile_exsist_password(), FALSE);
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name, bytes);
    }
    // Chooses the program and runs the analysis: its result. The work
    // memory is rebuilt with the request layer's buffers, as every set-up
    // of an operation does: rebuilt alone, the image buffer would lie over
    // the old send and receive buffers.
    STATUS choose(const char* name, uchar kind) {
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        set_sd_target_filetype(kind);
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
        return init_sd_plc_analysis();
    }
    STATUS sizes(int32_t prog[2], int32_t zor[3]) {
        int32_t comment[3] = {0, 0, 0};
        return get_plc_send_size(prog, zor, comment);
    }
    // Blocks until completion (at most limit): the bytes of each block.
    std::vector<std::vector<uint8_t>> blocks_of(bool zor = false, int zor_type = 1, int limit = 200) {
        std::vector<std::vector<uint8_t>> out;
        for (int i = 0; i < limit; ++i) {
            uint8_t* buf = nullptr;
            uint32_t n = 0;
            const PLC_FILE_RESULT r = zor ? create_zor_config(zor_type, &buf, &n) : create_rom_file(&buf, &n);
            if (r == PLC_FILE_ERROR) {
                out.push_back({});
                return out;
            }
            out.emplace_back(buf, buf + n);
            if (r == PLC_FILE_COMPLETE) return out;
        }
        return out;
    }
};

TEST_F(ZbSource, EveryHeaderAndTableFieldOfATwoAreaFileWithAllAreas) {
    ZbProgram p;
    p.code = 0x60;
    p.extension = 0x0301;  // low byte 1: the second program area
    p.sysreg = zbfile::pattern(3840, 1);
    p.sysreg[814] = 1;  // word 407: the ZOR areas go to the PLC
    p.sysreg[815] = 0;
    p.programs = {zbfile::pattern(1000, 2), zbfile::pattern(301, 3)};
    p.machine = zbfile::pattern(64, 4);
    p.config = zbfile::pattern(33, 5);
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    const auto file = p.bytes();
    put("big.zb", file);
    ASSERT_EQ(choose("big", PLC_LIST_KIND_PROGRAM), OK);
    const ZB_DATA_INFO* z = get_zb_data_info();
    EXPECT_STREQ(z->filename, "big.zb");
    EXPECT_EQ(std::memcmp(z->header.discrim_char, "ZB\0\0", 4), 0);
    EXPECT_EQ(z->header.discrim_info, 0xFFFE);
    EXPECT_EQ(z->header.version, 0x0100);
    EXPECT_EQ(z->header.plc_info.zb_code, 0x60);
    EXPECT_EQ(z->header.plc_info.zb_extension, 0x0301);
    EXPECT_EQ(z->header.info_seek, 83u);
    ASSERT_EQ(z->header.info_num, 5);
    const uint16_t types[] = {1, 2, 3, 4, 501};
    // The first area right after the 5 entries; each next one after the
    // previous area's length.
    const uint32_t sys_at = 83 + 35, prog_at = sys_at + 40 + 3840, mach_at = prog_at + 10 + 40 + 1000 + 40 + 301,
                   conf_at = mach_at + 40 + 64, zor_at = conf_at + 40 + 33;
    const uint32_t seeks[] = {sys_at, prog_at, mach_at, conf_at, zor_at};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(z->mng_info[i].type, types[i]) << i;
        EXPECT_EQ(z->mng_info[i].version, 0x10) << i;
        EXPECT_EQ(z->mng_info[i].data_seek, seeks[i]) << i;
        EXPECT_EQ(p.seek_of(types[i]), seeks[i]) << i;
    }
    EXPECT_TRUE(z->sysreg.is_have_data && z->program.info.is_have_data && z->machine.is_have_data &&
                z->config.is_have_data && z->zor_config.info.is_have_data);
    EXPECT_EQ(z->is_SecondProgPlc, TRUE);

    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    EXPECT_EQ(z->prog_header.area_cnt, 2);
    EXPECT_EQ(z->prog_header.seek[0], prog_at + 10);
    EXPECT_EQ(z->prog_header.seek[1], prog_at + 10 + 40 + 1000);
    EXPECT_EQ(z->program.prog_size[0], 1000);
    EXPECT_EQ(z->program.prog_size[1], 302);  // 151 words: the odd byte rounded up
    EXPECT_EQ(z->sysreg.size, 3840);
    EXPECT_EQ(z->machine.size, 64);
    EXPECT_EQ(z->config.size, 34);
    // Set W: 256-byte header, 3840 bytes of system register; 0x60 is never
    // an end code.
    EXPECT_EQ(prog[0], 256 + 3840 + 1000 + 64 + 34);
    EXPECT_EQ(prog[1], 256 + 3840 + 302 + 64 + 34);
    EXPECT_EQ(z->last_phase[0], 5);
    EXPECT_EQ(z->last_phase[1], 5);
    EXPECT_EQ(z->zor_config_mng.info_num, 3u);
    EXPECT_EQ(z->zor_config_mng.zor_config_mng_info[0].data_seek, zor_at + 28);
    EXPECT_EQ(z->zor_config_mng.zor_config_mng_info[1].data_seek, zor_at + 28 + 4 + 14);
    EXPECT_EQ(z->zor_config_mng.zor_config_mng_info[2].type, 3);
    EXPECT_EQ(zor[0], 14);
    EXPECT_EQ(zor[1], 400);
    EXPECT_EQ(zor[2], 3000);
}

TEST_F(ZbSource, Word407OtherThanOneSendsNoZorArea) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    put("nozor.zb", p.bytes());
    ASSERT_EQ(choose("nozor", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {5, 5, 5};
    ASSERT_EQ(sizes(prog, zor), OK);
    EXPECT_EQ(zor[0], 0);
    // 0x47: 32 + 992 + program, no end code.
    EXPECT_EQ(prog[0], 32 + 992 + 100);
    EXPECT_EQ(prog[1], 0);
}

TEST_F(ZbSource, NoProgramOutsideSetNEndsWithTheEndCode) {
    ZbProgram p;
    p.code = 0x40;
    put("sys.zb", p.bytes());
    ASSERT_EQ(choose("sys", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    EXPECT_EQ(get_zb_data_info()->header.info_num, 1);
    EXPECT_EQ(prog[0], 32 + 992 + 2);
    EXPECT_EQ(get_zb_data_info()->last_phase[0], 3);
}

TEST_F(ZbSource, DamagedFilesAreRefused) {
    ZbProgram good;
    good.programs = {zbfile::pattern(100, 2)};
    good.machine = zbfile::pattern(10, 3);
    good.with_zor = true;
    good.sysreg[814] = 1;
    good.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    const auto g = good.bytes();
    const uint32_t prog_at = good.seek_of(2), zor_at = good.seek_of(501);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool at_header;  // refused when the header is read, else by the size query
    };
    auto with = [&](size_t at, std::vector<uint8_t> v) {
        auto f = g;
        for (size_t i = 0; i < v.size(); ++i) f.at(at + i) = v[i];
        return f;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(g.begin(), g.begin() + static_cast<long>(n)); };
    const std::vector<Case> cases = {
        {"header cut", cut(16), true},
        {"table cut", cut(83 + 7 * 4 - 1), true},
        {"15 table entries", with(15, {15, 0}), true},
        {"sysreg data cut", cut(good.seek_of(1) + 40 + 991), false},
        {"program cut", cut(prog_at + 6 + 40 + 99), false},
        {"last ZOR part cut", cut(g.size() - 2), false},
        {"3 program areas", with(prog_at, {3, 0}), false},
        {"0 program areas", with(prog_at, {0, 0}), false},
        {"program of 0 words", with(prog_at + 6, {0, 0, 0, 0}), false},
        {"4 ZOR parts", with(zor_at, {4, 0, 0, 0}), false},
        {"system register longer than its 992 bytes", with(good.seek_of(1), {0xF1, 0x01, 0, 0}), false},
    };
    for (const Case& c : cases) {
        put("bad.zb", c.bytes);
        const STATUS h = choose("bad", PLC_LIST_KIND_PROGRAM);
        if (c.at_header) {
            EXPECT_EQ(h, -1) << c.what;
        } else {
            ASSERT_EQ(h, OK) << c.what;
            int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
            EXPECT_EQ(sizes(prog, zor), -1) << c.what;
        }
        EXPECT_EQ(is_sd_plc_file_open(), FALSE) << c.what;
    }
    // A name that leaves the PLC folder is never opened.
    EXPECT_EQ(choose("../bad", PLC_LIST_KIND_PROGRAM), -1);
    put("good.zb", g);
    EXPECT_EQ(choose("good", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    EXPECT_EQ(sizes(prog, zor), OK);
}

TEST_F(ZbSource, ProjectProtectionAndImageSize) {
    ZbProject pj;
    pj.parts = {{0x30, 1, zbfile::pattern(600, 9)}, {0x82, 2, zbfile::pattern(2000, 10)}};
    pj.password = true;
    for (size_t i = 0; i < 32; ++i) pj.password_data[i] = static_cast<uint8_t>('a' + i % 26);
    pj.no_upload = true;
    put("proj/AUTOEXEC.ZB0H", pj.bytes());
    ASSERT_EQ(choose("proj", PLC_LIST_KIND_PROJECT), OK);
    const ZB_DATA_INFO* z = get_zb_data_info();
    EXPECT_EQ(is_project_source(), TRUE);
    EXPECT_EQ(z->header.plc_info.zb_code, 0xB1);  // an entry of code 0x82
    EXPECT_EQ(is_zb0hfile_exsist_password(), TRUE);
    EXPECT_EQ(is_zb0hfile_limit_setting(), FALSE);
    EXPECT_EQ(is_zb0hfile_no_upload_setting(), TRUE);
    uint8_t pw[32];
    get_zb0hfile_password(pw);
    EXPECT_EQ(std::memcmp(pw, pj.password_data.data(), 32), 0);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    // Header 128 + CPU configuration 128 + the parts; the security entry
    // (code 10) is not counted.
    EXPECT_EQ(prog[0], 128 + 128 + 600 + 2000);
    EXPECT_EQ(z->last_phase[0], 2);

    // Refused: a damaged header CRC, 13 entries, a file shorter than its image.
    auto bad_crc = pj;
    bad_crc.dummy = 0;  // changes the header after its CRC is taken below
    auto bytes = bad_crc.bytes();
    {
        auto h = pj.header_plain();
        h[122] ^= 1;  // CRC no longer matches
        AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), h.data(), 128);
        std::copy(h.begin(), h.end(), bytes.begin());
    }
    put("crc/AUTOEXEC.ZB0H", bytes);
    EXPECT_EQ(choose("crc", PLC_LIST_KIND_PROJECT), -1);
    auto many = pj;
    many.num_override = 13;
    put("many/AUTOEXEC.ZB0H", many.bytes());
    EXPECT_EQ(choose("many", PLC_LIST_KIND_PROJECT), -1);
    auto shortf = pj.bytes();
    shortf.pop_back();
    put("short/AUTOEXEC.ZB0H", shortf);
    ASSERT_EQ(choose("short", PLC_LIST_KIND_PROJECT), OK);
    EXPECT_EQ(sizes(prog, zor), -1);
}

namespace {

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> all;
    for (const auto& b : blocks) all.insert(all.end(), b.begin(), b.end());
    return all;
}
std::vector<size_t> lengths(const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<size_t> v;
    for (const auto& b : blocks) v.push_back(b.size());
    return v;
}
// The PLC's system-register header with words 0-2 set to 0, 0xAA55, 0x55AA
// (and words 16-127 cleared in the 128-word form).
std::vector<uint8_t> image_header(std::vector<uint8_t> plc) {
    plc[0] = 0;
    plc[1] = 0;
    plc[2] = 0x55;
    plc[3] = 0xAA;
    plc[4] = 0xAA;
    plc[5] = 0x55;
    if (plc.size() == 256) std::fill(plc.begin() + 32, plc.end(), 0);
    return plc;
}
std::vector<uint8_t> padded(std::vector<uint8_t> v, size_t n, uint8_t fill) {
    v.resize(n, fill);
    return v;
}

}  // namespace

TEST_F(ZbSource, RomImageInBlocksWithItsFillsAndHeaderWords) {
    ZbProgram p;
    p.sysreg = zbfile::pattern(500, 1);
    p.programs = {zbfile::pattern(3000, 2)};
    p.machine = zbfile::pattern(10, 3);
    p.config = zbfile::pattern(5, 4);
    put("img.zb", p.bytes());
    plc_is(0x47);
    const auto head = zbfile::pattern(32, 0x90);
    sim.set_sysreg(head);
    ASSERT_EQ(choose("img", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    ASSERT_EQ(prog[0], 32 + 992 + 3000 + 10 + 6);
    const auto blocks = blocks_of();
    EXPECT_EQ(lengths(blocks), (std::vector<size_t>{2048, 1992}));
    std::vector<uint8_t> want = image_header(head);
    zbfile::append(want, padded(p.sysreg, 992, 0x00));
    zbfile::append(want, p.programs[0]);
    zbfile::append(want, p.machine);
    // 5 configuration bytes are 3 words: the sixth byte is the 0x00 fill.
    zbfile::append(want, padded(p.config, 6, 0x00));
    EXPECT_EQ(joined(blocks), want);
    EXPECT_EQ(is_sd_plc_file_open(), FALSE);
}

TEST_F(ZbSource, LastPhaseEndingOnTheBlockBoundaryCompletesInTheSameCall) {
    ZbProgram p;
    p.programs = {zbfile::pattern(4096 - 1024, 2)};
    put("edge.zb", p.bytes());
    plc_is(0x47);
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    ASSERT_EQ(choose("edge", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    EXPECT_EQ(lengths(blocks_of()), (std::vector<size_t>{2048, 2048}));
    // 118-byte blocks: 4096 = 34 × 118 + 84.
    ASSERT_EQ(choose("edge", PLC_LIST_KIND_PROGRAM), OK);
    ASSERT_EQ(sizes(prog, zor), OK);
    set_size_one_rom_block(118);
    const auto small = blocks_of();
    ASSERT_EQ(small.size(), 35u);
    EXPECT_EQ(small.front().size(), 118u);
    EXPECT_EQ(small.back().size(), 84u);
    EXPECT_EQ(joined(small).size(), 4096u);
}

TEST_F(ZbSource, SysregCapacityPadsProgramAndMachineDataAndWritesF8FA) {
    ZbProgram p;
    p.code = 0x50;
    p.sysreg = zbfile::pattern(992, 1);
    // Words 0-2: capacity 2 (1535 steps), one machine-data block, no
    // configuration block.
    p.sysreg[0] = 2;
    p.sysreg[1] = 0;
    p.sysreg[2] = 1;
    p.sysreg[3] = 0;
    p.sysreg[4] = 0;
    p.sysreg[5] = 0;
    p.programs = {zbfile::pattern(100, 2)};
    p.machine = zbfile::pattern(10, 3);
    put("cap.zb", p.bytes());
    plc_is(0x50);
    const auto head = zbfile::pattern(64, 0x21);
    sim.set_program(0, head);
    sim.set_frame_bytes(1024);
    ASSERT_EQ(choose("cap", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    const int32_t program_bytes = 2 * (2 * 1024 - 513);
    ASSERT_EQ(prog[0], 32 + 992 + program_bytes + 2 + 2048);
    const auto all = joined(blocks_of());
    std::vector<uint8_t> want = image_header(std::vector<uint8_t>(head.begin(), head.begin() + 32));
    zbfile::append(want, p.sysreg);
    zbfile::append(want, padded(p.programs[0], static_cast<size_t>(program_bytes), 0xFF));
    zbfile::append(want, {0xFA, 0xF8});
    zbfile::append(want, padded(p.machine, 2048, 0xFF));
    // The header words the panel sets, the rest of the header as the
    // PLC's read gave it, then everything behind the header.
    EXPECT_EQ(all, want);
}

TEST_F(ZbSource, SecondProgramAreaHasItsOwnHeaderAndImage) {
    ZbProgram p;
    p.code = 0x60;
    p.extension = 1;
    p.sysreg = zbfile::pattern(3840, 1);
    p.programs = {zbfile::pattern(700, 2), zbfile::pattern(90, 3)};
    put("two.zb", p.bytes());
    plc_is(0x60);
    const auto head = zbfile::pattern(256, 0x40);
    sim.set_sysreg(head);
    sim.set_frame_bytes(1024);
    ASSERT_EQ(choose("two", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    const auto first = joined(blocks_of());
    set_sd_plc_program_num(1);
    init_sd_plc_analysis_zb_phase();
    const auto second = joined(blocks_of());
    std::vector<uint8_t> want0 = image_header(head), want1 = image_header(head);
    zbfile::append(want0, p.sysreg);
    zbfile::append(want0, p.programs[0]);
    zbfile::append(want1, p.sysreg);
    zbfile::append(want1, p.programs[1]);
    EXPECT_EQ(first, want0);
    EXPECT_EQ(second, want1);
}

TEST_F(ZbSource, ZorAreasAreCopiedAsStoredAndPaddedToTheirSize) {
    ZbProgram p;
    p.sysreg[814] = 1;
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    const auto file = p.bytes();
    put("zor.zb", file);
    ASSERT_EQ(choose("zor", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    const ZB_DATA_INFO* z = get_zb_data_info();
    for (int t = 1; t <= 3; ++t) {
        init_sd_plc_analysis_zb_phase_zor_config();
        const auto blocks = blocks_of(true, t);
        const size_t at = z->zor_config_mng.zor_config_mng_info[t - 1].data_seek + 4;
        const size_t n = p.zor[t - 1].size();
        EXPECT_EQ(joined(blocks), std::vector<uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + n)))
            << t;
        EXPECT_EQ(blocks.size(), (n + 2047) / 2048) << t;
    }
}

TEST_F(ZbSource, ProjectImageHasTheRebuiltHeadCountedOnce) {
    ZbProject pj;
    pj.parts = {{0x30, 1, zbfile::pattern(600, 9)}, {0x31, 2, zbfile::pattern(2000, 10)}};
    pj.password = true;
    for (size_t i = 0; i < 32; ++i) pj.password_data[i] = static_cast<uint8_t>(0x41 + i);
    put("proj/AUTOEXEC.ZB0H", pj.bytes());
    ASSERT_EQ(choose("proj", PLC_LIST_KIND_PROJECT), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    set_size_one_rom_block(2000);
    const auto blocks = blocks_of();
    // 256 head bytes and 1744 data bytes, then the other 856.
    EXPECT_EQ(lengths(blocks), (std::vector<size_t>{2000, 856}));
    const auto all = joined(blocks);
    ASSERT_EQ(all.size(), 128u + 128 + 2600);
    // The header less its security entry, entries moved down, CRCs 0.
    const auto plain = pj.header_plain();
    std::vector<uint8_t> want_head(128, 0);
    zbfile::le16(want_head, 0, 3);
    for (int k = 0; k < 3; ++k) {
        std::copy(plain.begin() + 2 + 10 * (k + 1), plain.begin() + 2 + 10 * (k + 1) + 8, want_head.begin() + 2 + 10 * k);
    }
    std::copy(plain.begin() + 122, plain.begin() + 126, want_head.begin() + 122);
    zbfile::le16(want_head, 126, zbfile::rd16(plain, 126));
    EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 128), want_head);
    // The CPU configuration carries the password, enciphered.
    std::vector<uint8_t> cpu(all.begin() + 128, all.begin() + 256);
    ASSERT_EQ(AesDecrypt(get_aes_fix_key(AES_KEY_PROJECT), cpu.data(), 128), 0);
    auto want_cpu = ZbProject::cpu_plain();
    zbfile::le16(want_cpu, 10, 0x5555);
    std::copy(pj.password_data.begin(), pj.password_data.end(), want_cpu.begin() + 48);
    EXPECT_EQ(cpu, want_cpu);
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + 256, all.end()), pj.data());
    // An image within one block: completed in the first call.
    ZbProject tiny;
    put("tiny/AUTOEXEC.ZB0H", tiny.bytes());
    ASSERT_EQ(choose("tiny", PLC_LIST_KIND_PROJECT), OK);
    ASSERT_EQ(sizes(prog, zor), OK);
    EXPECT_EQ(lengths(blocks_of()), (std::vector<size_t>{256}));
}

// ---- the whole download against the simulator ----

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/mmap.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_download.h"

namespace {

// ZOR words as the PLC holds them: the PLC's byte order, first byte high.
std::vector<uint16_t> plc_words(const std::vector<uint8_t>& b) {
    std::vector<uint16_t> w;
    for (size_t i = 0; i + 1 < b.size(); i += 2) w.push_back(static_cast<uint16_t>(b[i] << 8 | b[i + 1]));
    return w;
}
size_t count_of(const std::vector<std::string>& reqs, const std::string& part) {
    size_t n = 0;
    for (const auto& r : reqs) n += r.find(part) != std::string::npos ? 1 : 0;
    return n;
}

}  // namespace

class ZbDownload : public ZbSource {
protected:
    // The memory map's shared work area holds the small records of the
    // SD-PLC work memory, as on the panel; the two 32 KiB buffers (read
    // and send) share the sound buffer.
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        ASSERT_EQ(init_mmap(), OK);
        ZbSource::SetUp();
    }
    void TearDown() override {
        ZbSource::TearDown();
        exit_mmap();
        // The SD-PLC records go back to memory that outlives the map, for
        // the suites that follow.
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }
    // The download set up as the SD menu does it: modules, the PLC's
    // status, the general-memory table reserved for each comment size.
    uint16_t start(const char* name, uchar kind, uint8_t type, std::vector<std::pair<uint8_t, uint32_t>> comments) {
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        set_sd_target_filetype(kind);
        EXPECT_EQ(init_download_modules(), OK);
        plc_is(type);
        get_plc_status_info()->genemem_type = 0x0A;
        get_plc_status_info()->genemem_size = 32;
        init_genemem_info_area();
        for (auto [t, size] : comments) EXPECT_EQ(SetKPXTblArea(t, size), 0);
        return get_download_cnt();
    }
    // download_plc until the SD file count is used up: the steps made.
    int run_all() {
        int steps = 0;
        while (get_sd_file_datanum() > 0 && steps < 1000) {
            EXPECT_EQ(download_plc(), OK) << "step " << steps;
            ++steps;
            if (HasFailure()) break;
        }
        return steps;
    }
};

TEST_F(ZbDownload, ProgramZorAndCommentsReachThePlcInTheirPhases) {
    ZbProgram p;
    p.sysreg = zbfile::pattern(992, 1);
    p.sysreg[814] = 1;
    p.sysreg[815] = 0;
    p.programs = {zbfile::pattern(3000, 2)};
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    put("full.zb", p.bytes());
    const auto kpx = zbfile::pattern(5000, 11);
    put("full.kpx", kpx);
    const auto head = zbfile::pattern(32, 0x90);
    sim.set_sysreg(head);
    const uint16_t count = start("full", PLC_LIST_KIND_PROGRAM, 0x47, {{KPX_TYPE_KPX, 5000}});
    // Image 32 + 992 + 3000 = 4024: 2 blocks; ZOR 14, 400, 3000: 1 + 1 + 2;
    // comments 5000 in one general-memory block: 3 portions.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(get_sd_file_datanum(), 9);
    EXPECT_EQ(run_all(), 9);
    EXPECT_EQ(get_plc_dl_ctrl_info()->download_phase, DL_PHASE_END);
    std::vector<uint8_t> image = image_header(head);
    zbfile::append(image, p.sysreg);
    zbfile::append(image, p.programs[0]);
    EXPECT_EQ(sim.program(0), image);
    EXPECT_EQ(sim.zor_config(0, 7), plc_words(p.zor[0]));
    EXPECT_EQ(sim.zor_config(100, 200), plc_words(p.zor[1]));
    EXPECT_EQ(sim.zor_config(300, 1500), plc_words(p.zor[2]));
    EXPECT_EQ(sim.general_memory(512, 5000), kpx);
    const auto table = sim.general_memory(0, 512);
    EXPECT_EQ(zbfile::rd16(table, 0), 0x55AA);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.data() + 80), 8), "ZBWIN30E");
    // One program request; one ZOR request per area over its word range.
    const auto reqs = sim.requests();
    EXPECT_EQ(count_of(reqs, "#020"), 1u);
    EXPECT_EQ(count_of(reqs, "#230000000000000006"), 1u);
    EXPECT_EQ(count_of(reqs, "#23000000640000012B"), 1u);
    EXPECT_EQ(count_of(reqs, "#230000012C00000707"), 1u);
}

TEST_F(ZbDownload, WithoutCommentsOneStepWritesAFreshTable) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    put("bare.zb", p.bytes());
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    sim.set_general_memory(0, std::vector<uint8_t>(512, 0x77));
    const uint16_t count = start("bare", PLC_LIST_KIND_PROGRAM, 0x47, {});
    EXPECT_EQ(count, 1 + 1);
    EXPECT_EQ(get_plc_dl_ctrl_info()->is_genemem_init, TRUE);
    EXPECT_EQ(run_all(), 2);
    const auto table = sim.general_memory(0, 512);
    EXPECT_EQ(zbfile::rd16(table, 0), 0x55AA);
    EXPECT_EQ(zbfile::rd32(table, 6), 32768u);
    EXPECT_EQ(table[80], 0);  // no block
}

TEST_F(ZbDownload, CommentsThatDoNotFitAreNeitherCountedNorSent) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    put("full.zb", p.bytes());
    put("full.kpx", zbfile::pattern(100, 3));
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    std::snprintf(get_sd_target_filename(), 257, "%s", "full");
    set_sd_target_filetype(PLC_LIST_KIND_PROGRAM);
    ASSERT_EQ(init_download_modules(), OK);
    plc_is(0x47);
    set_genemem_full();
    EXPECT_EQ(get_download_cnt(), 1);
    EXPECT_EQ(run_all(), 1);
    EXPECT_EQ(count_of(sim.requests(), "#3B"), 0u);
}

TEST_F(ZbDownload, SecondProgramAreaGoesAsArea1AndArea2) {
    ZbProgram p;
    p.code = 0x60;
    p.extension = 1;
    p.sysreg = zbfile::pattern(3840, 1);
    p.programs = {zbfile::pattern(700, 2), zbfile::pattern(90, 3)};
    put("two.zb", p.bytes());
    const auto head = zbfile::pattern(256, 0x40);
    sim.set_sysreg(head);
    sim.set_frame_bytes(1024);
    const uint16_t count = start("two", PLC_LIST_KIND_PROGRAM, 0x60, {});
    // 256 + 3840 + 700 = 4796 and 256 + 3840 + 90 = 4186: 3 + 3 blocks, and
    // the table step.
    EXPECT_EQ(count, 7);
    EXPECT_EQ(run_all(), 7);
    const auto reqs = sim.requests();
    EXPECT_EQ(count_of(reqs, "#EX0002010"), 1u);
    EXPECT_EQ(count_of(reqs, "#EX0002020"), 1u);
    const auto area1 = sim.program(1), area2 = sim.program(2);
    ASSERT_EQ(area1.size(), 4796u);
    ASSERT_EQ(area2.size(), 4186u);
    // Each area starts with its own "#1D4" read of the header, every byte.
    EXPECT_EQ(std::vector<uint8_t>(area1.begin(), area1.begin() + 256), image_header(head));
    EXPECT_EQ(std::vector<uint8_t>(area2.begin(), area2.begin() + 256), image_header(head));
    EXPECT_EQ(std::vector<uint8_t>(area1.begin() + 256, area1.begin() + 256 + 3840), p.sysreg);
    EXPECT_EQ(std::vector<uint8_t>(area1.end() - 700, area1.end()), p.programs[0]);
    EXPECT_EQ(std::vector<uint8_t>(area2.end() - 90, area2.end()), p.programs[1]);
}

TEST_F(ZbDownload, SmallFramePlcUses118ByteBlocks) {
    ZbProgram p;
    p.code = 0x40;
    p.programs = {zbfile::pattern(500, 2)};
    put("small.zb", p.bytes());
    sim.set_program(0, zbfile::pattern(64, 0x21));
    sim.set_frame_bytes(1024);
    // 0x40 has no general memory: no table step.
    const uint16_t count = start("small", PLC_LIST_KIND_PROGRAM, 0x40, {});
    EXPECT_EQ(count, (32 + 992 + 500 + 117) / 118);
    EXPECT_EQ(run_all(), count);
    const auto area = sim.program(0);
    ASSERT_EQ(area.size(), 32u + 992 + 500);
    EXPECT_EQ(std::vector<uint8_t>(area.end() - 500, area.end()), p.programs[0]);
}

TEST_F(ZbDownload, ProjectCommentsFirstThenTheProjectImage) {
    ZbProject pj;
    pj.parts = {{0x30, 1, zbfile::pattern(600, 9)}, {0x31, 2, zbfile::pattern(2000, 10)}};
    put("proj/AUTOEXEC.ZB0H", pj.bytes());
    std::vector<uint8_t> comment(512, 0);
    const auto cdata = zbfile::pattern(3000, 12);
    zbfile::append(comment, cdata);
    put("proj/COMMENT.ZB0H", comment);
    const uint16_t count = start("proj", PLC_LIST_KIND_PROJECT, 0xB0, {{KPX_TYPE_PROJECT, 3000}});
    // Comments 3000 in 2000-byte portions: 2; image 2856: 2.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(run_all(), 4);
    EXPECT_EQ(sim.general_memory(512, 3000), cdata);
    const auto img = sim.project();
    ASSERT_EQ(img.size(), 2856u);
    EXPECT_EQ(std::vector<uint8_t>(img.begin() + 256, img.end()), pj.data());
    const auto reqs = sim.requests();
    size_t first_3b = reqs.size(), first_prj = reqs.size();
    for (size_t i = 0; i < reqs.size(); ++i) {
        if (first_3b == reqs.size() && reqs[i].find("#3B") != std::string::npos) first_3b = i;
        if (first_prj == reqs.size() && reqs[i].find("#EX0002000") != std::string::npos) first_prj = i;
    }
    EXPECT_LT(first_3b, first_prj);
}

TEST_F(ZbDownload, EmptyGeneralMemoryBlockIsPassedOverWithoutAStep) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    put("gap.zb", p.bytes());
    const auto kpx = zbfile::pattern(3000, 13);
    put("gap.kpx", kpx);
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    std::snprintf(get_sd_target_filename(), 257, "%s", "gap");
    set_sd_target_filetype(PLC_LIST_KIND_PROGRAM);
    ASSERT_EQ(init_download_modules(), OK);
    plc_is(0x47);
    get_plc_status_info()->genemem_size = 32;
    init_genemem_info_area();
    // Slots 0 and 1 free, slot 2 holds ".cmt" comments at 1000-1999: the
    // ".kpx" comments get 512-999, an empty slot 1, and 2000-4511.
    set_genemem_block_ident(KPX_TYPE_CMT, 2);
    set_genemem_blockoffset(2, 1000, 1999);
    ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, 3000), 0);
    // Image 1 block; comment blocks of 488, 0 and 2512 bytes: 1 + 0 + 2.
    EXPECT_EQ(get_download_cnt(), 4);
    EXPECT_EQ(run_all(), 4);
    EXPECT_EQ(sim.general_memory(512, 488), std::vector<uint8_t>(kpx.begin(), kpx.begin() + 488));
    EXPECT_EQ(sim.general_memory(2000, 2512), std::vector<uint8_t>(kpx.begin() + 488, kpx.end()));
    EXPECT_EQ(zbfile::rd16(sim.general_memory(0, 2), 0), 0x55AA);
}

TEST_F(ZbDownload, PlcErrorStopsTheStepWithItsCodeInClass8) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    put("err.zb", p.bytes());
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    struct Case {
        const char* what;
        int skip;  // requests answered normally first
    } cases[] = {{"system-register header", 0}, {"program write", 1}};
    for (const Case& c : cases) {
        ASSERT_EQ(start("err", PLC_LIST_KIND_PROGRAM, 0x47, {}), 2) << c.what;
        set_sd_error_code(0);
        for (int i = 0; i < c.skip; ++i) sim.push_fault(zbsim::Fault{});
        zbsim::Fault f;
        f.error_code = 0x41;
        sim.push_fault(f);
        EXPECT_EQ(download_plc(), -1) << c.what;
        EXPECT_EQ(get_sd_error_code(), 0x41) << c.what;
        EXPECT_EQ(is_sd_plc_file_open(), FALSE) << c.what;
    }
    // A source that cannot be analysed gives the error count.
    put("err.zb", {'Z', 'B'});
    std::snprintf(get_sd_target_filename(), 257, "%s", "err");
    EXPECT_EQ(init_download_modules(), -1);
    EXPECT_EQ(get_download_cnt(), DOWNLOAD_CNT_ERROR);
}

TEST_F(ZbDownload, PartsGoInPhaseOrder) {
    ZbProgram p;
    p.sysreg[814] = 1;
    p.programs = {zbfile::pattern(10, 2)};
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    put("ord.zb", p.bytes());
    put("ord.kpx", zbfile::pattern(10, 3));
    sim.set_sysreg(zbfile::pattern(32, 0x90));
    ASSERT_EQ(start("ord", PLC_LIST_KIND_PROGRAM, 0x47, {{KPX_TYPE_KPX, 10}}), 1 + 1 + 1 + 2 + 1);
    EXPECT_EQ(run_all(), 6);
    std::vector<std::string> order;
    for (const auto& r : sim.requests()) {
        for (const char* part : {"#020", "#2300000000", "#2300000064", "#230000012C", "#3B00000200"}) {
            if (r.find(part) != std::string::npos) order.push_back(part);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"#020", "#2300000000", "#2300000064", "#230000012C", "#3B00000200"}));
}

TEST_F(ZbDownload, ProjectWithoutCommentsWritesTheEmptyTableFirst) {
    ZbProject pj;
    pj.parts = {{0x30, 1, zbfile::pattern(100, 9)}};
    put("bare/AUTOEXEC.ZB0H", pj.bytes());
    sim.set_general_memory(0, std::vector<uint8_t>(512, 0x77));
    // Table step and one 356-byte image block.
    ASSERT_EQ(start("bare", PLC_LIST_KIND_PROJECT, 0xB0, {}), 2);
    ASSERT_EQ(download_plc(), OK);
    EXPECT_EQ(zbfile::rd16(sim.general_memory(0, 2), 0), 0x55AA);
    EXPECT_TRUE(sim.project().empty());
    EXPECT_EQ(get_plc_dl_ctrl_info()->download_phase, 0);
    ASSERT_EQ(download_plc(), OK);
    EXPECT_EQ(sim.project().size(), 356u);
    EXPECT_EQ(get_sd_file_datanum(), 0);
    EXPECT_EQ(get_plc_dl_ctrl_info()->download_phase, DL_PHASE_END);
}

#include "sysscreens/set_screen.h"

// A program from the panel's backup folder takes its ".cmt" comments along
// (type 1) after the ".kpx" ones; from the card they stay behind, and a
// missing ".cmt" file sends nothing.
TEST_F(ZbDownload, BackupFolderSendsItsCmtComments) {
    auto put_backup = [this](const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file(std::string(PLC_FOLDER_BACKUP) + "/" + name, bytes);
    };
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    const auto kpx = zbfile::pattern(300, 14);
    const auto cmt = zbfile::pattern(700, 15);
    put_backup("bk.zb", p.bytes());
    put_backup("bk.kpx", kpx);
    put_backup("bk.cmt", cmt);
    put_backup("nocmt.zb", p.bytes());
    put_backup("nocmt.kpx", kpx);
    put("card.zb", p.bytes());
    put("card.kpx", kpx);
    put("card.cmt", cmt);
    sim.set_sysreg(zbfile::pattern(32, 0x90));

    // The backup location is system-menu word 182.
    ASSERT_NO_FATAL_FAILURE(sdplc_test::register_internal_areas());
    struct CardAgain {
        ~CardAgain() {
            set_backup_location(0);
            sdplc_test::forget_internal_areas();
        }
    } card_again;
    set_backup_location(1);
    ASSERT_EQ(get_backup_location(), 1);
    // Image 32 + 992 + 100 in one block, one block of each comment type.
    ASSERT_EQ(start("bk", PLC_LIST_KIND_PROGRAM, 0x47, {{KPX_TYPE_KPX, 300}, {KPX_TYPE_CMT, 700}}), 3);
    EXPECT_EQ(run_all(), 3);
    const uint8_t block = get_genemem_kpxblocknum(KPX_TYPE_CMT, 0);
    ASSERT_NE(block, 255);
    uint32_t s = 0, e = 0;
    get_genemem_kpxaddr(block, &s, &e);
    EXPECT_EQ(e - s + 1, 700u);
    EXPECT_EQ(sim.general_memory(s, 700), cmt);
    EXPECT_EQ(sim.general_memory(512, 300), kpx);
    // Per comment block: the table marked as being written, the block,
    // the table marked written.
    EXPECT_EQ(count_of(sim.requests(), "#3B"), 2u * 3u);

    // Without the ".cmt" file nothing of type 1 is counted or sent.
    ASSERT_EQ(start("nocmt", PLC_LIST_KIND_PROGRAM, 0x47, {{KPX_TYPE_KPX, 300}}), 2);
    EXPECT_EQ(run_all(), 2);
    EXPECT_EQ(get_plc_dl_ctrl_info()->download_cnt[KPX_TYPE_CMT], 0);

    // A card source never takes a ".cmt" file.
    set_backup_location(0);
    std::vector<uint8_t> none(700, 0);
    sim.set_general_memory(s, none);
    ASSERT_EQ(start("card", PLC_LIST_KIND_PROGRAM, 0x47, {{KPX_TYPE_KPX, 300}}), 2);
    EXPECT_EQ(run_all(), 2);
    EXPECT_EQ(sim.general_memory(s, 700), none);
}

#include <atomic>
#include <thread>

#include "board/board_stop.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/touch.h"
#include "support/wait.h"

// Opening an image phase past the end phase is an internal fault: the
// message, the backlight switched on, and the panel waits for the
// operator's touch before the block fails. Reached by asking for a program
// block while the phases stand at the end of a ZOR area.
TEST_F(ZbSource, PhaseBeyondTheImageWaitsForTheOperatorsTouch) {
    ZbProgram p;
    p.sysreg[814] = 1;
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    put("fault.zb", p.bytes());
    ASSERT_EQ(choose("fault", PLC_LIST_KIND_PROGRAM), OK);
    int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0};
    ASSERT_EQ(sizes(prog, zor), OK);
    init_sd_plc_analysis_zb_phase_zor_config();
    ASSERT_EQ(blocks_of(true, 1).size(), 1u);

    const RUN_MODE mode = machine_info.run_mode;
    machine_info.run_mode = RUNMODE_SD_MENU;
    set_backlight(0);
    touch_changed = 0;
    std::atomic<bool> touched{false}, returned{false}, forced{false};
    // The operator: once the backlight is on, a press as the touch sampler
    // publishes it. Should the press not end the wait, the host board's
    // stop request does, and the case fails.
    std::thread operator_hand([&] {
        if (eventually([] { return machine_info.backlight_on != 0; })) {
            touch_status = 1;
            touched = true;
            touch_changed.store(1, std::memory_order_release);
        }
        if (!eventually([&] { return returned.load(); })) {
            forced = true;
            board_request_stop();
        }
    });
    uint8_t* buf = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(create_rom_file(&buf, &n), PLC_FILE_ERROR);
    returned = true;
    EXPECT_TRUE(touched.load()) << "returned before the touch";
    operator_hand.join();
    board_clear_stop_request();
    EXPECT_FALSE(forced.load());
    EXPECT_EQ(machine_info.backlight_on, 1);
    touch_status = 0;
    touch_changed = 0;
    machine_info.run_mode = mode;
}

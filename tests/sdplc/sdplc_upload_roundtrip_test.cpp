// A program round trip through the ZB PLC simulator: a ZB program file
// made by the fixture generator is downloaded, uploaded again into a file
// of another name, and that file holds the same areas (the program cut of
// its trailing NOP words) and comments, and downloads again to the same
// PLC image, ZOR words and general memory. Needs the real upload file
// writer and targets (not their stand-ins).
#include "sdplc/sdplc_fixture.h"

#include <cstdio>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/mmap.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_upload.h"
#include "sdcard/sd_plc_zbfile.h"
#include "support/zb_program_file.h"

namespace {

// The areas of a ZB program file, read from its table by the format:
// system registers (type 1), programs (type 2), ZOR parts (type 501) in the
// PLC's byte order.
struct ParsedZb {
    bool ok = false;
    std::vector<uint8_t> sysreg;
    std::vector<std::vector<uint8_t>> programs;
    std::vector<std::vector<uint8_t>> zor;
};

std::vector<uint8_t> area_data(const std::vector<uint8_t>& f, size_t at) {
    const size_t n = 2 * zbfile::rd32(f, at);
    return std::vector<uint8_t>(f.begin() + static_cast<long>(at + 40), f.begin() + static_cast<long>(at + 40 + n));
}

ParsedZb parse_zb(const std::vector<uint8_t>& f) {
    ParsedZb z;
    if (f.size() < 83 || f[0] != 'Z' || f[1] != 'B') return z;
    const uint16_t entries = zbfile::rd16(f, 15);
    for (uint16_t k = 0; k < entries; ++k) {
        const uint16_t type = zbfile::rd16(f, 83 + 7 * k);
        const uint32_t at = zbfile::rd32(f, 83 + 7 * k + 3);
        if (type == 1) {
            z.sysreg = area_data(f, at);
        } else if (type == 2) {
            const uint16_t n = zbfile::rd16(f, at);
            for (uint16_t i = 0; i < n; ++i) z.programs.push_back(area_data(f, zbfile::rd32(f, at + 2 + 4 * i)));
        } else if (type == 501) {
            for (int i = 0; i < 3; ++i) {
                const uint32_t part = zbfile::rd32(f, at + 8 + 8 * i);
                const size_t n = 2 * zbfile::rd32(f, part);
                std::vector<uint8_t> b;
                for (size_t j = 0; j + 1 < n; j += 2) {
                    b.push_back(f.at(part + 4 + j + 1));
                    b.push_back(f.at(part + 4 + j));
                }
                z.zor.push_back(b);
            }
        }
    }
    z.ok = true;
    return z;
}

}  // namespace

class ZbUploadRoundTrip : public SdPlcSim {
protected:
    // The memory map's shared work area holds the SD-PLC work memory, as on
    // the panel (the download's and the writer's 32 KiB buffers).
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(sdplc_test::map_panel_memory());
        SdPlcSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        sim.set_answer_frame_bytes(1020);
    }
    void TearDown() override {
        close_plc_file_err();
        set_sd_target_filetype(0);
        get_sd_target_filename()[0] = '\0';
        init_sd_plc_analysis_zb();
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
        exit_mmap();
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name, bytes);
    }
    std::vector<uint8_t> get(const std::string& name) { return root.read_file(std::string(PLC_FOLDER_CARD) + "/" + name); }
    void plc(uint8_t type) {
        plc_is(type);
        get_plc_status_info()->prog_num = 1;
        get_plc_status_info()->genemem_type = 0x0A;
        get_plc_status_info()->genemem_size = 32;
    }
    // The whole download of a card program, as the SD menu runs it.
    void download(const char* name, uint8_t type, uint32_t kpx_bytes) {
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        set_sd_target_filetype(PLC_LIST_KIND_PROGRAM);
        ASSERT_EQ(init_download_modules(), OK);
        plc(type);
        init_genemem_info_area();
        if (kpx_bytes > 0) {
            ASSERT_EQ(SetKPXTblArea(KPX_TYPE_KPX, kpx_bytes), 0);
        }
        const uint16_t count = get_download_cnt();
        ASSERT_NE(count, DOWNLOAD_CNT_ERROR);
        for (int i = 0; i < count; ++i) ASSERT_EQ(download_plc(), OK) << "step " << i;
        // The PLC reports its program area's size in words.
        sim.set_program_header(0, {static_cast<uint16_t>(sim.program(0).size() / 2)});
    }
    // The whole upload into name, as the SD menu runs it.
    void upload(const char* name) {
        ASSERT_EQ(cd_plc_data(), OK);
        // The set-up takes a new status record: the PLC's is kept over it.
        const PLC_STATUS status = *get_plc_status_info();
        ASSERT_EQ(init_upload_modules(), OK);
        *get_plc_status_info() = status;
        ASSERT_EQ(set_plc_write_target(name), OK);
        const uint16_t count = get_upload_cnt();
        ASSERT_NE(count, UPLOAD_CNT_ERROR);
        ASSERT_EQ(get_sd_file_datanum(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(upload_plc(), OK) << "step " << i;
        EXPECT_EQ(get_sd_file_datanum(), 0);
        EXPECT_EQ(is_plc_file_opened(), FALSE);
    }
};

TEST_F(ZbUploadRoundTrip, DownloadedProgramUploadsAndDownloadsAgainUnchanged) {
    zbfile::ZbProgram p;
    p.sysreg = zbfile::pattern(992, 1);
    p.sysreg[814] = 1;
    p.sysreg[815] = 0;
    p.programs = {zbfile::pattern(3000, 2)};
    // The program itself does not end in NOP code.
    p.programs[0][2998] = 0x12;
    p.programs[0][2999] = 0x34;
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    put("src.zb", p.bytes());
    const auto kpx = zbfile::pattern(5000, 11);
    put("src.kpx", kpx);
    sim.set_sysreg(zbfile::pattern(32, 0x90));

    ASSERT_NO_FATAL_FAILURE(download("src", 0x47, static_cast<uint32_t>(kpx.size())));
    const auto image = sim.program(0);
    const auto zor = sim.zor_config(0, 1800);
    const auto genemem = sim.general_memory(0, 512 + 5000);

    ASSERT_NO_FATAL_FAILURE(upload("dst"));
    const ParsedZb z = parse_zb(get("dst.zb"));
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(z.sysreg, p.sysreg);
    ASSERT_EQ(z.programs.size(), 1u);
    EXPECT_EQ(z.programs[0], p.programs[0]);
    ASSERT_EQ(z.zor.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(z.zor[i], p.zor[i]) << i;
    EXPECT_EQ(get("dst.kpx"), kpx);

    // The uploaded file takes the PLC back to the same state.
    sim.set_program(0, {});
    sim.set_general_memory(0, std::vector<uint8_t>(512 + 5000, 0));
    for (uint32_t a = 0; a < 1800; ++a) sim.set_word(zbsim::AREA_22, a, 0);
    ASSERT_NO_FATAL_FAILURE(download("dst", 0x47, static_cast<uint32_t>(kpx.size())));
    EXPECT_EQ(sim.program(0), image);
    EXPECT_EQ(sim.zor_config(0, 1800), zor);
    EXPECT_EQ(sim.general_memory(512, 5000), std::vector<uint8_t>(genemem.begin() + 512, genemem.end()));
}

// A PLC that reports a second program area its step count leaves out (type
// 0x62): the count runs out while the program file still waits for that
// area. The last step fails instead of ending as a success, and the undo
// puts the replaced program back, so the operator keeps the old program.
TEST_F(ZbUploadRoundTrip, CountEndingBeforeTheFileIsCompleteFailsAndRestoresTheOldProgram) {
    const std::vector<uint8_t> old_program = zbfile::pattern(700, 0x55);
    put("dst.zb", old_program);
    for (int area : {1, 2}) {
        auto image = zbfile::pattern(256, 0x10);
        const auto sysreg = zbfile::pattern(3840, 0x11);
        image.insert(image.end(), sysreg.begin(), sysreg.end());
        const auto program = zbfile::pattern(area == 1 ? 700 : 90, static_cast<uint8_t>(0x12 + area));
        image.insert(image.end(), program.begin(), program.end());
        sim.set_program(area, image);
        sim.set_program_header(area, {128, 1920, static_cast<uint16_t>(program.size() / 2)});
    }
    ASSERT_EQ(cd_plc_data(), OK);
    plc(0x62);
    get_plc_status_info()->prog_num = 2;
    const PLC_STATUS status = *get_plc_status_info();
    ASSERT_EQ(init_upload_modules(), OK);
    *get_plc_status_info() = status;
    ASSERT_EQ(set_plc_write_target("dst"), OK);
    ASSERT_EQ(is_same_plc_files("dst"), TRUE);
    set_over_write();
    ASSERT_EQ(rename_plc_files(), OK);
    const uint16_t count = get_upload_cnt();
    ASSERT_NE(count, UPLOAD_CNT_ERROR);
    // The first area alone: 256 + 3840 + 700 bytes in answers of 1017 then
    // 1020 bytes.
    ASSERT_EQ(count, 5);
    for (int i = 0; i + 1 < count; ++i) ASSERT_EQ(upload_plc(), OK) << "step " << i;
    EXPECT_EQ(upload_plc(), -1);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_WRITE);

    ASSERT_EQ(cancel_sd_plc_write(), OK);
    clear_over_write();
    EXPECT_EQ(get("dst.zb"), old_program);
    EXPECT_EQ(is_plc_file_opened(), FALSE);
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.zb"));
}

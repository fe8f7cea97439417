// The PLC program upload's step count and phases, and its reads against
// the ZB PLC simulator with a recording file writer: counts worked out by
// hand from the answer sizes (a program read's first answer carries 1017
// bytes, 1010 with two program areas, 52 on a small-frame PLC, 1016 for a
// project; a ZOR or comment read's 1019, 54 small; every later answer 1020,
// 55 small), the requests sent, the portions handed to the writer and the
// failures.
#include "sdplc/sdplc_fixture.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_upload.h"
#include "sysscreens/set_screen.h"
#include "sdplc/upload_writer_fake.h"
#include "support/zb_program_file.h"
#include "sysscreens/sysmenu.h"

using sdplc_test::HandTable;

namespace {

// General memory of 32 KiB; the comment data begin after the table.
constexpr uint32_t GENEMEM_KIB = 32;
constexpr uint32_t COMMENTS_AT = 512;

// A program read as a PLC of one program area sends it: the 32-byte head,
// 992 bytes of system registers (word 814 set when the PLC has ZOR data)
// and the program bytes.
std::vector<uint8_t> one_area_image(size_t program, bool zor) {
    auto image = zbfile::pattern(32, 0x90);
    auto sysreg = zbfile::pattern(992, 1);
    sysreg[814] = zor ? 1 : 0;
    sysreg[815] = 0;
    zbfile::append(image, sysreg);
    zbfile::append(image, zbfile::pattern(program, 2));
    return image;
}

// A program area of a two-area PLC: 256-byte head, 3840 bytes of system
// registers, the program.
std::vector<uint8_t> two_area_image(size_t program, uint8_t seed) {
    auto image = zbfile::pattern(256, seed);
    zbfile::append(image, zbfile::pattern(3840, static_cast<uint8_t>(seed + 1)));
    zbfile::append(image, zbfile::pattern(program, static_cast<uint8_t>(seed + 2)));
    return image;
}

// A ZB7 PLC's project data: the 128-byte header listing parts of the given
// word counts (the first is the CPU configuration), then the parts.
std::vector<uint8_t> project_image(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> image(128, 0);
    zbfile::le16(image, 0, static_cast<uint16_t>(words.size()));
    for (size_t k = 0; k < words.size(); ++k) {
        zbfile::le16(image, 2 + 10 * k, static_cast<uint16_t>(k + 1));
        zbfile::le32(image, 4 + 10 * k, words[k]);
    }
    for (size_t k = 0; k < words.size(); ++k) zbfile::append(image, zbfile::pattern(2 * words[k], static_cast<uint8_t>(k)));
    return image;
}

std::string hex8(uint32_t v) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Requests of the list from index `from` on that contain `part`.
size_t count_of(const std::vector<std::string>& reqs, const std::string& part, size_t from = 0) {
    size_t n = 0;
    for (size_t i = from; i < reqs.size(); ++i) n += reqs[i].find(part) != std::string::npos ? 1 : 0;
    return n;
}

// ZOR words as the PLC sends them: high byte first.
std::vector<uint8_t> zor_bytes(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> b;
    for (uint16_t w : words) {
        b.push_back(static_cast<uint8_t>(w >> 8));
        b.push_back(static_cast<uint8_t>(w));
    }
    return b;
}

}  // namespace

class SdPlcUpload : public SdPlcSim {
protected:
    void SetUp() override {
        // The memory map as on the panel: the SD-PLC work memory and the
        // panel's device areas live in it.
        ASSERT_NO_FATAL_FAILURE(sdplc_test::map_panel_memory());
        SdPlcSim::SetUp();
        // The system menu's word area registered as the start-up does, so
        // that the backup location holds its value.
        init_device_work();
        init_read_denbun();
        init_read_device();
        ASSERT_EQ(init_write_device(), OK);
        ASSERT_EQ(init_refer_device(), OK);
        machine_info.run_mode = RUNMODE_INITIAL;
#ifndef PLC_IFACE_OLD
        PLC_DEVICE words = make_plc_device(0, 0xAF, 0, 0, 0);
#else
        PLC_DEVICE words = make_plc_device(0, 0xAF, 0);
#endif
        ASSERT_EQ(set_plc_device_(&words, SYSMENU_DEV_WORDS_F_NUM * 2, 0, TRUE, FALSE, 255, FALSE, -1), OK);
        ASSERT_EQ(create_read_denbun(), OK);
        machine_info.run_mode = RUNMODE_REGULAR;
        writer_fake = UploadWriterFake{};
        // Answers of the PLC's own frame length: 1020 data bytes, less the
        // echo in the first.
        sim.set_answer_frame_bytes(1020);
        set_backup_location(0);
        set_sd_error_code(0);
    }
    void TearDown() override {
        set_backup_location(0);
        init_device_work();
        init_read_device();
        init_read_denbun();
        SdPlcSim::TearDown();
        exit_mmap();
        // The SD-PLC records go back to memory that outlives the map, for
        // the suites that follow.
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }

public:
    // Helpers, public for the set-ups of the case tables.
    using SdPlcSim::sim;
    // The PLC's status as the connect left it.
    void plc(uint8_t type, uint8_t prog_num = 1, uint16_t total_prog = 0, uint16_t version = 0) {
        plc_is(type, version);
        get_plc_status_info()->prog_num = prog_num;
        get_plc_status_info()->total_prog = total_prog;
        get_plc_status_info()->genemem_type = 0x0A;
        get_plc_status_info()->genemem_size = GENEMEM_KIB;
    }
    // A valid general-memory table with the blocks given (name, bytes),
    // laid one after the other from COMMENTS_AT, and their data.
    void comments(uint8_t type, const std::vector<std::pair<const char*, uint32_t>>& blocks, bool valid = true) {
        HandTable t;
        t.head(0x55AA, type, GENEMEM_KIB * 1024, 0x0A);
        uint32_t at = COMMENTS_AT;
        for (size_t s = 0; s < blocks.size(); ++s) {
            t.block(static_cast<int>(s), blocks[s].first, at, at + blocks[s].second - 1);
            sim.set_general_memory(at, zbfile::pattern(blocks[s].second, static_cast<uint8_t>(0x40 + s)));
            at += blocks[s].second;
        }
        t.seal();
        if (!valid) t.t[510] ^= 1;
        sim.set_general_memory(0, t.t);
    }
    void one_area(size_t program, bool zor) {
        const auto image = one_area_image(program, zor);
        sim.set_program(0, image);
        // The total in words.
        sim.set_program_header(0, {static_cast<uint16_t>(image.size() / 2)});
    }
    void two_areas(size_t p1, size_t p2) {
        sim.set_program(1, two_area_image(p1, 0x10));
        sim.set_program_header(1, {128, 1920, static_cast<uint16_t>(p1 / 2)});
        sim.set_program(2, two_area_image(p2, 0x20));
        sim.set_program_header(2, {128, 1920, static_cast<uint16_t>(p2 / 2)});
    }
    // The upload set up as the SD menu does it, then its count.
    // The set-up takes a new status record: the PLC's is kept over it.
    uint16_t count() {
        const PLC_STATUS status = *get_plc_status_info();
        EXPECT_EQ(init_upload_modules(), OK);
        *get_plc_status_info() = status;
        return get_upload_cnt();
    }
    // upload_plc until the SD file count is used up, noting the phase
    // before each step: the phases stepped through.
    std::vector<int> run_all() {
        std::vector<int> phases;
        while (get_sd_file_datanum() > 0 && phases.size() < 1000) {
            phases.push_back(get_plc_upload_ctrl_info()->phase);
            EXPECT_EQ(upload_plc(), OK) << "step " << phases.size();
            if (HasFailure()) break;
        }
        return phases;
    }
    const PLC_UPLOAD_CTRL_INFO& info() { return *get_plc_upload_ctrl_info(); }
};

TEST_F(SdPlcUpload, SetUpStartsAtTheFirstProgramRead) {
    plc(0x47);
    ASSERT_EQ(init_upload_modules(), OK);
    const PLC_UPLOAD_CTRL_INFO& c = info();
    EXPECT_EQ(c.phase, 0);
    EXPECT_EQ(c.prog_num, 1);
    EXPECT_EQ(c.cur_block, 0);
    EXPECT_EQ(c.condition, PLC_DATA_FIRST);
    EXPECT_EQ(c.up_mes, 0xFFFF);
    EXPECT_EQ(get_comment_upload_mes(), 0xFFFF);
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(c.total_comment[t], 0);
        EXPECT_EQ(c.rest_comment[t], 0);
    }
}

// The count of each kind of PLC and the phases its steps run through.
TEST_F(SdPlcUpload, StepCountsAndPhasesByPlcType) {
    struct Case {
        const char* what;
        std::function<void(SdPlcUpload&)> setup;
        uint16_t count;
        uint16_t notice;
        std::vector<int> phases;
        int end_phase;
    } cases[] = {
        // 4024 program bytes: 1 + ceil(3007/1020) = 4; ZOR 14, 400: 1 each,
        // 3000: 1 + ceil(1981/1020) = 3; comments 5000: 1 + ceil(3981/1020) = 5.
        {"one area with ZOR and comments",
         [](SdPlcUpload& u) {
             u.plc(0x47);
             u.one_area(3000, true);
             u.comments(0x47, {{"ZBWIN30E", 5000}});
         },
         14, 255, {0, 0, 0, 0, 2, 3, 4, 4, 4, 5, 5, 5, 5, 5}, 7},
        // General memory without comment data: no comment step.
        {"no comment data",
         [](SdPlcUpload& u) {
             u.plc(0x47);
             u.one_area(3000, false);
             u.comments(0x47, {});
         },
         4, 13, {0, 0, 0, 0}, 0},
        // An invalid table: its blocks are not read.
        {"invalid table",
         [](SdPlcUpload& u) {
             u.plc(0x47);
             u.one_area(100, false);
             u.comments(0x47, {{"ZBWIN30E", 3000}}, false);
         },
         2, 11, {0, 0}, 0},
        // A small-frame PLC without general memory: 1042 bytes = 52 + 18 x 55.
        {"no general memory, exactly F + 18 N",
         [](SdPlcUpload& u) {
             u.plc(0x45);
             u.sim.set_answer_frame_bytes(55);
             u.one_area(18, false);
             u.sim.set_program_header(0, {1042});
         },
         19, 12, std::vector<int>(19, 0), 0},
        {"no general memory, one byte more",
         [](SdPlcUpload& u) {
             u.plc(0x45);
             u.sim.set_answer_frame_bytes(55);
             u.one_area(19, false);
             u.sim.set_program_header(0, {1043});
         },
         20, 12, std::vector<int>(20, 0), 0},
        // Type 'P' (version 337: full frames) reads machine and
        // configuration data of 2048 bytes each (system-register words 1 and
        // 2) with the program: 32 + 992 + 1000 + 4096 = 6120 bytes,
        // 1 + ceil(5103/1020) = 7.
        {"machine and configuration data",
         [](SdPlcUpload& u) {
             u.plc('P', 1, 0, 337);
             auto image = one_area_image(1000, false);
             image[34] = 1;
             image[35] = 0;
             image[36] = 1;
             image[37] = 0;
             zbfile::append(image, zbfile::pattern(4096, 3));
             u.sim.set_program(0, image);
             u.sim.set_program_header(0, {6120});
         },
         7, 12, std::vector<int>(7, 0), 0},
        // Type 0x60 with extension 1: 4796 bytes in area 1, 1 + ceil(3786/1020)
        // = 5; 4186 in area 2, 1 + ceil(3176/1020) = 5.
        {"second program area",
         [](SdPlcUpload& u) {
             u.plc(0x60, 2, 120);
             u.two_areas(700, 90);
             u.comments(0x60, {});
         },
         10, 13, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 7},
        // Backup folder: ".kpx" blocks of exactly F (1 step) and F + 1 (2),
        // ".cmt" 100 bytes (1); program 1124 bytes: 2.
        {"comments of both types in several blocks",
         [](SdPlcUpload& u) {
             set_backup_location(1);
             u.plc(0x47);
             u.one_area(100, false);
             u.comments(0x47, {{"ZBWIN30E", 1019}, {"ZBWIN30E", 1020}, {"COMMENT", 100}});
         },
         6, 255, {0, 0, 5, 5, 5, 6}, 7},
        // On the card only ".kpx" comments are read.
        {"card upload leaves the .cmt comments",
         [](SdPlcUpload& u) {
             u.plc(0x47);
             u.one_area(100, false);
             u.comments(0x47, {{"ZBWIN30E", 100}, {"COMMENT", 100}});
         },
         3, 255, {0, 0, 5}, 7},
        // ZB7 without comments: 128 + 2 x (64 + 380) = 1016 bytes = F.
        {"ZB7 project of exactly F bytes",
         [](SdPlcUpload& u) {
             u.plc(0xB0);
             u.sim.set_project(project_image({64, 380}));
             u.comments(0xB0, {});
         },
         1, 255, {0}, 0},
        // A header naming more parts than its twelve entries: only those count.
        {"ZB7 header with too many parts",
         [](SdPlcUpload& u) {
             u.plc(0xB1);
             auto image = project_image({64, 380});
             zbfile::le16(image, 0, 0xFFFF);
             u.sim.set_project(image);
             u.comments(0xB1, {});
         },
         1, 255, {0}, 0},
        {"ZB7 project of F + 2 bytes",
         [](SdPlcUpload& u) {
             u.plc(0xB0);
             u.sim.set_project(project_image({64, 381}));
             u.comments(0xB0, {});
         },
         2, 255, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writer_fake = UploadWriterFake{};
        set_backup_location(0);
        sim.set_answer_frame_bytes(1020);
        c.setup(*this);
        const size_t before = sim.requests().size();
        EXPECT_EQ(count(), c.count);
        EXPECT_EQ(get_sd_file_datanum(), c.count);
        EXPECT_EQ(get_comment_upload_mes(), c.notice);
        EXPECT_EQ(writer_fake.prepared, 1);
        const size_t counted = sim.requests().size();
        EXPECT_GT(counted, before);
        EXPECT_EQ(run_all(), c.phases);
        EXPECT_EQ(info().phase, c.end_phase);
        EXPECT_EQ(get_sd_file_datanum(), 0);
        // One PLC request per step.
        EXPECT_EQ(sim.requests().size() - counted, c.count);
        EXPECT_EQ(get_sd_error_code(), 0);
    }
}

// What each step asks the PLC for and what reaches the writer.
TEST_F(SdPlcUpload, RequestsAndPortionsOfEveryPhase) {
    plc(0x47);
    one_area(3000, true);
    comments(0x47, {{"ZBWIN30E", 5000}});
    std::vector<uint16_t> zor(1800);
    for (size_t i = 0; i < zor.size(); ++i) {
        zor[i] = static_cast<uint16_t>(0x1234 + 3 * i);
        sim.set_word(zbsim::AREA_22, static_cast<uint32_t>(i), zor[i]);
    }
    ASSERT_EQ(count(), 14);
    // The writer's sizes are the PLC's: head, system registers, program,
    // nothing of a second area, machine or configuration data, ZOR parts.
    const std::array<uint32_t, 9> sizes = {32, 992, 3000, 0, 0, 0, 14, 400, 3000};
    EXPECT_EQ(writer_fake.sizes, sizes);
    EXPECT_EQ(writer_fake.block_num[KPX_TYPE_KPX], 1);
    EXPECT_EQ(writer_fake.block_size[KPX_TYPE_KPX][0], 5000u);
    EXPECT_EQ(info().size_rom1, 4024);
    EXPECT_EQ(info().rest_prog, 4024);
    EXPECT_EQ(info().total_comment[KPX_TYPE_KPX], 5000);
    const size_t counted = sim.requests().size();
    run_all();

    // Sequence 0 the program read, 1-3 the ZOR parts in the PLC's byte
    // order; the flag only on the last portion of each.
    EXPECT_EQ(writer_fake.sequence, 4);
    EXPECT_EQ(writer_fake.sequence_bytes(0), one_area_image(3000, true));
    EXPECT_EQ(writer_fake.sequence_bytes(1), zor_bytes({zor.begin(), zor.begin() + 7}));
    EXPECT_EQ(writer_fake.sequence_bytes(2), zor_bytes({zor.begin() + 100, zor.begin() + 300}));
    EXPECT_EQ(writer_fake.sequence_bytes(3), zor_bytes({zor.begin() + 300, zor.begin() + 1800}));
    ASSERT_EQ(writer_fake.rom.size(), 4u + 1 + 1 + 3);
    const std::vector<size_t> portion = {1017, 1020, 1020, 967, 14, 400, 1019, 1020, 961};
    for (size_t i = 0; i < portion.size(); ++i) {
        EXPECT_EQ(writer_fake.rom[i].bytes.size(), portion[i]) << i;
        const bool last = i == 3 || i == 4 || i == 5 || i == 8;
        EXPECT_EQ(writer_fake.rom[i].all, last ? TRUE : FALSE) << i;
    }
    EXPECT_EQ(writer_fake.block_bytes(KPX_TYPE_KPX, 0), sim.general_memory(COMMENTS_AT, 5000));
    EXPECT_EQ(writer_fake.block_portions(KPX_TYPE_KPX, 0), 5u);

    // Each read sequence opens with its command, then continues.
    const auto reqs = sim.requests();
    EXPECT_EQ(count_of(reqs, "#010", counted), 1u);
    EXPECT_EQ(count_of(reqs, "#22" + hex8(0) + hex8(6), counted), 1u);
    EXPECT_EQ(count_of(reqs, "#22" + hex8(100) + hex8(299), counted), 1u);
    EXPECT_EQ(count_of(reqs, "#22" + hex8(300) + hex8(1799), counted), 1u);
    EXPECT_EQ(count_of(reqs, "#3A" + hex8(COMMENTS_AT) + hex8(COMMENTS_AT + 4999), counted), 1u);
    EXPECT_EQ(count_of(reqs, "#", counted), 5u);
    EXPECT_EQ(reqs.size() - counted, 14u);
}

TEST_F(SdPlcUpload, SecondAreaIsReadAsProgramTwo) {
    plc(0x60, 2, 120);
    two_areas(700, 90);
    comments(0x60, {});
    ASSERT_EQ(count(), 10);
    EXPECT_EQ(info().size_rom1, 256 + 3840 + 700);
    EXPECT_EQ(info().size_rom2, 256 + 3840 + 90);
    const size_t counted = sim.requests().size();
    run_all();
    EXPECT_EQ(info().prog_num, 2);
    EXPECT_EQ(writer_fake.sequence_bytes(0), two_area_image(700, 0x10));
    EXPECT_EQ(writer_fake.sequence_bytes(1), two_area_image(90, 0x20));
    const auto reqs = sim.requests();
    EXPECT_EQ(count_of(reqs, "#EX0001010", counted), 1u);
    EXPECT_EQ(count_of(reqs, "#EX0001020", counted), 1u);
}

// Type 0x62 with extension 1 reports two program areas, but only type 0x60
// has its second area counted: the count ends while the second area is
// read (its last step reads the rest at once) and the comments are never
// read. Which criterion such a PLC needs is not settled.
TEST_F(SdPlcUpload, Type62WithExtension1EndsBeforeItsComments) {
    plc(0x62, 2, 120);
    two_areas(700, 90);
    comments(0x62, {{"ZBWIN30E", 2000}});
    // Area 1: 5 steps; comments 2000: 1 + ceil(981/1020) = 2; area 2 not counted.
    ASSERT_EQ(count(), 7);
    const size_t counted = sim.requests().size();
    EXPECT_EQ(run_all(), (std::vector<int>{0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(writer_fake.sequence_bytes(1), two_area_image(90, 0x20));
    EXPECT_TRUE(writer_fake.comments.empty());
    EXPECT_EQ(info().phase, 5);
    EXPECT_EQ(count_of(sim.requests(), "#3A", counted), 0u);
}

// The last counted step reads what is left of its read sequence in one call.
TEST_F(SdPlcUpload, LastStepReadsTheRestOfItsSequence) {
    plc(0x47);
    one_area(3000, false);
    comments(0x47, {{"ZBWIN30E", 2500}, {"ZBWIN30E", 1500}});
    // 4 + (1 + 2) + (1 + 1)
    ASSERT_EQ(count(), 9);
    ASSERT_EQ(upload_plc(), OK);
    set_sd_file_datanum(1);
    ASSERT_EQ(upload_plc(), OK);
    EXPECT_EQ(get_sd_file_datanum(), 0);
    EXPECT_EQ(writer_fake.sequence_bytes(0), one_area_image(3000, false));
    EXPECT_EQ(writer_fake.rom.back().all, TRUE);
    EXPECT_EQ(info().phase, 5);
    EXPECT_EQ(info().condition, PLC_DATA_FIRST);

    // In the comments a final step goes on over the type's later blocks,
    // each from its own first request.
    ASSERT_EQ(upload_plc(), OK);
    EXPECT_EQ(info().condition, PLC_DATA_MIDDLE);
    set_sd_file_datanum(1);
    const size_t before = sim.requests().size();
    ASSERT_EQ(upload_plc(), OK);
    EXPECT_EQ(writer_fake.block_bytes(KPX_TYPE_KPX, 0), sim.general_memory(COMMENTS_AT, 2500));
    EXPECT_EQ(writer_fake.block_bytes(KPX_TYPE_KPX, 1), sim.general_memory(COMMENTS_AT + 2500, 1500));
    const auto reqs = sim.requests();
    EXPECT_EQ(count_of(reqs, "#3A" + hex8(COMMENTS_AT + 2500) + hex8(COMMENTS_AT + 3999), before), 1u);
    EXPECT_EQ(reqs.size() - before, 2u + 2);
    EXPECT_EQ(info().phase, 7);
    EXPECT_EQ(info().cur_block, 0);
}

// Project comments go to "COMMENT.ZB0H" in the project folder, behind a
// table that lays all their bytes in one block; every block of the PLC is
// read where the PLC's table has it.
TEST_F(SdPlcUpload, ProjectCommentsFileAndEveryBlock) {
    ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
    ASSERT_EQ(cd_plc_data(), OK);
    ASSERT_EQ(mkdir_sd("PROG"), MKDIR_OK);
    const std::string folder = get_sd_cwd();
    plc(0xB0);
    sim.set_project(project_image({64, 380}));
    comments(0xB0, {{"CMNTLX5", 1500}, {"CMNTLX5", 600}});
    // Project 1; comments 1 + ceil(481/1020) = 2 and 1.
    ASSERT_EQ(count(), 4);
    EXPECT_EQ(info().total_comment[KPX_TYPE_PROJECT], 2100);
    EXPECT_EQ(run_all(), (std::vector<int>{0, 6, 6, 6}));
    EXPECT_EQ(info().phase, 7);
    ASSERT_EQ(writer_fake.opened.size(), 1u);
    EXPECT_EQ(writer_fake.opened[0], folder + "/PROG|COMMENT.ZB0H");
    EXPECT_EQ(get_sd_cwd(), folder);
    // The head as the PLC had it, one block of all the bytes, a new checksum.
    HandTable t;
    t.head(0x55AA, 0xB0, GENEMEM_KIB * 1024, 0x0A);
    t.block(0, "CMNTLX5", COMMENTS_AT, COMMENTS_AT + 2099);
    t.seal();
    EXPECT_EQ(writer_fake.buffered, t.t);
    EXPECT_EQ(writer_fake.block_bytes(KPX_TYPE_PROJECT, 0), sim.general_memory(COMMENTS_AT, 1500));
    EXPECT_EQ(writer_fake.block_bytes(KPX_TYPE_PROJECT, 1), sim.general_memory(COMMENTS_AT + 1500, 600));
}

// A failed request or file fails the step with its SD error; the step is
// used up all the same.
TEST_F(SdPlcUpload, FailuresEndTheStepWithMinusOne) {
    struct Case {
        const char* what;
        int steps_before;  // good steps first
        int error_code;    // the PLC's answer to it: this error code,
        bool silence;      // none at all,
        bool bad_check;    // or one with a wrong block check
        int fail_rom;
        int fail_comment;
        uint16_t code;
    } cases[] = {
        {"PLC error on the first program request", 0, 0x61, false, false, -1, -1, 0x61},
        {"PLC error on a continuation", 2, 0x41, false, false, -1, -1, 0x41},
        {"no answer", 1, -1, true, false, -1, -1, 0xFF},
        {"wrong block check", 0, -1, false, true, -1, -1, 0x80},
        {"PLC error on a ZOR read", 4, 0x42, false, false, -1, -1, 0x42},
        {"PLC error on a comment read", 9, 0x61, false, false, -1, -1, 0x61},
        {"writer refuses a program portion", 1, -1, false, false, 1, -1, 0},
        {"writer refuses a comment portion", 9, -1, false, false, -1, 0, 0},
    };
    silence_moves_clock(6000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writer_fake = UploadWriterFake{};
        writer_fake.fail_rom_at = c.fail_rom;
        writer_fake.fail_comment_at = c.fail_comment;
        plc(0x47);
        one_area(3000, true);
        comments(0x47, {{"ZBWIN30E", 5000}});
        ASSERT_EQ(count(), 14);
        for (int i = 0; i < c.steps_before; ++i) ASSERT_EQ(upload_plc(), OK);
        set_sd_error_code(0);
        zbsim::Fault f;
        f.error_code = c.error_code;
        f.silence = c.silence;
        f.bad_check = c.bad_check;
        sim.push_fault(f);
        EXPECT_EQ(upload_plc(), -1);
        EXPECT_EQ(get_sd_error_code(), c.code);
        EXPECT_EQ(get_sd_file_datanum(), 14 - c.steps_before - 1);
        CancelPLCCom();
    }
}

TEST_F(SdPlcUpload, ProjectCommentsFileThatCannotBeMadeFailsTheStep) {
    ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
    ASSERT_EQ(cd_plc_data(), OK);
    plc(0xB0);
    sim.set_project(project_image({64, 380}));
    comments(0xB0, {{"CMNTLX5", 100}});
    // No project folder: the change into it fails.
    ASSERT_EQ(count(), 2);
    ASSERT_EQ(upload_plc(), OK);
    const std::string folder = get_sd_cwd();
    EXPECT_EQ(upload_plc(), -1);
    EXPECT_TRUE(writer_fake.opened.empty());
    // A folder whose file cannot be created: back in the PLC folder.
    ASSERT_EQ(mkdir_sd("PROG"), MKDIR_OK);
    writer_fake.open_result = NG;
    ASSERT_EQ(count(), 2);
    ASSERT_EQ(upload_plc(), OK);
    EXPECT_EQ(upload_plc(), -1);
    EXPECT_EQ(writer_fake.opened.size(), 1u);
    EXPECT_EQ(get_sd_cwd(), folder);
}

// The count fails when the PLC cannot be asked, with its code in class 8.
TEST_F(SdPlcUpload, CountThatCannotAskThePlc) {
    struct Case {
        const char* what;
        uint8_t type;
        int skip;
        uint16_t code;
    } cases[] = {
        {"general-memory table", 0x47, 0, 0x61},
        {"program sizes", 0x47, 1, 0x42},
        {"project header", 0xB0, 1, 0x65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plc(c.type);
        one_area(100, false);
        sim.set_project(project_image({64, 380}));
        comments(c.type, {});
        set_sd_error_code(0);
        set_sd_file_datanum(0);
        for (int i = 0; i < c.skip; ++i) sim.push_fault(zbsim::Fault{});
        zbsim::Fault f;
        f.error_code = c.code;
        sim.push_fault(f);
        EXPECT_EQ(count(), UPLOAD_CNT_ERROR);
        EXPECT_EQ(get_sd_error_code(), c.code);
        EXPECT_EQ(get_sd_file_datanum(), 0);
        EXPECT_EQ(writer_fake.prepared, 0);
    }
    // A phase list the writer cannot build fails the count as well.
    plc(0x47);
    writer_fake.prepare_result = NG;
    EXPECT_EQ(count(), UPLOAD_CNT_ERROR);
    EXPECT_EQ(writer_fake.prepared, 1);
}

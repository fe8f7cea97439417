// Upload side of the PLC folder on the host board's card: target names,
// the "BAK__" backups of an overwrite (made, deleted, restored, and
// restored by a cancel), the buffered output file, the ZB program file
// assembled from the PLC's portions phase by phase (expected files built by
// the fixture generator and read back by the download's analysis), the
// removal of trailing NOP code, the ZB7 project file and the comment files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/mmap.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_nop.h"
#include "sdcard/sd_plc_register.h"
#include "sdcard/sd_screen_copy.h"
#include "sdplc/sdplc_fixture.h"
#include "support/zb_program_file.h"
#include "sysscreens/sysmenu.h"

using zbfile::ZbProgram;
using zbfile::ZbProject;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left operand by value and appends to that copy, so neither caller's vector changes and
// chains such as h + p.sysreg + p.programs[1] can reuse their parts.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A NOP word is two 0xFF bytes, so n must be even for a run of whole words; nops(600) is 300 NOP
// words.
Bytes nops(size_t n) { return Bytes(n, 0xFF); }

// A program's bytes that do not end in a NOP word.
Bytes code_bytes(size_t n, uint8_t seed) {
    // The pattern may end in FF FF by chance. The removal of trailing NOPs would then cut it and
    // the expected file would no longer match, so the last byte is changed to 0x01 in that case.
    Bytes v = zbfile::pattern(n, seed);
    if (n >= 2 && v[n - 1] == 0xFF && v[n - 2] == 0xFF) v[n - 1] = 0x01;
    return v;
}

}  // namespace

// Fixture for the upload tests. It owns a fresh card and the upload's module state, and its
// helpers play the PLC: plc() sets the connected type, sizes() announces the area lengths,
// upload() sends the data in portions. The calls must come in that order, with the target name set
// before the data.
class UploadWrite : public SdPlcSim {
protected:
    // The PLC folder has to exist before a test puts files in it, and a clear overwrite flag is
    // the starting point. Type 0x47 with one program area is the default; tests needing another
    // type call plc() again.
    void SetUp() override {
        SdPlcSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        ASSERT_EQ(cd_plc_data(), OK);
        clear_over_write();
        plc(0x47, 1);
    }
    // The modules keep their state in globals, so a test that stopped at a failed assertion may
    // leave a file open, a target name, an overwrite flag or a limit on the free space. All of
    // these are undone here before the base class takes down its part.
    void TearDown() override {
        discard_plc_file_write();
        close_plc_file_err();
        set_sd_target_filetype(0);
        get_sd_target_filename()[0] = '\0';
        clear_over_write();
        board_card_set_free(false, 0);
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
    }

    // The connected PLC, then the upload's modules as an upload sets them
    // up (the status record survives the set-up).
    void plc(uint8_t type, uint8_t prog_num, uint16_t total_prog = 0) {
        // The record is copied out first because the set-up calls below would otherwise lose it.
        // The type and the program counts go in before init_sd_plc_file_write and
        // init_sd_plc_write, so that the upload modules start with the PLC already known.
        const PLC_STATUS keep = *get_plc_status_info();
        ASSERT_EQ(init_sd_plc_common_modules(), OK);
        ASSERT_EQ(init_sd_plc_com_modules(), OK);
        *get_plc_status_info() = keep;
        plc_is(type);
        get_plc_status_info()->prog_num = prog_num;
        get_plc_status_info()->total_prog = total_prog;
        ASSERT_EQ(init_sd_plc_file_write(), OK);
        ASSERT_EQ(init_sd_plc_write(), OK);
    }
    static std::string card(const std::string& name) { return std::string(PLC_FOLDER_CARD) + "/" + name; }
    void put(const std::string& name, const Bytes& bytes) { root.write_file(card(name), bytes); }
    Bytes get(const std::string& name) { return root.read_file(card(name)); }
    bool has(const std::string& name) { return root.exists(card(name)); }
    // Lists the direct entries of the PLC folder, files and folders alike, by name. The order of a
    // directory iterator is unspecified, hence the sort; expected lists in the tests must be in
    // sorted order too.
    std::vector<std::string> folder() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(root.path(PLC_FOLDER_CARD))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order is head, system registers, program 1, program 2, machine, config and the three ZOR
    // parts, in bytes. They must be stored before prepare_sd_plc_write. A failed ASSERT leaves
    // this helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void sizes(const std::array<uint32_t, ZB_UPLOAD_SIZES>& s) {
        std::copy(s.begin(), s.end(), get_zb_file_rom_size_addr());
        ASSERT_EQ(prepare_sd_plc_write(), OK);
    }
    // One PLC read sequence in portions of `first` and then `next` bytes:
    // the results of write_rom_file, the last portion flagged as the end.
    std::vector<PLC_FILE_RESULT> read_seq(const Bytes& data, size_t first, size_t next) {
        // Sending goes on after an error, so the caller sees the result of each portion. With 3000
        // bytes and portions of 1017/1020 the calls carry 1017, 1020 and 963 bytes, and the third
        // is flagged as the end.
        std::vector<PLC_FILE_RESULT> r;
        size_t at = 0;
        // The body runs at least once, so empty data still gives one portion of 0 bytes flagged as
        // the end, and the result list is not empty when expect_read takes its last element.
        do {
            const size_t n = std::min(at == 0 ? first : next, data.size() - at);
            const bool last = at + n >= data.size();
            r.push_back(write_rom_file(data.data() + at, static_cast<int32_t>(n), last ? TRUE : FALSE));
            at += n;
        } while (at < data.size());
        return r;
    }
    // The sequence completes in its last portion only.
    void expect_read(const Bytes& data, size_t first = 1017, size_t next = 1020) {
        // Any result but CONTINUE before the last portion fails at once with the portion's index.
        // The final check prints the card error code, which tells a full card from other failures.
        const auto r = read_seq(data, first, next);
        for (size_t i = 0; i + 1 < r.size(); ++i) ASSERT_EQ(r[i], PLC_FILE_CONTINUE) << "portion " << i;
        ASSERT_EQ(r.back(), PLC_FILE_COMPLETE) << "error " << std::hex << get_sd_error_code();
    }

    // Uploads p as the PLC sends it (head of the read `head` bytes) in
    // portions of first/next bytes.
    void upload(const ZbProgram& p, size_t first = 1017, size_t next = 1020, uint32_t head = 6) {
        // An area the program does not have is announced with size 0, which leaves its phases out
        // of the upload.
        const uint32_t p1 = p.programs.empty() ? 0 : static_cast<uint32_t>(p.programs[0].size());
        const uint32_t p2 = p.programs.size() > 1 ? static_cast<uint32_t>(p.programs[1].size()) : 0;
        const bool zor = p.with_zor;
        ASSERT_NO_FATAL_FAILURE(sizes({head, static_cast<uint32_t>(p.sysreg.size()), p1, p2,
                                       static_cast<uint32_t>(p.machine.size()), static_cast<uint32_t>(p.config.size()),
                                       zor ? static_cast<uint32_t>(p.zor[0].size()) : 0,
                                       zor ? static_cast<uint32_t>(p.zor[1].size()) : 0,
                                       zor ? static_cast<uint32_t>(p.zor[2].size()) : 0}));
        // The head is sent but is not part of p, so the file built by p.bytes() holds no trace of
        // it. An expected file that matches therefore also shows that the head was dropped.
        const Bytes h = zbfile::pattern(head, 0x90);
        // The first read is one sequence of head, system registers, program 1, machine and config,
        // with no marks between them. The receiver finds the borders from the announced sizes
        // alone.
        Bytes read1 = h + p.sysreg;
        if (!p.programs.empty()) read1 = read1 + p.programs[0];
        ASSERT_NO_FATAL_FAILURE(expect_read(read1 + p.machine + p.config, first, next));
        // Each ZOR part is a read sequence of its own with its own end flag. An empty part is
        // skipped, since the PLC is not asked for it.
        if (zor) {
            for (const auto& part : p.zor) {
                if (!part.empty()) {
                    ASSERT_NO_FATAL_FAILURE(expect_read(part, first, next));
                }
            }
        }
        // Program 2 comes in a further read that repeats the head and the system registers in
        // front of it.
        if (p.programs.size() > 1) {
            ASSERT_NO_FATAL_FAILURE(expect_read(h + p.sysreg + p.programs[1], first, next));
        }
    }

    // The download's analysis of a written program file: OK and its sizes.
    void expect_download_reads(const std::string& name, const ZbProgram& p) {
        // A download sets up the work memory afresh.
        const PLC_STATUS keep = *get_plc_status_info();
        ASSERT_EQ(init_sd_plc_common_modules(), OK);
        ASSERT_EQ(init_sd_plc_com_modules(), OK);
        *get_plc_status_info() = keep;
        // The target name and its kind tell the analysis which file to open, so both are set
        // before init_sd_plc_analysis. The name goes without its extension.
        std::snprintf(get_sd_target_filename(), 257, "%s", name.c_str());
        set_sd_target_filetype(PLC_LIST_KIND_PROGRAM);
        ASSERT_EQ(init_sd_plc_analysis(), OK);
        int32_t prog[2] = {0, 0}, zor[3] = {0, 0, 0}, comment[3] = {0, 0, 0};
        ASSERT_EQ(get_plc_send_size(prog, zor, comment), OK);
        const ZB_DATA_INFO* z = get_zb_data_info();
        EXPECT_EQ(z->header.plc_info.zb_code, p.code);
        EXPECT_EQ(z->header.plc_info.zb_extension, p.extension);
        // Rounds a byte count up to whole words, as the file's read sizes are: 33 becomes 34, 32
        // stays 32.
        auto even = [](size_t n) { return static_cast<int32_t>((n + 1) & ~size_t{1}); };
        EXPECT_EQ(z->prog_header.area_cnt, p.programs.size());
        for (size_t i = 0; i < p.programs.size(); ++i) EXPECT_EQ(z->program.prog_size[i], even(p.programs[i].size())) << i;
        EXPECT_EQ(z->sysreg.size, even(p.sysreg.size()));
        EXPECT_EQ(z->machine.size, even(p.machine.size()));
        EXPECT_EQ(z->config.size, even(p.config.size()));
        if (p.with_zor) {
            p.bytes();
            // The 28-byte ZOR table is followed by the parts, each a 4-byte head and its data, and
            // data_seek points at the head. With parts of 14, 400 and 3000 bytes and the table at
            // T, the seeks are T+28, T+46 and T+450.
            uint32_t at = p.seek_of(501) + 28;
            ASSERT_EQ(z->zor_config_mng.info_num, 3u);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(z->zor_config_mng.zor_config_mng_info[i].data_seek, at) << i;
                at += 4 + static_cast<uint32_t>(p.zor[i].size());
            }
        }
        close_plc_file_err();
    }
};

// ---- targets and backups ----

TEST_F(UploadWrite, TargetNamesFollowThePlcType) {
    ASSERT_EQ(set_plc_write_target("ABC"), OK);
    EXPECT_STREQ(get_plc_write_target_zb(), "ABC.zb");
    EXPECT_STREQ(get_plc_write_target_kpx(0), "ABC.kpx");
    EXPECT_STREQ(get_plc_write_target_kpx(1), "ABC.cmt");
    EXPECT_STREQ(get_plc_write_target_kpx(2), "");
    // A project type has no .zb, .kpx or .cmt files. Its target is a folder with the bare name,
    // and the comment target moves to index 2 while index 0 is empty.
    plc(0xB0, 1);
    ASSERT_EQ(set_plc_write_target("PRJ"), OK);
    EXPECT_STREQ(get_plc_write_target_zb(), "PRJ");
    EXPECT_STREQ(get_plc_write_target_kpx(2), "PRJ");
    EXPECT_STREQ(get_plc_write_target_kpx(0), "");
    // A name never reaches outside the PLC folder.
    for (const char* bad : {"", "..", ".", "a/b", "../up"}) EXPECT_EQ(set_plc_write_target(bad), NG) << bad;
}

// The number is three lowercase hexadecimal digits, and the lowest free one is taken: with 000 and
// 002 present the gap 001 is used, and after 009 comes 00a.
TEST_F(UploadWrite, ABackupTakesTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "BAK__000.zb"},
        {{"BAK__000.zb", "BAK__001.zb"}, "BAK__002.zb"},
        {{"BAK__000.zb", "BAK__002.zb"}, "BAK__001.zb"},
        {{"BAK__000.zb", "BAK__001.zb", "BAK__002.zb", "BAK__003.zb", "BAK__004.zb", "BAK__005.zb", "BAK__006.zb",
          "BAK__007.zb", "BAK__008.zb", "BAK__009.zb"},
         "BAK__00a.zb"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty folder, as the backup left by the previous case would
        // take a number in this one.
        std::filesystem::remove_all(root.path(PLC_FOLDER_CARD));
        ASSERT_EQ(cd_plc_data(), OK);
        for (const auto& n : c.present) put(n, {1});
        put("ABC.zb", {7, 7});
        ASSERT_EQ(set_plc_write_target("ABC"), OK);
        ASSERT_EQ(is_same_plc_files("ABC"), TRUE);
        ASSERT_EQ(rename_plc_files(), OK);
        EXPECT_FALSE(has("ABC.zb"));
        EXPECT_EQ(get(c.expected), (Bytes{7, 7})) << c.expected;
        EXPECT_EQ(is_bak_plc_file(c.expected.c_str()), TRUE);
    }
}

TEST_F(UploadWrite, OverwriteWithACmtButNoKpxBacksUpAndCancelRestoresExactlyThose) {
    // There is no ABC.kpx on purpose: the backup must cope with a missing member of the set, and
    // the cancel must still delete the ABC.kpx that the upload wrote, which has no backup to
    // replace it.
    put("ABC.zb", {1, 2});
    put("ABC.cmt", {3});
    put("OTHER.kpx", {9});
    EXPECT_EQ(is_same_plc_files("ABD"), FALSE);
    ASSERT_EQ(is_same_plc_files("ABC"), TRUE);
    ASSERT_EQ(set_plc_write_target("ABC"), OK);
    // Marks the upload as an overwrite. The tests here whose cancel puts backups back set this
    // flag before the rename.
    set_over_write();
    ASSERT_EQ(rename_plc_files(), OK);
    EXPECT_EQ(folder(), (std::vector<std::string>{"BAK__000.cmt", "BAK__000.zb", "OTHER.kpx"}));
    // The upload writes a program and both comment files, then is undone.
    put("ABC.zb", {5});
    put("ABC.kpx", {6});
    put("ABC.cmt", {7});
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    // The cancel deletes the new ABC files before the backups get their names back. OTHER.kpx
    // shares nothing but the folder and stays.
    EXPECT_EQ(folder(), (std::vector<std::string>{"ABC.cmt", "ABC.zb", "OTHER.kpx"}));
    EXPECT_EQ(get("ABC.zb"), (Bytes{1, 2}));
    EXPECT_EQ(get("ABC.cmt"), (Bytes{3}));
}

TEST_F(UploadWrite, ASuccessfulUploadDeletesItsBackups) {
    put("ABC.zb", {1});
    put("ABC.kpx", {2});
    put("ABC.cmt", {3});
    ASSERT_EQ(set_plc_write_target("ABC"), OK);
    ASSERT_EQ(rename_plc_files(), OK);
    EXPECT_EQ(folder(), (std::vector<std::string>{"BAK__000.cmt", "BAK__000.kpx", "BAK__000.zb"}));
    put("ABC.zb", {4});
    // The backups go after the new file is in place. All three old files disappear although the
    // upload wrote no comment files, so old comments do not end up beside a new program. The
    // overwrite flag is not needed for this.
    ASSERT_EQ(remove_rename_files(), OK);
    EXPECT_EQ(folder(), (std::vector<std::string>{"ABC.zb"}));
    EXPECT_EQ(get("ABC.zb"), (Bytes{4}));
}

TEST_F(UploadWrite, CancelWithoutOverwriteDeletesWhatWasWrittenAndKeepsBackupsOfOthers) {
    // A backup that no rename of this upload made. The cancel must neither delete it nor restore
    // it over NEW.zb.
    put("BAK__000.zb", {1});
    ASSERT_EQ(set_plc_write_target("NEW"), OK);
    // Nothing written yet: nothing to delete, no failure.
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    put("NEW.zb", {2});
    put("NEW.kpx", {3});
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    EXPECT_EQ(folder(), (std::vector<std::string>{"BAK__000.zb"}));
}

TEST_F(UploadWrite, ProjectFolderIsBackedUpAsAWholeAndRestored) {
    plc(0xB0, 1);
    put("PRJ/AUTOEXEC.ZB0H", {1, 2, 3});
    put("PRJ/COMMENT.ZB0H", {4});
    // Number 000 is taken by a folder from elsewhere, so the project moves to BAK__001_0H and this
    // one must survive to the end of the test.
    put("BAK__000_0H/AUTOEXEC.ZB0H", {9});
    ASSERT_EQ(is_same_plc_files("PRJ"), TRUE);
    ASSERT_EQ(set_plc_write_target("PRJ"), OK);
    set_over_write();
    ASSERT_EQ(rename_plc_files(), OK);
    EXPECT_EQ(get("BAK__001_0H/AUTOEXEC.ZB0H"), (Bytes{1, 2, 3}));
    EXPECT_EQ(is_bak_plc_file("BAK__001_0H"), TRUE);
    put("PRJ/AUTOEXEC.ZB0H", {5});
    // The new PRJ folder is removed and the backup folder renamed back as a whole. COMMENT.ZB0H
    // returns as well, although the upload had not written a file of that name.
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    EXPECT_EQ(get("PRJ/AUTOEXEC.ZB0H"), (Bytes{1, 2, 3}));
    EXPECT_EQ(get("PRJ/COMMENT.ZB0H"), (Bytes{4}));
    EXPECT_FALSE(has("BAK__001_0H"));
    // After a successful upload the backup folder goes with its content.
    ASSERT_EQ(rename_plc_files(), OK);
    ASSERT_EQ(remove_rename_files(), OK);
    // PRJ is missing because it was renamed and nothing was written in its place before the backup
    // was deleted.
    EXPECT_EQ(folder(), (std::vector<std::string>{"BAK__000_0H"}));
}

TEST_F(UploadWrite, AllBackupNumbersTakenRefusesTheBackupAndPutsTheProgramBack) {
    put("ABC.zb", {1});
    put("ABC.kpx", {2});
    // Occupies all 4096 numbers from 000 to fff, for .kpx files alone; empty files count as taken.
    // The .zb could still find a free name, so the test covers a backup that fails for one file of
    // the set while another could succeed.
    for (int i = 0; i <= 0xFFF; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "BAK__%03x.kpx", i);
        put(n, {});
    }
    ASSERT_EQ(set_plc_write_target("ABC"), OK);
    EXPECT_EQ(rename_plc_files(), NG);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_WRITE);
    // Both files must be back under their own names with no BAK__000.zb left, or the user would be
    // without the program after a refused upload.
    EXPECT_EQ(get("ABC.zb"), (Bytes{1}));
    EXPECT_EQ(get("ABC.kpx"), (Bytes{2}));
    EXPECT_FALSE(has("BAK__000.zb"));
}

TEST_F(UploadWrite, RegisterUploadOverR1CancelledPutsTheOldFileBack) {
    put("R1.rg", {'o', 'l', 'd'});
    put("R2.rg/x", {1});  // a folder of that name is no register file
    put("R3.zb.rg", {1});
    // Neither lookup may match: R2.rg is a folder, and R3.zb is turned down although R3.zb.rg
    // exists. The rename target stays empty after both.
    EXPECT_EQ(is_same_register_files("R2"), FALSE);
    EXPECT_EQ(is_same_register_files("R3.zb"), FALSE);
    EXPECT_STREQ(get_plc_register_rename_target(), "");
    // The name entry finds the file, then the upload is set up.
    ASSERT_EQ(is_same_register_files("R1"), TRUE);
    ASSERT_EQ(init_sd_register_write(), OK);
    // The lookup stored the file to be renamed, and the set-up that follows must not clear it, as
    // rename_register_files depends on it.
    EXPECT_STREQ(get_plc_register_rename_target(), "R1.rg");
    ASSERT_EQ(set_plc_register_write_target("R1"), OK);
    set_over_write();
    ASSERT_EQ(rename_register_files(), OK);
    EXPECT_EQ(get("BAK__000.rg"), (Bytes{'o', 'l', 'd'}));
    put("R1.rg", {'n', 'e', 'w'});
    ASSERT_EQ(cancel_sd_plc_register_write(), OK);
    EXPECT_EQ(get("R1.rg"), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(has("BAK__000.rg"));
    // Overwritten and kept: the backup goes.
    ASSERT_EQ(rename_register_files(), OK);
    put("R1.rg", {'n'});
    ASSERT_EQ(remove_rename_register_files(), OK);
    EXPECT_FALSE(has("BAK__000.rg"));
    EXPECT_EQ(get("R1.rg"), (Bytes{'n'}));
}

// ---- the buffered output file ----

TEST_F(UploadWrite, BufferedFileReachesTheCardWhenFullAndItsNameOnlyAtClose) {
    // Data collects in memory and goes to a file with the ending .up~, which gets its real name at
    // the close. An interrupted upload thus leaves no file that looks like a finished program.
    ASSERT_EQ(open_plc_file_write("BUF.zb"), OK);
    EXPECT_EQ(is_plc_file_opened(), TRUE);
    EXPECT_EQ(open_plc_file_write("TWO.zb"), NG);  // one file at a time
    // A request larger than the whole buffer could not be met even after emptying it, so it gives
    // a null pointer.
    EXPECT_EQ(get_buffer_plc_file(PLC_FILE_WRITE_BUF_BYTES + 1), nullptr);
    // The caller gets a pointer into the buffer and fills it afterwards. The bytes must be in
    // place before the next request or the close, since either may send them to the card.
    uint8_t* a = get_buffer_plc_file(30000);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x11, 30000);
    EXPECT_EQ(get("BUF.up~").size(), 0u);
    uint8_t* b = get_buffer_plc_file(3000);  // does not fit: the 30000 go first
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x22, 3000);
    // 30000 and 3000 bytes do not fit together, so the second request sent the first 30000 to the
    // card. The 3000 follow at the close.
    EXPECT_EQ(get("BUF.up~").size(), 30000u);
    EXPECT_FALSE(has("BUF.zb"));
    ASSERT_EQ(close_plc_file_write(0), OK);
    EXPECT_EQ(is_plc_file_opened(), FALSE);
    EXPECT_FALSE(has("BUF.up~"));
    const Bytes f = get("BUF.zb");
    ASSERT_EQ(f.size(), 33000u);
    // Index 29999 is the last byte of the first piece and 30000 the first of the second, so the
    // border between the two card writes has neither a gap nor an overlap.
    EXPECT_EQ(f[29999], 0x11);
    EXPECT_EQ(f[30000], 0x22);
}

// ---- the ZB program file ----

TEST_F(UploadWrite, RunPhaseListForEachSizeCombination) {
    struct Case {
        uint8_t type;
        uint8_t progs;
        std::array<uint32_t, ZB_UPLOAD_SIZES> s;
        std::vector<int> phases;
    };
    // Comparing rows shows what each size adds: program 1 brings phases 3 and 4, machine 5, config
    // 6, ZOR data 7 and 13 onwards. With two areas 7, 8 and 9 are present even when both programs
    // are empty, and a program 2 alone still brings 3 and 4. A project runs phases 4 and 19.
    const Case cases[] = {
        {0x47, 1, {6, 992, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 19}},
        {0x47, 1, {6, 992, 100, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 19}},
        {0x50, 1, {6, 992, 100, 0, 64, 32, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 19}},
        {0x50, 1, {6, 992, 0, 0, 0, 32, 0, 0, 0}, {0, 1, 2, 6, 19}},
        {0x47, 1, {6, 992, 100, 0, 0, 0, 14, 400, 3000}, {0, 1, 2, 3, 4, 7, 13, 14, 15, 16, 17, 18, 19}},
        {0x47, 1, {6, 992, 100, 0, 0, 0, 0, 400, 0}, {0, 1, 2, 3, 4, 7, 13, 16, 17, 19}},
        {0x60, 2, {6, 992, 100, 50, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 7, 8, 9, 10, 19}},
        {0x60, 2, {6, 992, 0, 50, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 7, 8, 9, 10, 19}},
        {0x60, 2, {6, 992, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 7, 8, 9, 19}},
        {0xB0, 1, {0, 0, 4096, 0, 0, 0, 0, 0, 0}, {4, 19}},
    };
    for (const Case& c : cases) {
        plc(c.type, c.progs);
        ASSERT_NO_FATAL_FAILURE(sizes(c.s));
        const auto list = get_run_phase_zb_rom();
        EXPECT_EQ(std::vector<int>(list.begin(), list.end()), c.phases) << std::hex << int(c.type);
        EXPECT_EQ(is_plc_have_second_prog_area(), c.progs > 1 ? TRUE : FALSE);
    }
}

TEST_F(UploadWrite, ProgramFileWithEveryAreaIsTheFormatsFileAndParsesBack) {
    plc(0x50, 1);
    ZbProgram p;
    p.code = 0x50;
    p.sysreg = zbfile::pattern(992, 1);
    p.sysreg[0] = 0x20;  // capacity word: 32 KiB of program
    p.sysreg[1] = 0x00;
    // 3000 bytes are well inside the 32 KiB of the capacity word and do not end in a NOP, so the
    // removal of trailing NOPs leaves the program whole.
    p.programs = {code_bytes(3000, 2)};
    p.machine = zbfile::pattern(64, 4);
    p.config = zbfile::pattern(33, 5);  // an odd count: read_size rounded up
    ASSERT_EQ(set_plc_write_target("ALL"), OK);
    ASSERT_NO_FATAL_FAILURE(upload(p));
    EXPECT_EQ(is_plc_file_opened(), FALSE);
    EXPECT_EQ(get("ALL.zb"), p.bytes());
    EXPECT_EQ(folder(), (std::vector<std::string>{"ALL.zb"}));
    ASSERT_NO_FATAL_FAILURE(expect_download_reads("ALL", p));
}

TEST_F(UploadWrite, AnyPortionSizeGivesTheSameFileWithZorWordsExchanged) {
    ZbProgram p;
    p.code = 0x47;
    p.programs = {code_bytes(2500, 2)};
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    // Gives the first ZOR word two different known bytes, so that the exchange can be checked
    // directly and not just through the builder's file.
    p.zor[0][0] = 0x12;
    p.zor[0][1] = 0x34;
    // System register words are stored low byte first, so word 407 begins at byte 814.
    p.sysreg[814] = 1;  // word 407: the download takes the ZOR areas
    const Bytes expected = p.bytes();
    // Portion sizes: odd ones split ZOR words between portions; 998 ends the
    // first portion exactly where the system registers end (6 + 992).
    const std::array<std::pair<size_t, size_t>, 5> portions = {
        {{1017, 1020}, {998, 1020}, {7, 13}, {1, 1}, {2048, 2048}}};
    // A split word has to wait for its other half. With 7/13 the 14-byte part arrives as 7 and 7
    // bytes, which cuts its fourth word in two; with 1/1 this happens to each word.
    for (auto [first, next] : portions) {
        std::filesystem::remove_all(root.path(PLC_FOLDER_CARD));
        ASSERT_EQ(cd_plc_data(), OK);
        plc(0x47, 1);
        ASSERT_EQ(set_plc_write_target("Z"), OK);
        ASSERT_NO_FATAL_FAILURE(upload(p, first, next));
        const Bytes f = get("Z.zb");
        ASSERT_EQ(f, expected) << first << "/" << next;
        // The PLC's word 12 34 is stored as 34 12 right after the ZOR table
        // and the first part's head.
        const uint32_t part1 = p.seek_of(501) + 28 + 4;
        EXPECT_EQ(f[part1], 0x34);
        EXPECT_EQ(f[part1 + 1], 0x12);
    }
    ASSERT_NO_FATAL_FAILURE(expect_download_reads("Z", p));
}

TEST_F(UploadWrite, TwoProgramAreasAndAnEmptyFirstProgramCompleteEachRead) {
    ZbProgram p;
    p.code = 0x60;
    p.extension = 1;  // 120 programs or more: the second area
    p.sysreg = zbfile::pattern(3840, 1);
    // The second pair has an empty program 1: its first read is just head and system registers and
    // must still complete, so that the read with program 2 can follow.
    for (auto progs : {std::vector<Bytes>{code_bytes(1000, 2), code_bytes(301 + 1, 3)},
                       std::vector<Bytes>{Bytes{}, code_bytes(500, 3)}}) {
        std::filesystem::remove_all(root.path(PLC_FOLDER_CARD));
        ASSERT_EQ(cd_plc_data(), OK);
        plc(0x60, 2, 120);
        p.programs = progs;
        ASSERT_EQ(set_plc_write_target("TWO"), OK);
        ASSERT_NO_FATAL_FAILURE(upload(p));
        EXPECT_EQ(get("TWO.zb"), p.bytes());
    }
    // After the loop p holds the second pair, so the download is checked on the file whose program
    // 1 has size 0 and whose area count is still 2.
    ASSERT_NO_FATAL_FAILURE(expect_download_reads("TWO", p));
}

TEST_F(UploadWrite, ZeroLengthPhasesAreWrittenByTheFollowingDataOrTheLastPortion) {
    ZbProgram p;
    p.with_zor = true;
    p.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
    p.programs = {code_bytes(100, 2)};
    ASSERT_EQ(set_plc_write_target("ZL"), OK);
    // The first read is 6 + 992 + 100 = 1098 bytes. Machine and config have size 0 and add nothing
    // to it.
    ASSERT_NO_FATAL_FAILURE(sizes({6, 992, 100, 0, 0, 0, 14, 400, 3000}));
    // The whole first read in one portion, not yet flagged as its end:
    // program 1 is done, the read-end phase follows at once.
    const Bytes read1 = zbfile::pattern(6, 0x90) + p.sysreg + p.programs[0];
    // The result depends on the bytes received and not on the flag alone: all 1098 are in, so the
    // read is complete although the flag is FALSE.
    EXPECT_EQ(write_rom_file(read1.data(), static_cast<int32_t>(read1.size()), FALSE), PLC_FILE_COMPLETE);
    // The ZOR table (no bytes of its own) is written with the part's data.
    ASSERT_NO_FATAL_FAILURE(expect_read(p.zor[0]));
    ASSERT_NO_FATAL_FAILURE(expect_read(p.zor[1]));
    // An empty flagged portion ends nothing while bytes are missing.
    EXPECT_EQ(write_rom_file(p.zor[2].data(), 100, FALSE), PLC_FILE_CONTINUE);
    // A portion of 0 bytes with a null pointer is accepted. 2900 of the 3000 bytes are still due,
    // so the answer remains CONTINUE.
    EXPECT_EQ(write_rom_file(nullptr, 0, FALSE), PLC_FILE_CONTINUE);
    EXPECT_EQ(write_rom_file(p.zor[2].data() + 100, 2900, TRUE), PLC_FILE_COMPLETE);
    EXPECT_EQ(get("ZL.zb"), p.bytes());
}

TEST_F(UploadWrite, AReadThatEndsShortOfItsSizeIsAnError) {
    ASSERT_EQ(set_plc_write_target("SHORT"), OK);
    ASSERT_NO_FATAL_FAILURE(sizes({6, 992, 100, 0, 0, 0, 0, 0, 0}));
    const Bytes part = zbfile::pattern(500, 1);
    // The end flag arrives after 500 of the 1098 announced bytes. The file cannot be completed,
    // and the cancel that follows must leave nothing of it in the folder.
    EXPECT_EQ(write_rom_file(part.data(), 500, TRUE), PLC_FILE_ERROR);
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    EXPECT_TRUE(folder().empty());
}

// ---- comment files ----

TEST_F(UploadWrite, CommentTypeWithThreeBlocksMakesOneFileClosedAfterTheLast) {
    ASSERT_EQ(set_plc_write_target("CM"), OK);
    // Type 1 is the .cmt file. The size of each block and the number of blocks must be known
    // before the first write, because they decide when a block is complete and when the file is
    // closed.
    uint32_t* bs = get_kpx_file_size_addr(1);
    bs[0] = 5;
    bs[1] = 3000;
    bs[2] = 7;
    set_kpx_block_num_upload(1, 3);
    EXPECT_EQ(get_kpx_block_num_upload(1), 3);
    const Bytes b0 = zbfile::pattern(5, 1), b1 = zbfile::pattern(3000, 2), b2 = zbfile::pattern(7, 3);
    EXPECT_EQ(write_comment_file_kpx(1, 0, b0.data(), 5), 0);
    EXPECT_EQ(is_plc_file_opened(), TRUE);
    // The result is 0 for a completed block, 1 while more of the block is due and 2 for an error.
    // Here 1020 of 3000 bytes give 1, and the other 1980 give 0.
    EXPECT_EQ(write_comment_file_kpx(1, 1, b1.data(), 1020), 1);
    EXPECT_EQ(write_comment_file_kpx(1, 1, b1.data() + 1020, 1980), 0);
    EXPECT_EQ(is_plc_file_opened(), TRUE);
    EXPECT_FALSE(has("CM.cmt"));
    // Block 2 is the last of three, so its completion closes the file and gives it the name
    // CM.cmt. Until then the file stays open from block to block.
    EXPECT_EQ(write_comment_file_kpx(1, 2, b2.data(), 7), 0);
    EXPECT_EQ(is_plc_file_opened(), FALSE);
    EXPECT_EQ(get("CM.cmt"), b0 + b1 + b2);
    // Type 3 and block 16 are out of range and are refused without a file being opened.
    EXPECT_EQ(write_comment_file_kpx(3, 0, b0.data(), 5), 2);
    EXPECT_EQ(write_comment_file_kpx(1, 16, b0.data(), 5), 2);
}

// ---- removal of trailing NOP code ----

TEST_F(UploadWrite, TrailingNopsAreCutAndOffsetsFollow) {
    struct Case {
        const char* what;
        uint8_t code;
        uint8_t progs;
        uint16_t total_prog;
        uint16_t extension;
        std::vector<Bytes> uploaded;
        std::vector<Bytes> kept;  // empty: the program area goes
        bool zor;
    };
    const Bytes c1 = code_bytes(1000, 2), c2 = code_bytes(400, 3);
    // Each row gives the programs sent and those expected in the file. "a NOP run" sends 1600
    // bytes and keeps 1000. "past the capacity" sends 66,000 and keeps 64,000, although no NOP is
    // involved. "an odd program" keeps all 1601 bytes, because the half word at the end is not a
    // NOP.
    const Case cases[] = {
        {"no trailing NOP", 0x47, 1, 0, 0, {c1}, {c1}, true},
        {"a NOP run", 0x47, 1, 0, 0, {c1 + nops(600)}, {c1}, true},
        {"a NOP inside stays", 0x47, 1, 0, 0, {nops(4) + c1 + nops(2)}, {nops(4) + c1}, false},
        // 0x47 holds 32,000 steps: 64,000 bytes, cut before the scan.
        {"past the capacity", 0x47, 1, 0, 0, {code_bytes(64000, 4) + code_bytes(2000, 5)}, {code_bytes(64000, 4)}, true},
        // A NOP run longer than the work buffer is read in several pieces.
        {"a run over several reads", 0x60, 2, 120, 1, {c1 + nops(70000), c2 + nops(10)}, {c1, c2}, false},
        {"only program 1 shrinks", 0x60, 2, 120, 1, {c1 + nops(500), c2}, {c1, c2}, false},
        {"every program empty", 0x47, 1, 0, 0, {nops(2000)}, {}, true},
        // An odd byte count ends in half a word: no NOP word to remove, and
        // the area behind it is not taken for program bytes.
        {"an odd program", 0x47, 1, 0, 0, {c1 + nops(600) + Bytes{0x12}}, {c1 + nops(600) + Bytes{0x12}}, true},
        {"an odd program 1, program 2 shrinks", 0x60, 2, 120, 1, {code_bytes(301, 5), c2 + nops(100)},
         {code_bytes(301, 5), c2}, false},
        {"two empty programs", 0x60, 2, 120, 1, {nops(64), nops(2)}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root.path(PLC_FOLDER_CARD));
        ASSERT_EQ(cd_plc_data(), OK);
        plc(c.code, c.progs, c.total_prog);
        ZbProgram up;
        up.code = c.code;
        up.extension = c.extension;
        up.sysreg = zbfile::pattern(c.code == 0x60 ? 3840 : 992, 1);
        // Written out as the word 1, low byte first, because the pattern would leave some other
        // value in byte 815.
        up.sysreg[814] = 1;  // word 407: the download takes the ZOR areas
        up.sysreg[815] = 0;
        up.programs = c.uploaded;
        up.with_zor = c.zor;
        up.zor = {zbfile::pattern(14, 6), zbfile::pattern(400, 7), zbfile::pattern(3000, 8)};
        ASSERT_EQ(set_plc_write_target("N"), OK);
        ASSERT_NO_FATAL_FAILURE(upload(up));
        // The expected file is built afresh from the kept programs, so the builder works out the
        // shifted offsets of the areas behind them independently of the code under test.
        ZbProgram expected = up;
        expected.programs = c.kept;
        // upload() does not call delete_nop_code itself; the file is already cut when the last
        // read reports COMPLETE.
        const Bytes f = get("N.zb");
        EXPECT_EQ(f.size(), expected.bytes().size());

        EXPECT_EQ(f, expected.bytes());
        EXPECT_EQ(folder(), (std::vector<std::string>{"N.zb"}));
        // A cut file with offsets left at their old values would fail here, since the analysis
        // finds the areas through them.
        ASSERT_NO_FATAL_FAILURE(expect_download_reads("N", expected));
    }
}

TEST_F(UploadWrite, AFailedNopRemovalLeavesTheFileAsWritten) {
    ZbProgram p;
    p.programs = {code_bytes(1000, 2) + nops(20000)};
    ASSERT_EQ(set_plc_write_target("F"), OK);
    const Bytes before = p.bytes();
    // The file is placed on the card directly, without an upload, because an upload would have
    // removed the NOPs already.
    put("F.zb", before);
    // Room for far less than the rewritten file.
    ASSERT_TRUE(board_card_set_free(true, 1000));
    // Cleared so that SD_ERR_FULL below can come from this call alone.
    set_sd_error_code(0);
    EXPECT_EQ(delete_nop_code(), NG);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_FULL);
    ASSERT_TRUE(board_card_set_free(false, 0));
    // The shortened program is written to a separate file first, so running out of room must leave
    // the original byte for byte and no second file beside it.
    EXPECT_EQ(get("F.zb"), before);
    EXPECT_EQ(folder(), (std::vector<std::string>{"F.zb"}));
}

// ---- the ZB7 project file ----

// The panel-internal device areas laid out as the start-up does, so that
// the system-menu bits 128 (no upload) and 130 (limit) can be set.
class UploadProject : public UploadWrite {
protected:
    void SetUp() override {
        UploadWrite::SetUp();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        // The memory map is set up anew on the devices just created, and the device modules are
        // initialised after it. Their order here is needed because the system-menu bits live in
        // that memory.
        exit_mmap();
        ASSERT_EQ(init_mmap(), OK);
        init_device_work();
        init_read_device();
        init_read_denbun();
        ASSERT_EQ(init_write_device(), OK);
        // The run mode is switched to RUNMODE_INITIAL just for registering the device and creating
        // the read message, then put back to what it was.
        const RUN_MODE mode = machine_info.run_mode;
        machine_info.run_mode = RUNMODE_INITIAL;
        PLC_DEVICE d = bit_device(0);
        ASSERT_EQ(set_plc_device_(&d, 32, 0, TRUE, FALSE, 255, FALSE, -1), OK);
        ASSERT_EQ(create_read_denbun(), OK);
        machine_info.run_mode = mode;
    }
    void TearDown() override {
        // The base class goes first: it still uses the file modules, whose work memory lies in the
        // map that exit_mmap removes further down.
        UploadWrite::TearDown();
        init_device_work();
        init_read_device();
        init_read_denbun();
        exit_mmap();
        // The work memory was laid out inside the memory map: outside
        // again, as the other suites of this program expect.
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }
    static Bytes plc_stream(const ZbProject& prj) {
        // What the PLC sends: its header (CPU configuration as entry 0) in clear,
        // its CPU configuration enciphered with the password in it, the parts.
        Bytes h(128, 0);
        zbfile::le16(h, 0, static_cast<uint16_t>(1 + prj.parts.size()));
        zbfile::le16(h, 2, prj.cpu_code);
        zbfile::le32(h, 4, 64);
        // An entry is 10 bytes: code, size in words as 32 bits, version, CRC. Entry 0 starts at
        // byte 2, so part k starts at 12 + 10k; part 1 has its code at 22 and its size at 24.
        // Eleven parts fill the space up to byte 122, and a twelfth would run into the words
        // stored there.
        for (size_t k = 0; k < prj.parts.size(); ++k) {
            zbfile::le16(h, 12 + 10 * k, prj.parts[k].code);
            zbfile::le32(h, 14 + 10 * k, static_cast<uint32_t>(prj.parts[k].bytes.size() / 2));
            zbfile::le16(h, 18 + 10 * k, prj.parts[k].version);
            zbfile::le16(h, 20 + 10 * k, 0xDEAD);  // the PLC's CRC is not kept
        }
        zbfile::le16(h, 122, prj.dummy);
        zbfile::le16(h, 124, prj.checkcode);
        // The word at byte 10 says whether a password is set and is written in both cases, since
        // the filler pattern would leave a random value there. The 32 password bytes start at byte
        // 48. Enciphering comes last, once all fields are in.
        Bytes cpu = zbfile::pattern(128, 0x55);
        zbfile::le16(cpu, 10, prj.password ? 0x5555 : 0x0000);
        if (prj.password) std::copy(prj.password_data.begin(), prj.password_data.end(), cpu.begin() + 48);
        EXPECT_EQ(AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), cpu.data(), 128), 0);
        return h + cpu + prj.data();
    }
    static PLC_DEVICE bit_device(uint32_t addr) {
#ifndef PLC_IFACE_OLD
        // make_plc_device takes two more arguments unless PLC_IFACE_OLD is defined; both forms
        // name the same system-menu bit area.
        return make_plc_device(0, SYSMENU_DEV_BITS, addr, 0, 0);
#else
        return make_plc_device(0, SYSMENU_DEV_BITS, addr);
#endif
    }
};

TEST_F(UploadProject, ProjectWithPasswordKeepsItOnlyInTheEncipheredSecurityPart) {
    plc(0xB0, 1);
    // The two bits are the panel's settings that the upload stores in the project file. They must
    // match no_upload and limit in prj, or the expected bytes differ.
    set_sysmenu_bit(128, 1);
    set_sysmenu_bit(130, 0);
    ASSERT_EQ(sysmenu_bit(128), 1);
    ZbProject prj;
    prj.parts = {{0x30, 2, zbfile::pattern(1500, 3)}, {0x31, 1, zbfile::pattern(600, 4)}};
    prj.password = true;
    // 32 different-looking bytes, A to Z and then A to F, so that a search for them in the file
    // cannot hit by chance.
    for (size_t i = 0; i < 32; ++i) prj.password_data[i] = static_cast<uint8_t>('A' + i % 26);
    prj.no_upload = true;

    const Bytes stream = plc_stream(prj);

    ASSERT_EQ(set_plc_write_target("PRJ"), OK);
    // The whole stream is announced as program 1. A project has no head, system registers or
    // further areas.
    ASSERT_NO_FATAL_FAILURE(sizes({0, 0, static_cast<uint32_t>(stream.size()), 0, 0, 0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(expect_read(stream, 1016, 1020));
    const Bytes f = get("PRJ/AUTOEXEC.ZB0H");
    EXPECT_EQ(f, prj.bytes());
    EXPECT_EQ(folder(), (std::vector<std::string>{"PRJ"}));
    // The password is nowhere in clear.
    const Bytes pw(prj.password_data.begin(), prj.password_data.end());
    // std::search returns the end of the file when the sequence is not found, so equality here
    // means that the password does not appear.
    EXPECT_EQ(std::search(f.begin(), f.end(), pw.begin(), pw.end()), f.end());

    // The download takes the project and its protection from the file.
    const PLC_STATUS keep = *get_plc_status_info();
    ASSERT_EQ(init_sd_plc_common_modules(), OK);
    ASSERT_EQ(init_sd_plc_com_modules(), OK);
    *get_plc_status_info() = keep;
    std::snprintf(get_sd_target_filename(), 257, "PRJ");
    set_sd_target_filetype(PLC_LIST_KIND_PROJECT);
    ASSERT_EQ(init_sd_plc_analysis(), OK);
    // All three settings must come from the file: no-upload is set and limit is not, as the bits
    // were at the time of the upload.
    EXPECT_EQ(is_zb0hfile_exsist_password(), TRUE);
    EXPECT_EQ(is_zb0hfile_no_upload_setting(), TRUE);
    EXPECT_EQ(is_zb0hfile_limit_setting(), FALSE);
    uint8_t got[32] = {};
    get_zb0hfile_password(got);
    EXPECT_EQ(std::memcmp(got, prj.password_data.data(), 32), 0);
    close_plc_file_err();
    init_sd_plc_analysis_zb();
}

TEST_F(UploadProject, ProjectWithoutPasswordCarriesTheLimitSetting) {
    plc(0xB1, 1);
    // The reverse of the test before: no-upload off, limit on and no password, so that neither bit
    // can be mistaken for the other.
    set_sysmenu_bit(128, 0);
    set_sysmenu_bit(130, 1);
    ASSERT_EQ(sysmenu_bit(130), 1);
    ZbProject prj;
    prj.cpu_code = 0x21;
    prj.parts = {{0x82, 1, zbfile::pattern(4000, 9)}};
    prj.limit = true;
    const Bytes stream = plc_stream(prj);
    ASSERT_EQ(set_plc_write_target("B1"), OK);
    ASSERT_NO_FATAL_FAILURE(sizes({0, 0, static_cast<uint32_t>(stream.size()), 0, 0, 0, 0, 0, 0}));
    // The first portion holds exactly the PLC's header and CPU configuration.
    ASSERT_NO_FATAL_FAILURE(expect_read(stream, 256, 1020));
    EXPECT_EQ(get("B1/AUTOEXEC.ZB0H"), prj.bytes());
    // A first portion too short for the header and CPU configuration.
    plc(0xB1, 1);
    ASSERT_EQ(set_plc_write_target("B2"), OK);
    ASSERT_NO_FATAL_FAILURE(sizes({0, 0, static_cast<uint32_t>(stream.size()), 0, 0, 0, 0, 0, 0}));
    // Header and CPU configuration are 128 bytes each. They are taken from the first portion as
    // one piece, so 256 bytes are enough and 255 are an error.
    EXPECT_EQ(write_rom_file(stream.data(), 255, FALSE), PLC_FILE_ERROR);
}

// ---- failures on the card ----

TEST_F(UploadWrite, AFailedCardWriteLeavesNoHalfFileAndCancelRestoresTheOldProgram) {
    const Bytes old = ZbProgram{}.bytes();
    put("OLD.zb", old);
    put("OLD.kpx", {1, 2});
    ASSERT_EQ(set_plc_write_target("OLD"), OK);
    ASSERT_EQ(is_same_plc_files("OLD"), TRUE);
    set_over_write();
    ASSERT_EQ(rename_plc_files(), OK);
    ZbProgram p;
    p.programs = {code_bytes(60000, 2)};
    ASSERT_NO_FATAL_FAILURE(sizes({6, 992, 60000, 0, 0, 0, 0, 0, 0}));
    // The card fills up while the first buffer is written.
    ASSERT_TRUE(board_card_set_free(true, 20000));
    // read_seq keeps sending after the failure, and the last portion must still answer ERROR: a
    // failed upload does not recover in the middle.
    const auto r = read_seq(zbfile::pattern(6, 0) + p.sysreg + p.programs[0], 1017, 1020);
    EXPECT_EQ(r.back(), PLC_FILE_ERROR);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_FULL);
    // The old program sits under its backup name and the new one never got as far as its close, so
    // no OLD.zb exists until the cancel.
    EXPECT_FALSE(has("OLD.zb"));
    ASSERT_TRUE(board_card_set_free(false, 0));
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    EXPECT_EQ(is_plc_file_opened(), FALSE);
    EXPECT_EQ(folder(), (std::vector<std::string>{"OLD.kpx", "OLD.zb"}));
    EXPECT_EQ(get("OLD.zb"), old);
}

TEST_F(UploadWrite, AFailedCommentFileIsUndoneWithTheProgram) {
    put("C.zb", {1});
    ASSERT_EQ(set_plc_write_target("C"), OK);
    set_over_write();
    ASSERT_EQ(rename_plc_files(), OK);
    ZbProgram p;
    ASSERT_NO_FATAL_FAILURE(sizes({6, 992, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_NO_FATAL_FAILURE(expect_read(zbfile::pattern(6, 0) + p.sysreg));
    // The program is complete and has its final name before the comments start, so the cancel has
    // a finished file to take back as well.
    EXPECT_EQ(get("C.zb"), p.bytes());
    get_kpx_file_size_addr(0)[0] = 40000;
    set_kpx_block_num_upload(0, 1);
    ASSERT_TRUE(board_card_set_free(true, 1000));
    const Bytes c = zbfile::pattern(2048, 1);
    int r = 1;
    // The announced 40000 bytes would need 20 calls of 2048. The buffer holds less than 33000, so
    // the 17th call at the latest has to write to the card, which has room for 1000, and the loop
    // stops at that error.
    for (int i = 0; i < 20 && r == 1; ++i) r = write_comment_file_kpx(0, 0, c.data(), 2048);
    EXPECT_EQ(r, 2);
    ASSERT_TRUE(board_card_set_free(false, 0));
    ASSERT_EQ(cancel_sd_plc_write(), OK);
    EXPECT_EQ(folder(), (std::vector<std::string>{"C.zb"}));
    // The single byte is the old content: the cancel removed the new C.zb and the unfinished
    // comment file and then put the backup back.
    EXPECT_EQ(get("C.zb"), (Bytes{1}));
}

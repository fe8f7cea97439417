// The PC tool's SD-card commands through the dispatcher, with the PC-tool
// client's frames: listing with the visibility rules, reading in blocks,
// deleting, and paths that try to leave the card.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board/board_card.h"
#include "board/board_path.h"
#include "kernel/machine_info.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "support/pctool_client.h"
#include "support/test_root.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_sd.h"

namespace {
using pctool::Bytes;

// For a folder, entry_of leaves size and time as they were, so they mean something only when file
// is true.
struct Entry {
    bool file = false;
    std::string name;
    uint32_t size = 0;
    Bytes time;  // year - 2000, month, day, hour, minute, second
};

class SdToolTest : public RootTest {
protected:
    void SetUp() override {
        init_tool_com();
        trans_ban_flag = 0;
        machine_info.run_mode = RUNMODE_REGULAR;
        init_sd_drv();
        ASSERT_TRUE(board_card_create(false));
        ASSERT_TRUE(mount_sd_card());
        // The commands go by this status as well as by the mount: the last test sets it to no card
        // while the card is still mounted and expects TOOL_RES_NO_SD.
        sd_exist_status = SD_STATUS_MOUNTED;
    }
    void TearDown() override { init_sd_drv(); }

    pctool::Answer serve(const Bytes& req) {
        std::memcpy(tool_recv_buff, req.data(), req.size());
        tool_recv_len = static_cast<uint32_t>(req.size());
        // Cleared so that a request that gets no reply leaves an empty frame here and not the
        // previous answer.
        tool_send_len = 0;
        process_tool_packet1();
        Bytes out(tool_send_buff, tool_send_buff + tool_send_len);
        auto a = pctool::parse(out);
        EXPECT_TRUE(a && a->bcc_ok);
        return a ? *a : pctool::Answer{};
    }
    // The length goes first as two bytes, high byte first: "\QV_LOG" becomes 0, 7 and its seven
    // characters.
    static Bytes path_data(const std::string& p) {
        Bytes d = {uint8_t(p.size() >> 8), uint8_t(p.size())};
        d.insert(d.end(), p.begin(), p.end());
        return d;
    }
    pctool::Answer cmd(uint8_t c, const std::string& path, uint16_t block = 1) {
        return serve(pctool::request(c, block, path_data(path)));
    }
    // The first data byte is 1 when an entry follows; 0 (none) and 2 (folder changed) both give
    // false. Then come the file flag, a two-byte name length and the name, and for files four
    // bytes of size and six of time. For "a.csv" the name takes bytes 4 to 8, the size 9 to 12 and
    // the time 13 to 18.
    static bool entry_of(const pctool::Answer& a, Entry* e) {
        if (a.data.empty() || a.data[0] != 1) return false;
        e->file = a.data[1] == 1;
        size_t n = size_t(a.data[2]) << 8 | a.data[3];
        e->name.assign(a.data.begin() + 4, a.data.begin() + 4 + long(n));
        if (e->file) {
            const uint8_t* p = a.data.data() + 4 + n;
            e->size = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            e->time.assign(p + 4, p + 10);
        }
        return true;
    }
    // Every entry the tool sees in a folder.
    std::vector<Entry> list(const std::string& path) {
        std::vector<Entry> out;
        Entry e;
        // Command 35 starts the find and gives its first entry. Command 36 carries no path and
        // goes on with that find, so another 35 in between would start it over. An error ends the
        // list just as the last entry does.
        if (!entry_of(cmd(35, path), &e)) return out;
        out.push_back(e);
        while (entry_of(serve(pctool::request(36, 1)), &e)) out.push_back(e);
        return out;
    }
    // A set, because the order in which a folder yields its entries is not part of what the tests
    // check.
    static std::set<std::string> names(const std::vector<Entry>& v) {
        std::set<std::string> s;
        for (const Entry& e : v) s.insert(e.name);
        return s;
    }
    // The whole file as the tool reads it: the first request asks block 1,
    // each later one acknowledges the block it got.
    Bytes read_blocks(const std::string& path, std::vector<uint16_t>* numbers = nullptr) {
        Bytes all;
        uint16_t ask = 1;
        // Block numbers count down to 1, which marks the last block. A file of 16375 bytes gives
        // block 2 for the first request, and acknowledging 2 gives block 1 with the one byte left.
        // The guard ends the loop if the numbers never reach 1. An error also ends it and returns
        // what has come so far, so callers must compare the content.
        for (int guard = 0; guard < 100; ++guard) {
            pctool::Answer a = cmd(136, path, ask);
            if (a.code != 0 || a.data.empty() || a.data[0] != 1) break;
            if (numbers) numbers->push_back(a.block);
            all.insert(all.end(), a.data.begin() + 1, a.data.end());
            if (a.block == 1) break;
            ask = a.block;
        }
        return all;
    }
    static std::string md5_of(const std::string& host_path) {
        // md5sum prints the digest first, so the first 32 characters are all that is needed. The
        // path stands in single quotes and must not contain one itself.
        std::string cmdline = "md5sum '" + host_path + "'";
        FILE* p = popen(cmdline.c_str(), "r");
        if (p == nullptr) return "";
        char buf[33] = {};
        size_t n = fread(buf, 1, 32, p);
        pclose(p);
        return std::string(buf, n);
    }
};

TEST_F(SdToolTest, RootListsOnlyTheKnownFolders) {
    // "qv_alarm" shows that case does not matter and that the name comes back as stored, "QV_LOGX"
    // that a known name as a mere prefix is not enough.
    for (const char* d : {"QV_LOG", "qv_alarm", "QV_RECIPE", "QV_DATA", "PLC_DATA", "QV_SOUND", "OTHER", "QV_LOGX"})
        ASSERT_TRUE(make_board_dirs(std::string("/mnt/card/") + d));
    root.write_text("/mnt/card/ROOT.csv", "x");
    root.write_text("/mnt/card/QV_DATA.txt", "x");
    std::set<std::string> want = {"QV_LOG", "qv_alarm", "QV_RECIPE", "QV_DATA", "PLC_DATA", "QV_SOUND"};
    EXPECT_EQ(names(list("\\")), want);
    EXPECT_EQ(names(list("/")), want);
}

TEST_F(SdToolTest, FolderShowsSubFoldersAndItsFileKindsWithSizeAndTime) {
    struct Case {
        const char* folder;
        std::set<std::string> shown;
        std::set<std::string> hidden;
    };
    // Each folder has its own file kinds. "b.CSV" checks that case is ignored, while "LOG.csvxx"
    // and "d.zb0hh" check that an extension must match to its end. In QV_DATA it is a name without
    // extension that shows, and a .csv that does not.
    const Case cases[] = {
        {"/mnt/card/QV_LOG/AREA1", {"LOG.csv", "b.CSV", "SUB"}, {"LOG.txt", "LOG.csvxx", "noext"}},
        {"/mnt/card/QV_DATA", {"01-02-00000003", "SUB"}, {"a.csv"}},
        {"/mnt/card/PLC_DATA/P1", {"a.zb", "b.KPX", "c.zb0h", "SUB"}, {"d.zb0hh", "e.csv"}},
        {"/mnt/card/QV_SOUND", {"s.qsd", "SUB"}, {"s.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(make_board_dirs(std::string(c.folder) + "/SUB"));
        for (const auto& n : c.shown) {
            if (n != "SUB") root.write_text(std::string(c.folder) + "/" + n, "1234");
        }
        for (const auto& n : c.hidden) root.write_text(std::string(c.folder) + "/" + n, "1234");
        // Drops the nine characters of "/mnt/card", which leaves a path as the tool sends it, such
        // as "/QV_LOG/AREA1".
        std::string p = std::string(c.folder).substr(9);
        EXPECT_EQ(names(list(p)), c.shown);
    }
    // 2026-12-14 20:01:02 UTC.
    struct timespec ts[2] = {{1797278462, 0}, {1797278462, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, root.path("/mnt/card/QV_LOG/AREA1/LOG.csv").c_str(), ts, 0), 0);
    // The path ends in a separator here, unlike in the loop above, and must list the same folder.
    for (const Entry& e : list("\\QV_LOG\\AREA1\\")) {
        if (e.name == "LOG.csv") {
            EXPECT_TRUE(e.file);
            EXPECT_EQ(e.size, 4u);
            EXPECT_EQ(e.time, Bytes({26, 12, 14, 20, 1, 2}));
        }
        if (e.name == "SUB") {
            EXPECT_FALSE(e.file);
        }
    }
    // A missing folder, or an empty one, is no error: no entry.
    pctool::Answer none = cmd(35, "\\QV_LOG\\NONE");
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.data, Bytes({0}));
}

TEST_F(SdToolTest, ReadInBlocksReassemblesEveryFileByteForByte) {
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_LOG"));
    struct Case {
        size_t size;
        std::vector<uint16_t> numbers;
    };
    // A block holds 16374 file bytes, so the sizes sit on both sides of that limit. An empty file
    // still takes one block, which has only the present flag. The last case is three full blocks
    // and 10 bytes, hence four numbers.
    const Case cases[] = {{0, {1}}, {1, {1}}, {16374, {1}}, {16375, {2, 1}}, {3 * 16374 + 10, {4, 3, 2, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> bytes(c.size);
        // The first term alone would repeat every 256 bytes. The shifted index makes the next run
        // differ, with 0 at index 0 and 1 at index 256, so misplaced data changes the digest.
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<uint8_t>((i * 131) ^ (i >> 8));
        std::string name = "/mnt/card/QV_LOG/F" + std::to_string(c.size) + ".csv";
        root.write_file(name, bytes);
        std::vector<uint16_t> numbers;
        Bytes got = read_blocks("\\QV_LOG\\F" + std::to_string(c.size) + ".csv", &numbers);
        EXPECT_EQ(numbers, c.numbers);
        root.write_file("/copy.bin", got);
        EXPECT_EQ(md5_of(root.path("/copy.bin")), md5_of(root.path(name)));
        EXPECT_EQ(got.size(), c.size);
    }
    // A full block is a 16384-byte frame.
    pctool::Answer a = cmd(136, "\\QV_LOG\\F16375.csv", 1);
    // 16374 file bytes, the present flag and 9 bytes of framing make 16384.
    EXPECT_EQ(a.raw.size(), 16384u);
    // Block numbers past the file are refused, not wrapped; 0 as well.
    EXPECT_EQ(cmd(136, "\\QV_LOG\\F16375.csv", 3).code, 0);
    // Apart from 1, which starts the file, a request names the block already received and gets the
    // one below. With two blocks, 3 is therefore the highest number accepted, as 4 would ask for a
    // block 3.
    EXPECT_EQ(cmd(136, "\\QV_LOG\\F16375.csv", 4).code, TOOL_RES_SD_ERROR);
    EXPECT_EQ(cmd(136, "\\QV_LOG\\F16375.csv", 0).code, TOOL_RES_SD_ERROR);
    // A missing file: length 5, block 1, not present.
    pctool::Answer missing = cmd(136, "\\QV_LOG\\none.csv", 7);
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.block, 1);
    EXPECT_EQ(missing.data, Bytes({0}));
}

TEST_F(SdToolTest, FileOfMoreBlocksThanTheNumberHoldsIsRefused) {
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_LOG"));
    std::string big = root.path("/mnt/card/QV_LOG/big.csv");
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 65536 blocks (sparse).
    ASSERT_EQ(ftruncate(fd, off_t(65536) * 16374), 0);
    close(fd);
    EXPECT_EQ(cmd(136, "\\QV_LOG\\big.csv", 1).code, TOOL_RES_SD_ERROR);
    fd = open(big.c_str(), O_WRONLY);
    // One block less is the largest file allowed: the first answer carries the block count, and
    // 65535 is the most that 16 bits hold.
    ASSERT_EQ(ftruncate(fd, off_t(65535) * 16374), 0);
    close(fd);
    pctool::Answer a = cmd(136, "\\QV_LOG\\big.csv", 1);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.block, 65535);
}

TEST_F(SdToolTest, DeleteRemovesAVisibleFileAndFindNextReportsTheChange) {
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_LOG/SUB"));
    root.write_text("/mnt/card/QV_LOG/a.csv", "1");
    root.write_text("/mnt/card/QV_LOG/b.csv", "2");
    root.write_text("/mnt/card/QV_LOG/c.txt", "3");
    Entry e;
    // Leaves a find open on the folder, so that the delete below happens in the middle of it.
    ASSERT_TRUE(entry_of(cmd(35, "\\QV_LOG"), &e));
    pctool::Answer del = cmd(38, "\\QV_LOG\\a.csv", 5);
    EXPECT_EQ(del.data, Bytes({1}));
    // Byte 3 of the raw reply gives back the block number of the request.
    EXPECT_EQ(del.raw[3], 5);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/a.csv"));
    // The answer 2 tells the tool that the folder changed under its find, as opposed to 0 for no
    // further entry.
    EXPECT_EQ(serve(pctool::request(36, 1)).data, Bytes({2}));
    // Hidden kinds, folders and missing files are not deleted.
    EXPECT_EQ(cmd(38, "\\QV_LOG\\c.txt").data, Bytes({0}));
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/c.txt"));
    EXPECT_EQ(cmd(38, "\\QV_LOG\\SUB").data, Bytes({0}));
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/SUB"));
    EXPECT_EQ(cmd(38, "\\QV_LOG\\none.csv").data, Bytes({0}));
    // A new find first starts over.
    EXPECT_EQ(names(list("\\QV_LOG")), std::set<std::string>({"b.csv", "SUB"}));
}

TEST_F(SdToolTest, PathsOutOfTheCardAreRefused) {
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_LOG"));
    // The files lie exactly where the paths below would lead if ".." were followed: two steps up
    // from QV_LOG is /mnt, three is the root. A refusal therefore cannot be mistaken for a file
    // that is not there.
    root.write_text("/secret.csv", "secret");
    root.write_text("/mnt/secret.csv", "secret");
    ASSERT_TRUE(make_board_dirs("/outside"));
    root.write_text("/outside/a.csv", "outside");
    ASSERT_EQ(symlink(root.path("/outside").c_str(), root.path("/mnt/card/QV_LOG/out").c_str()), 0);
    // The link has a visible extension and an existing target, so only its being a link can keep
    // it from the tool.
    ASSERT_EQ(symlink(root.path("/secret.csv").c_str(), root.path("/mnt/card/QV_LOG/link.csv").c_str()), 0);
    for (const char* p : {"\\QV_LOG\\..\\..\\secret.csv", "/QV_LOG/../../../secret.csv", "\\QV_LOG\\link.csv",
                          "\\QV_LOG\\out\\a.csv", "/../secret.csv"}) {
        SCOPED_TRACE(p);
        // A refused path gets the same answer as a missing file.
        EXPECT_EQ(cmd(136, p).data, Bytes({0}));
        EXPECT_EQ(cmd(38, p).data, Bytes({0}));
    }
    // The answer alone does not prove that nothing was deleted, so the targets and the link are
    // checked on the host as well.
    EXPECT_TRUE(root.exists("/secret.csv"));
    EXPECT_TRUE(root.exists("/mnt/secret.csv"));
    EXPECT_TRUE(root.exists("/outside/a.csv"));
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/link.csv"));
    for (const char* p : {"\\QV_LOG\\out", "\\..", "\\QV_LOG\\..\\.."}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(cmd(35, p).data, Bytes({0}));
    }
    // The link itself is neither file nor folder to the tool.
    EXPECT_EQ(names(list("\\QV_LOG")), std::set<std::string>{});
}

TEST_F(SdToolTest, NoCardEmptyPathAndReadOnlyCard) {
    pctool::Answer empty = serve(pctool::request(35, 9, {0, 0}));
    EXPECT_EQ(empty.code, TOOL_RES_BCC);
    EXPECT_EQ(empty.cmd, 35);
    // The reply carries block 1, not the 9 that was asked.
    EXPECT_EQ(empty.block, 1);
    // A length running past the frame is taken as no path.
    EXPECT_EQ(serve(pctool::request(136, 1, {0, 50, 'a'})).code, TOOL_RES_BCC);
    // Write-protected: still readable.
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_LOG"));
    root.write_text("/mnt/card/QV_LOG/a.csv", "abc");
    // The file is written while the card is still writable. The protection is set between unmount
    // and mount, so that the new mount takes place with it on.
    ASSERT_EQ(board_card_umount2("/mnt/card", 0), 0);
    ASSERT_TRUE(board_card_set_readonly(true));
    ASSERT_TRUE(mount_sd_card());
    EXPECT_EQ(read_blocks("\\QV_LOG\\a.csv"), Bytes({'a', 'b', 'c'}));
    EXPECT_EQ(cmd(38, "\\QV_LOG\\a.csv").data, Bytes({0}));
    sd_exist_status = SD_STATUS_NO_CARD;
    for (uint8_t c : {uint8_t{35}, uint8_t{36}, uint8_t{38}, uint8_t{136}}) {
        // A folder is no valid target for 38 or 136, so the code expected here also shows that the
        // card check comes before the path is judged.
        pctool::Answer a = cmd(c, "\\QV_LOG");
        EXPECT_EQ(a.code, TOOL_RES_NO_SD);
        EXPECT_EQ(a.cmd, c);
    }
}

}  // namespace

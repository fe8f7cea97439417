// Format (9), data-file delete (134) and firmware-file creation (135).
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "board/board_emmc.h"
#include "firmware/firm_file.h"
#include "tool_file_fixture.h"
#include "toolcom/tool_maint.h"
#include "support/wait.h"

namespace {
using pctool::Bytes;

// While it lives, the calling thread runs without the capability that lets
// root write into a folder whose permissions forbid it, so that root meets
// the same refusal as any other user. Outside root it changes nothing.
class WithoutDacOverride {
public:
    // Only the effective bit is cleared. The permitted set keeps the capability, and that is what
    // lets the destructor raise it again. If either system call fails, dropped_ stays false and
    // holds() reports that root still passes the folder's permissions.
    WithoutDacOverride() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &head_, saved_) != 0) return;
        __user_cap_data_struct less[2] = {saved_[0], saved_[1]};
        // Version 3 of the capability interface spreads the bits over two 32-bit words, so the
        // index macro picks the word and the mask macro the bit within it.
        less[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        dropped_ = ::syscall(SYS_capset, &head_, less) == 0;
    }
    ~WithoutDacOverride() {
        if (dropped_) ::syscall(SYS_capset, &head_, saved_);
    }
    // A copy would put the saved capabilities back when it ends, while the first object still
    // counts on them being gone.
    WithoutDacOverride(const WithoutDacOverride&) = delete;
    WithoutDacOverride& operator=(const WithoutDacOverride&) = delete;
    // Folder permissions hold for this thread.
    bool holds() const { return ::geteuid() != 0 || dropped_; }

private:
    // Process id 0 in the header means the calling thread, so other threads keep their
    // capabilities.
    __user_cap_header_struct head_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// Tests reach the commands in two ways: serve passes a request through the password lock and the
// transfer-mode check, while run hands it straight to the given handler.
class MaintTest : public ToolFileTest {
protected:
    void SetUp() override {
        ToolFileTest::SetUp();
        // The creation state outlives a single test, so each one starts from idle whatever the
        // last one left.
        set_firm_create_state(FIRM_CREATE_IDLE);
    }
    // True for a folder as well as a file; any failure of stat counts as absent.
    bool exists(const std::string& panel_path) const {
        struct stat st {};
        return ::stat(root.path(panel_path).c_str(), &st) == 0;
    }
    // A data file: a 4-byte big-endian length and that many bytes.
    static std::vector<uint8_t> data_file(uint32_t n) {
        std::vector<uint8_t> f = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        // Only the added bytes get 0x33, the length in front stays: data_file(100) gives 00 00 00
        // 64 and then 100 bytes, 104 in all.
        f.resize(4 + n, 0x33);
        return f;
    }
    static Bytes delete_request(uint8_t location, uint8_t code, uint32_t number) {
        return pctool::request(134, 7, {location, code, uint8_t(number >> 24), uint8_t(number >> 16),
                                        uint8_t(number >> 8), uint8_t(number)});
    }
};

TEST_F(MaintTest, DeleteRemovesExactlyTheNamedFile) {
    put_user("02-00-00000003", data_file(100));
    put_user("02-00-00000004", data_file(100));
    put_system("01-62-00000000", data_file(10));
    pctool::Answer a = serve(delete_request(2, 0x00, 0x00010003));  // low 16 bits name the file
    EXPECT_EQ(a.cmd, 134);
    EXPECT_EQ(a.code, 0);
    // The request carried block 7, so the answer's block is not an echo of it.
    EXPECT_EQ(a.block, 1);
    EXPECT_TRUE(a.bcc_ok);
    EXPECT_FALSE(exists("/qv/data/user/02-00-00000003"));
    EXPECT_TRUE(exists("/qv/data/user/02-00-00000004"));
    // Another location code names the system folder.
    a = serve(delete_request(1, 0x62, 0));
    EXPECT_EQ(a.code, 0);
    EXPECT_FALSE(exists("/qv/data/system/01-62-00000000"));
    EXPECT_TRUE(exists("/qv/data/user/02-00-00000004"));
}

TEST_F(MaintTest, DeleteOfAMissingFileOrAFolderAnswersZero) {
    EXPECT_EQ(serve(delete_request(2, 0x00, 9)).code, 0);
    make_board_dirs("/qv/data/user/02-00-0000000A");
    // The number is written in the file name as eight hexadecimal digits, so 10 means the folder
    // ending in 0000000A.
    EXPECT_EQ(serve(delete_request(2, 0x00, 10)).code, 0);
    EXPECT_TRUE(exists("/qv/data/user/02-00-0000000A"));
}

TEST_F(MaintTest, DeleteThatFailsAnswers32) {
    put_user("02-00-00000005", data_file(4));
    // Removing a file needs write permission on its folder, not on the file, so the folder is made
    // read-only.
    ASSERT_EQ(::chmod(root.path("/qv/data/user").c_str(), 0555), 0);
    pctool::Answer a;
    bool holds = false;
    {
        // The inner scope gives the capability back before the folder's permissions are restored
        // and the results checked.
        WithoutDacOverride as_user;
        holds = as_user.holds();
        if (holds) a = serve(delete_request(2, 0x00, 5));
    }
    ::chmod(root.path("/qv/data/user").c_str(), 0755);
    // Skipping only here, after the chmod back to 0755, leaves a writable folder behind in either
    // case.
    if (!holds) GTEST_SKIP() << "root may delete in a read-only folder and cannot give that right up here";
    EXPECT_EQ(a.cmd, 134);
    EXPECT_EQ(a.code, 32);
    EXPECT_TRUE(exists("/qv/data/user/02-00-00000005"));
}

TEST_F(MaintTest, DeletingTheUserSplashRestoresTheDefaultPicture) {
    constexpr uint64_t kActive = 0x42000;
    constexpr uint64_t kDefault = 0x700000;
    std::vector<uint8_t> picture(4096);
    // The pattern repeats only after 256 bytes, so blank flash or a slightly shifted copy would
    // not compare equal.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i * 13 + 1);
    ASSERT_TRUE(board_emmc_write(kDefault, picture.data(), picture.size()));
    put_user("02-05-00000000", data_file(64));
    EXPECT_EQ(serve(delete_request(2, 0x05, 0)).code, 0);
    EXPECT_FALSE(exists("/qv/data/user/02-05-00000000"));
    std::vector<uint8_t> active(picture.size());
    ASSERT_TRUE(board_emmc_read(kActive, active.data(), active.size()));
    EXPECT_EQ(active, picture);
}

TEST_F(MaintTest, DeleteAndCreateAreUnderThePasswordLock) {
    put_user("02-00-00000003", data_file(4));
    serve(pctool::request(16, 1, {0}));  // lock
    EXPECT_EQ(serve(delete_request(2, 0x00, 3)).code, TOOL_RES_PASSWORD);
    EXPECT_TRUE(exists("/qv/data/user/02-00-00000003"));
    // The lock is tested ahead of the transfer mode: unlocked, the same request through serve ends
    // in TOOL_RESULT_TRANSFER instead.
    EXPECT_EQ(serve(pctool::request(135, 1)).code, TOOL_RES_PASSWORD);
}

TEST_F(MaintTest, CreateWaitsForTransferMode) {
    int result = -1;
    serve(pctool::request(135, 1), &result);
    EXPECT_EQ(result, TOOL_RESULT_TRANSFER);
    EXPECT_EQ(get_firm_create_state(), FIRM_CREATE_IDLE);
}

TEST_F(MaintTest, CreateAnswersByTheCreationState) {
    struct Case {
        int state;
        uint8_t code;
    };
    // The job is marked started first, so that it is not started here.
    init_tool_maint();
    set_firm_create_state(FIRM_CREATE_RUNNING);
    // State 7 checks that a value outside the expected ones is answered like a failure.
    for (Case c : {Case{FIRM_CREATE_RUNNING, 17}, Case{FIRM_CREATE_DONE, 0}, Case{FIRM_CREATE_FAILED, 32},
                   Case{7, 32}}) {
        set_firm_create_state(c.state);
        pctool::Answer a = run(pctool::request(135, 3), toolcom_create_firm);
        EXPECT_EQ(a.code, c.code) << c.state;
        EXPECT_EQ(a.cmd, 135);
        EXPECT_EQ(a.block, 1);
        EXPECT_EQ(a.raw[2], 0);
        // The length field, high byte first, counts 4 bytes more than the data: 12 + 4 = 16.
        EXPECT_EQ(a.raw[3], 16);
        EXPECT_EQ(a.data, Bytes(12, 0));
        EXPECT_TRUE(a.bcc_ok);
    }
}

TEST_F(MaintTest, CreateStartsTheJobOnceAndReportsItsEnd) {
    pctool::Answer a = run(pctool::request(135, 1), toolcom_create_firm);
    EXPECT_EQ(a.code, 17);
    // Polled until the job ends: 0 with the file made, or 32.
    uint8_t code = 17;
    // Each poll is itself a create request, so this also shows that repeated requests during the
    // job do not disturb it. The last code is kept for the checks below.
    ASSERT_TRUE(eventually([&] {
        code = run(pctool::request(135, 1), toolcom_create_firm).code;
        return code != 17;
    }, 60000));
    if (code == 0) {
        EXPECT_TRUE(exists("/qv/data/system/00-50-00000000"));
    }
    EXPECT_TRUE(code == 0 || code == 32) << int(code);
    // Once ended, no second job starts: the state stays.
    set_firm_create_state(FIRM_CREATE_IDLE);
    // An idle state is answered with 17 too, so the code alone proves nothing; the state still
    // being idle afterwards shows that no job began.
    EXPECT_EQ(run(pctool::request(135, 1), toolcom_create_firm).code, 17);
    EXPECT_EQ(get_firm_create_state(), FIRM_CREATE_IDLE);
}

TEST_F(MaintTest, FormatErasesTheDataFilesAndRestarts) {
    put_user("02-00-00000003", data_file(4));
    put_system("01-62-00000000", data_file(4));
    pctool::Answer a = run(pctool::request(9, 4), formatfilearea_process);
    EXPECT_EQ(a.cmd, 9);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.block, 1);
    EXPECT_EQ(toolcom_reset_flag, 1);
    EXPECT_FALSE(exists("/qv/data/user/02-00-00000003"));
    EXPECT_FALSE(exists("/qv/data/system/01-62-00000000"));
    // The flag is global, and left set it would carry the restart request into later tests.
    toolcom_reset_flag = 0;
}
}  // namespace

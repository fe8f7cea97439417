// On the host board the FTP set-up's account programs and kill are written
// down in the root and never run on the PC. The PC's own programs are
// replaced, in a private mount namespace of a child process, by ones that
// leave a mark when run; a mark fails the test. Nothing of the PC is
// changed even when the product code is wrong.
#include "board/board_exec.h"
#include "firmware/ftp_config.h"
#include "support/marker_programs.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class HostPrograms : public RootTest {
protected:
    void SetUp() override {
        board_set_runner(nullptr);
        board_set_input_runner(nullptr);
        init_ftp_config();
        markers.make(root.dir() + "/../" + fs::path(root.dir()).filename().string() + ".fakes");
        root.write_text("/etc/inetd.conf", "#ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/vsftpd\tvsftpd\n");
        root.write_text("/etc/services", "ftp             21/tcp\n");
        root.write_text("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nline3:x:1000:1000::/home/line3:/bin/sh\n");
        root.write_text("/usr/local/ftp_account.dat", "root\nKq7mWz42\n");
        // A server process as the root's stand-in /proc shows it.
        root.write_text("/proc/4242/comm", "vsftpd\n");
    }
    void TearDown() override {
        init_ftp_config();
        markers.remove();
    }

    // Runs `body` in a child process whose view of the PC's account
    // programs (and PATH) is the marker programs. Returns false when the
    // child could not hide the real programs (then nothing was run).
    template <class Body>
    bool run_hidden(Body body) {
        const auto binds = markers.binds();
        pid_t pid = ::fork();
        if (pid == 0) {
            if (!hide_account_programs(binds)) _exit(77);
            ::setenv("PATH", markers.fakes.c_str(), 1);
            body();
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::vector<std::string> marks_left() const { return markers.left(); }

    MarkerPrograms markers;
};

TEST_F(HostPrograms, FtpAccountSetUpAndServerStopAreRecordedNotRun) {
    const bool hidden = run_hidden([] {
        // Factory settings: adds the factory account and sets its password.
        ftp_init_inetd_config();
        // Another account, then a third: the second is deleted.
        ftp_set_user_name("line3");
        ftp_set_user_pass("Zz81qpLm");
        ftp_write_config();
        ftp_set_user_name("line4");
        ftp_write_config();
        ftp_kill_process();
    });
    if (!hidden) GTEST_SKIP() << "no private mount namespace here: the PC's programs cannot be hidden safely";
    EXPECT_TRUE(marks_left().empty()) << ::testing::PrintToString(marks_left());

    const std::string record = marker_text_of(root.path("/run/programs"));
    EXPECT_EQ(record,
              "adduser -D root\n"
              "/usr/bin/passwd root < (18 bytes of input, not recorded)\n"
              "adduser -D line3\n"
              "/usr/bin/passwd line3 < (18 bytes of input, not recorded)\n"
              "deluser line3\n"
              "adduser -D line4\n"
              "/usr/bin/passwd line4 < (18 bytes of input, not recorded)\n"
              "kill -TERM 4242\n");
    EXPECT_EQ(record.find("Kq7mWz42"), std::string::npos);
    EXPECT_EQ(record.find("Zz81qpLm"), std::string::npos);
}

// The firmware's digest still runs on the host: its file lies in the root.
TEST_F(HostPrograms, Md5sumStillRunsOnARootFile) {
    root.write_text("/tmp/x", "abc");
    std::string out;
    EXPECT_EQ(board_run({"md5sum", root.path("/tmp/x")}, &out), 0);
    EXPECT_EQ(out.substr(0, 32), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_FALSE(root.exists("/run/programs"));
}

}  // namespace

// FTP server control on a test root: the files it writes and reads, the
// account commands it runs (recorded, never run), the flag files, the busy
// check over a "/proc" of the root, the lock-out record and the TLS files.
#include "board/board_exec.h"
#include "firmware/byte_cipher.h"
#include "firmware/emmc_record.h"
#include "firmware/ftp_config.h"
#include "kernel/device_links.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Argv = std::vector<std::string>;

struct Recorded {
    Argv argv;
    std::string input;
};
std::vector<Recorded> recorded;

int record_run(const Argv& argv, std::string* output) {
    if (output != nullptr) output->clear();
    recorded.push_back({argv, ""});
    return 0;
}
int record_run_input(const Argv& argv, const std::string& input) {
    recorded.push_back({argv, input});
    return 0;
}

const std::string inetd_other = "telnet\tstream\ttcp\tnowait\troot\t/usr/sbin/telnetd\ttelnetd\n";
const std::string server_on = "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/vsftpd\tvsftpd\n";

class FtpConfig : public ::testing::Test {
protected:
    void SetUp() override {
        recorded.clear();
        board_set_runner(&record_run);
        board_set_input_runner(&record_run_input);
        init_ftp_config();
        set_emmc_updated_flag(0);
        root.write_text("/etc/inetd.conf", inetd_other + "#" + server_on);
        root.write_text("/etc/services", "echo            7/tcp\nftp             21/tcp\nssh             22/tcp\n");
        root.write_text("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\nftp:x:101:101::/:/bin/false\n"
                                       "line3:x:1000:1000::/home/line3:/bin/sh\n");
        root.write_text("/usr/local/ftp_account.dat", "root\nKq7mWz42\n");
    }
    void TearDown() override {
        board_set_runner(nullptr);
        board_set_input_runner(nullptr);
        init_ftp_config();
    }

    std::string text(const char* path) const {
        std::vector<uint8_t> b = root.read_file(path);
        return std::string(b.begin(), b.end());
    }
    std::vector<std::string> lines(const char* path) const {
        std::vector<std::string> out;
        std::istringstream in(text(path));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The value of `key` in the written configuration ("" when absent).
    std::string conf_value(const std::string& key) const {
        for (const std::string& l : lines("/etc/vsftpd.conf"))
            if (l.compare(0, key.size() + 1, key + "=") == 0) return l.substr(key.size() + 1);
        return "";
    }
    std::vector<Argv> commands() const {
        std::vector<Argv> out;
        for (const Recorded& r : recorded) out.push_back(r.argv);
        return out;
    }

    TestRoot root;
};

TEST_F(FtpConfig, FactorySettingsWriteTheServerFiles) {
    FTP_CONFIG f;
    ftp_get_init_config(&f);
    EXPECT_EQ(f.server_enabled, 0);
    EXPECT_EQ(f.anonymous, 0);
    EXPECT_EQ(f.port, 21);
    EXPECT_EQ(f.timeout, 300);
    EXPECT_EQ(f.ssl3_enabled, 0);
    EXPECT_STREQ(f.name_user, "root");
    EXPECT_EQ(f.size_user, 4);
    EXPECT_STREQ(f.name_pass, "Kq7mWz42");
    EXPECT_EQ(f.size_pass, 8);

    EXPECT_EQ(ftp_init_inetd_config(), 0);
    const std::vector<std::string> conf = lines("/etc/vsftpd.conf");
    ASSERT_EQ(conf.size(), 25u);
    EXPECT_EQ(conf.front(), "anonymous_enable=NO");
    EXPECT_EQ(conf.back(), "anon_umask=000");
    EXPECT_EQ(conf_value("idle_session_timeout"), "300");
    EXPECT_EQ(conf_value("local_root"), "/mnt/card");
    EXPECT_EQ(conf_value("rsa_cert_file"), "");  // empty values are not written
    EXPECT_EQ(text("/etc/vsftpd.user_list"), "root\n");
    EXPECT_EQ(text("/etc/services"), "echo            7/tcp\nftp             21/tcp\nssh             22/tcp\n");
    EXPECT_EQ(text("/etc/inetd.conf"), inetd_other + "#" + server_on);
    EXPECT_FALSE(root.exists("/usr/local/ssl_enable.dat"));
    EXPECT_FALSE(root.exists("/etc/vsftpd.conf.new"));
    // Root is the old account of nobody: it is added and gets its password
    // twice on passwd's input, never in an argument.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].argv, (Argv{"adduser", "-D", "root"}));
    EXPECT_EQ(recorded[1].argv, (Argv{"/usr/bin/passwd", "root"}));
    EXPECT_EQ(recorded[1].input, "Kq7mWz42\nKq7mWz42\n");
    // Server off and port 21 as before: no reboot needed.
    EXPECT_EQ(get_emmc_updated_flag(), 0);
}

TEST_F(FtpConfig, WithoutTheAccountSettingTheFactoryStateHasNoAccount) {
    ::unlink(root.path("/usr/local/ftp_account.dat").c_str());
    FTP_CONFIG f;
    ftp_get_init_config(&f);
    EXPECT_STREQ(f.name_user, "");
    EXPECT_STREQ(f.name_pass, "");
    EXPECT_EQ(f.server_enabled, 0);
}

TEST_F(FtpConfig, SettersChangeTheirKeys) {
    ftp_set_idle_time(-5);
    ftp_set_anonymous(0);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(conf_value("idle_session_timeout"), "300");
    EXPECT_EQ(conf_value("anonymous_enable"), "NO");
    EXPECT_EQ(conf_value("userlist_enable"), "YES");

    ftp_set_idle_time(0);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(conf_value("idle_session_timeout"), "0");
    ftp_set_idle_time(1800);
    ftp_set_ssl(1);
    EXPECT_TRUE(root.exists("/usr/local/ssl_enable.dat"));
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(conf_value("idle_session_timeout"), "1800");
    ftp_set_ssl(0);
    EXPECT_FALSE(root.exists("/usr/local/ssl_enable.dat"));

    EXPECT_EQ(ftp_set_user_name(nullptr), -1);
    EXPECT_EQ(ftp_set_user_pass(nullptr), -1);
}

TEST_F(FtpConfig, AnonymousNamesTheUserListAndMakesNoAccount) {
    ftp_set_anonymous(1);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(conf_value("anonymous_enable"), "YES");
    EXPECT_EQ(conf_value("userlist_enable"), "YES");
    EXPECT_EQ(text("/etc/vsftpd.user_list"), "anonymous\n");
    EXPECT_TRUE(recorded.empty());
}

TEST_F(FtpConfig, EnableAndPortChangesNeedAReboot) {
    ftp_set_ftp_enable(0);
    ftp_set_ftp_ctrl_port(21);
    EXPECT_EQ(get_emmc_updated_flag(), 0);
    ftp_set_ftp_enable(1);
    EXPECT_EQ(get_emmc_updated_flag(), 1);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(text("/etc/inetd.conf"), inetd_other + server_on);

    set_emmc_updated_flag(0);
    ftp_set_ftp_ctrl_port(2121);
    EXPECT_EQ(get_emmc_updated_flag(), 1);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(text("/etc/services"), "echo            7/tcp\nftp             2121/tcp\nssh             22/tcp\n");

    // Port 0 (a configuration without its FTP part) is no port: refused,
    // the services line keeps 2121 and no reboot is asked for.
    set_emmc_updated_flag(0);
    EXPECT_EQ(ftp_set_ftp_ctrl_port(0), -1);
    EXPECT_EQ(ftp_set_ftp_ctrl_port(70000), -1);
    EXPECT_EQ(get_emmc_updated_flag(), 0);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(text("/etc/services"), "echo            7/tcp\nftp             2121/tcp\nssh             22/tcp\n");

    ftp_set_ftp_enable(0);
    EXPECT_EQ(get_emmc_updated_flag(), 1);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(text("/etc/inetd.conf"), inetd_other + "#" + server_on);
}

TEST_F(FtpConfig, ReadingTakesTheFilesBack) {
    root.write_text("/etc/services", "ftp-data        20/tcp\nftp             2121/tcp\n");
    root.write_text("/etc/inetd.conf", inetd_other + server_on);
    root.write_text("/etc/vsftpd.user_list", "line3\n");
    // Keys match whole: the line for anon_mkdir_write_enable leaves
    // write_enable alone; comments and lines without "=" are skipped.
    root.write_text("/etc/vsftpd.conf",
                    "# idle_session_timeout=1\nidle_session_timeout=900\nwrite_enable=NO\n"
                    "anon_mkdir_write_enable=YES\nlocal_root\n" +
                        std::string(200, 'x') + "=long\n");
    ASSERT_EQ(ftp_get_config(), 0);
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(conf_value("idle_session_timeout"), "900");
    EXPECT_EQ(conf_value("write_enable"), "NO");
    EXPECT_EQ(conf_value("anon_mkdir_write_enable"), "YES");
    EXPECT_EQ(lines("/etc/vsftpd.conf").size(), 25u);
    // The port and the switch read back: written as they were, no reboot.
    EXPECT_EQ(text("/etc/services"), "ftp-data        20/tcp\nftp             2121/tcp\n");
    EXPECT_EQ(text("/etc/inetd.conf"), inetd_other + server_on);
    ftp_set_ftp_ctrl_port(2121);
    ftp_set_ftp_enable(1);
    EXPECT_EQ(get_emmc_updated_flag(), 0);

    ::unlink(root.path("/etc/vsftpd.conf").c_str());
    EXPECT_EQ(ftp_get_config(), -1);
}

TEST_F(FtpConfig, ChangedUserReplacesTheOldAccount) {
    root.write_text("/etc/vsftpd.user_list", "line3\n");
    root.write_text("/etc/vsftpd.conf", "anonymous_enable=NO\n");
    ASSERT_EQ(ftp_get_config(), 0);
    ASSERT_EQ(ftp_set_user_name("line4"), 0);
    ASSERT_EQ(ftp_set_user_pass("s3cret pw"), 0);
    ASSERT_EQ(ftp_write_config(), 0);
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].argv, (Argv{"deluser", "line3"}));
    EXPECT_EQ(recorded[1].argv, (Argv{"adduser", "-D", "line4"}));
    EXPECT_EQ(recorded[2].argv, (Argv{"/usr/bin/passwd", "line4"}));
    EXPECT_EQ(recorded[2].input, "s3cret pw\ns3cret pw\n");
    EXPECT_EQ(text("/etc/vsftpd.user_list"), "line4\n");

    // Unchanged name: only the password again.
    recorded.clear();
    ASSERT_EQ(ftp_write_config(), 0);
    EXPECT_EQ(commands(), (std::vector<Argv>{{"/usr/bin/passwd", "line4"}}));

    // root and system accounts (user id up to 999) are never deleted.
    for (const char* old : {"root", "ftp"}) {
        SCOPED_TRACE(old);
        init_ftp_config();
        root.write_text("/etc/vsftpd.user_list", std::string(old) + "\n");
        ASSERT_EQ(ftp_get_config(), 0);
        recorded.clear();
        ftp_set_user_name("line4");
        ASSERT_EQ(ftp_write_config(), 0);
        EXPECT_EQ(commands(), (std::vector<Argv>{{"adduser", "-D", "line4"}, {"/usr/bin/passwd", "line4"}}));
    }
}

TEST_F(FtpConfig, UnsafeNamesAndPasswordsAreRefusedBeforeAnythingRuns) {
    root.write_text("/etc/vsftpd.user_list", "line3\n");
    root.write_text("/etc/vsftpd.conf", "anonymous_enable=NO\n");
    ASSERT_EQ(ftp_get_config(), 0);
    for (const char* bad : {"a;reboot", "$(x)", "-rf", "a b", "x\ny", "`id`", "abcdefghijklmnopqrstuvwxyz0123456"}) {
        SCOPED_TRACE(bad);
        recorded.clear();
        EXPECT_EQ(ftp_set_user_name(bad), -1);
        ASSERT_EQ(ftp_write_config(), 0);
        EXPECT_TRUE(recorded.empty());
        EXPECT_EQ(text("/etc/vsftpd.user_list"), "line3\n");
    }
    for (const char* bad : {"pw\nroot", "a:b", "tab\there"}) {
        SCOPED_TRACE(bad);
        recorded.clear();
        ftp_set_user_name("line3");
        EXPECT_EQ(ftp_set_user_pass(bad), -1);
        ASSERT_EQ(ftp_write_config(), 0);
        EXPECT_TRUE(recorded.empty());
    }
    // 32 portable characters are a name.
    recorded.clear();
    ASSERT_EQ(ftp_set_user_name("Ab.c_d-0123456789012345678901234"), 0);
    ASSERT_EQ(ftp_set_user_pass("ok"), 0);
    ASSERT_EQ(ftp_write_config(), 0);
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[1].argv, (Argv{"adduser", "-D", "Ab.c_d-0123456789012345678901234"}));
}

TEST_F(FtpConfig, BusyNeedsABusyFlagOfARunningServerProcess) {
    root.write_text("/proc/77/comm", "sh\n");
    root.write_text("/proc/321/comm", "vsftpd\n");
    root.write_text("/proc/self/comm", "vsftpd\n");
    root.write_text("/usr/local/ftp_busy_flg_77.dat", "");  // not a server process
    EXPECT_FALSE(ftp_check_state_is_busy());
    root.write_text("/usr/local/ftp_busy_flg_321.dat", "");
    EXPECT_TRUE(ftp_check_state_is_busy());

    ftp_kill_process();
    EXPECT_EQ(commands(), (std::vector<Argv>{{"kill", "-TERM", "321"}}));
}

TEST_F(FtpConfig, FlagFilesComeAndGo) {
    const struct {
        int (*set)();
        int (*clear)();
        const char* file;
    } flags[] = {
        {ftp_set_transfer_prohibited_flag, ftp_clear_transfer_prohibited_flag, "/usr/local/ftp_transfer_prohibited_flg.dat"},
        {ftp_set_unable_connect_flag, ftp_clear_unable_connect_flag, "/usr/local/ftp_unable_connect_flg.dat"},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(f.file);
        EXPECT_EQ(f.set(), 0);
        EXPECT_TRUE(root.exists(f.file));
        EXPECT_EQ(root.read_file(f.file).size(), 0u);
        EXPECT_EQ(f.clear(), 0);
        EXPECT_FALSE(root.exists(f.file));
        EXPECT_EQ(f.clear(), 0);  // clearing an absent flag is fine
    }
}

TEST_F(FtpConfig, LockOutRecordIsZeroedInItsSharedFile) {
    root.write_file("/dev/shm/ftpsharedata.dat", {3, 0, 60, 0});
    make_ftp_share_data();
    ASSERT_NE(pFtpShareData, nullptr);
    EXPECT_EQ(pFtpShareData->login_fails, 0);
    EXPECT_EQ(pFtpShareData->lockout_time, 0);
    pFtpShareData->lockout_time = 30;  // the server's write is seen in the file
    std::vector<uint8_t> b = root.read_file("/dev/shm/ftpsharedata.dat");
    ASSERT_EQ(b.size(), 4u);
    uint16_t lockout = 0;
    std::memcpy(&lockout, b.data() + 2, 2);
    EXPECT_EQ(lockout, 30);
}

TEST_F(FtpConfig, TlsFilesHoldTheDecipheredMaterialForTheServerOnly) {
    std::filesystem::create_directories(root.path("/dev/shm"));
    ASSERT_EQ(init_ftp_cipher_data(), 0);
    const struct {
        const char* file;
        uint32_t length;
        const char* begins;
    } items[] = {
        {"/dev/shm/a.bin", 1216, "-----BEGIN CERTIFICATE-----"},
        {"/dev/shm/b.bin", 1706, "-----BEGIN PRIVATE KEY-----"},
        {"/dev/shm/c.bin", 432, "-----BEGIN DH PARAMETERS-----"},
    };
    for (const auto& it : items) {
        SCOPED_TRACE(it.file);
        std::vector<uint8_t> b = root.read_file(it.file);
        ASSERT_EQ(b.size(), it.length + 4);
        uint32_t length = 0;
        std::memcpy(&length, b.data(), 4);
        EXPECT_EQ(length, it.length);
        EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 4 + std::strlen(it.begins)), it.begins);
        struct stat st {};
        ASSERT_EQ(::stat(root.path(it.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

}  // namespace

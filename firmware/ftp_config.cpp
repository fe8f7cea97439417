// FTP server control: the server's settings table, its files, the account,
// the flag files, the busy check, the lock-out record and the TLS files.
#include "firmware/ftp_config.h"

#include "board/board_exec.h"
#include "board/board_path.h"
#include "firmware/byte_cipher.h"
#include "firmware/emmc_record.h"
#include "kernel/device_links.h"
#include "kernel/message.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if PANEL_HAS_ETHERNET
#include "firmware/ftp_tls_material.h"

FTP_CONFIG g_ftp_conf_bk;
// Null until make_ftp_share_data has mapped the file, and null again when a later call fails, so
// test it before use.
QV_FTP_SHARE_DATA* pFtpShareData = nullptr;

namespace {

// Counts the final NUL, so a setting value holds at most 31 characters.
constexpr size_t FTP_VALUE_MAX = 32;
constexpr size_t FTP_TEXT_MAX = 65;
constexpr size_t FTP_LINE_MAX = 128;      // a line of up to 126 characters, its end and the NUL
constexpr size_t USER_NAME_MAX = 32;
constexpr int FTP_DEFAULT_PORT = 21;
constexpr int FTP_DEFAULT_IDLE = 300;
// apply_account deletes an account only when its user id is above this, so 1000 is the first that
// can go.
constexpr unsigned LAST_SYSTEM_UID = 999;

constexpr const char* conf_file = "/etc/vsftpd.conf";
constexpr const char* user_list_file = "/etc/vsftpd.user_list";
constexpr const char* inetd_file = "/etc/inetd.conf";
constexpr const char* services_file = "/etc/services";
constexpr const char* passwd_file = "/etc/passwd";
constexpr const char* ssl_flag_file = "/usr/local/ssl_enable.dat";
constexpr const char* prohibited_flag_file = "/usr/local/ftp_transfer_prohibited_flg.dat";
constexpr const char* unable_connect_flag_file = "/usr/local/ftp_unable_connect_flg.dat";
constexpr const char* share_file = "/dev/shm/ftpsharedata.dat";
// The factory FTP account: line 1 the user name, line 2 the password.
// It is a setting of the root file system, not of the program.
constexpr const char* factory_account_file = "/usr/local/ftp_account.dat";
// Enabling and disabling both put this fixed text, with or without a leading '#', in place of the
// line they match. The tabs matter: the reader and the writer find the line by "ftp", one tab and
// "stream".
constexpr const char* server_line = "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/vsftpd\tvsftpd";
// Length used for both mmap and munmap of the share file; the two calls must agree.
constexpr size_t SHARE_MAP_BYTES = 4096;

// One line of vsftpd.conf. The value is stored in place so that it can be overwritten; an empty
// value means that ftp_write_config leaves the key out of the file.
struct FTP_CONF_SETTING {
    const char* key;
    char value[FTP_VALUE_MAX];
};
// Must equal the number of rows below. With a larger number the extra rows would have a null key,
// which set_value hands to strcmp.
constexpr int FTP_SETTING_ROWS = 38;

// The table is also the list of known keys. ftp_get_config ignores a key that is not here and
// ftp_write_config writes the file from the table alone, so an unlisted key disappears from
// vsftpd.conf at the next write. Rows with "" are there so that a value found in the file
// survives.
constexpr std::array<FTP_CONF_SETTING, FTP_SETTING_ROWS> start_settings = {{
    {"anonymous_enable", "NO"},
    {"local_enable", "YES"},
    {"write_enable", "YES"},
    {"local_umask", "022"},
    {"anon_upload_enable", "YES"},
    {"anon_mkdir_write_enable", "YES"},
    {"dirmessage_enable", ""},
    {"xferlog_enable", "NO"},
    {"connect_from_port_20", "NO"},
    {"chown_uploads", ""},
    {"chown_username", ""},
    {"xferlog_file", "/var/log/vsftpd.log"},
    {"xferlog_std_format", "YES"},
    {"idle_session_timeout", "300"},
    {"data_connection_timeout", ""},
    {"nopriv_user", ""},
    {"async_abor_enable", ""},
    {"ascii_upload_enable", ""},
    {"ascii_download_enable", ""},
    {"ftpd_banner", ""},
    {"deny_email_enable", ""},
    {"banned_email_file", ""},
    {"chroot_list_enable", "NO"},
    {"chroot_list_file", ""},
    {"ls_recurse_enable", "YES"},
    {"chroot_local_user", "NO"},
    {"local_root", "/mnt/card"},
    {"anon_root", "/mnt/card"},
    {"userlist_enable", "YES"},
    {"userlist_deny", "NO"},
    {"userlist_file", "/etc/vsftpd.user_list"},
    {"ssl_enable", "NO"},
    {"ssl_tlsv1", "NO"},
    {"rsa_cert_file", ""},
    {"ssl_ciphers", "HIGH"},
    {"no_anon_password", "NO"},
    {"anon_other_write_enable", "YES"},
    {"anon_umask", "000"},
}};

// Working copy: the reader and the setters change it in memory, and ftp_write_config puts it on
// disk.
std::array<FTP_CONF_SETTING, FTP_SETTING_ROWS> g_ftp_setting = start_settings;
BOOL g_ftp_enable = FALSE;
int g_ftp_ctrl_port = FTP_DEFAULT_PORT;
// The account wanted after the next write, with its password. The "old" name below is the one
// found in the user list; apply_account compares the two to decide what to do.
char g_ftp_uset_name[FTP_TEXT_MAX];
char g_ftp_uset_pass[FTP_TEXT_MAX];
char g_ftp_uset_name_old[FTP_TEXT_MAX];
// A refused user name or password keeps the account as it is at the next
// write: neither the old account is deleted nor a password changed.
bool account_refused = false;

// Overwrites the value of a known key and ignores an unknown one. The value is cut to 31
// characters and need not end in NUL, so a view into the middle of a line will do.
void set_value(const char* key, std::string_view value) {
    for (FTP_CONF_SETTING& row : g_ftp_setting) {
        if (std::strcmp(row.key, key) != 0) continue;
        size_t n = std::min(value.size(), FTP_VALUE_MAX - 1);
        std::memcpy(row.value, value.data(), n);
        row.value[n] = '\0';
        return;
    }
}

// strncpy adds no NUL when the source fills the space, hence the explicit end. It also pads a
// shorter text with zeros, so nothing of a longer previous name or password remains behind it.
void copy_text(char (&to)[FTP_TEXT_MAX], const char* from) {
    std::strncpy(to, from, FTP_TEXT_MAX - 1);
    to[FTP_TEXT_MAX - 1] = '\0';
}

// Portable user-name characters, not starting with '-', at most 32: the
// name reaches adduser, deluser and passwd as one argument and must not be
// read as an option.
bool is_valid_user_name(const char* name) {
    size_t n = std::strlen(name);
    // An empty name passes: it stands for "no account", and apply_account handles it separately.
    if (n > USER_NAME_MAX || name[0] == '-') return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        // The set also keeps out ':' and line ends, which would break the search in the password
        // file and the one-name-per-line user list.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Printable characters only: passwd reads one line, and ':' separates the
// fields of the account files.
bool is_valid_password(const char* pass) {
    for (const char* p = pass; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E || c == ':') return false;
    }
    return true;
}

// Reads a line of at most FTP_LINE_MAX - 2 characters without its end; a
// longer line is cut and the rest of it dropped. false at the end.
bool read_line(FILE* fp, std::string* line) {
    char buf[FTP_LINE_MAX];
    if (std::fgets(buf, sizeof buf, fp) == nullptr) return false;
    size_t n = std::strlen(buf);
    // With the newline found, the whole line was read. Otherwise the line was too long or is the
    // last one without a newline, and the loop below skips to the next line or to the end of the
    // file.
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else {
        // An int, not a char, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = std::fgetc(fp)) != EOF && c != '\n') {
        }
    }
    // Done after the newline is gone, so "abc\r\n" from a DOS-style file becomes "abc".
    if (n > 0 && buf[n - 1] == '\r') buf[--n] = '\0';
    line->assign(buf, n);
    return true;
}

// Writes a whole file through a temporary file beside it, synced and
// renamed, so that the server never reads half a file and a power cut
// leaves the old or the new one.
bool write_file_atomically(const char* panel_path, const std::string& text, mode_t mode = 0644) {
    const std::string path = board_path(panel_path);
    // The same directory means the same file system, without which rename would fail.
    const std::string tmp = path + ".new";
    // O_TRUNC clears a temporary file left by an interrupted write. The rename puts this new file
    // in place of the old one, so the old file's mode is not carried over.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        PUT_ERRNO_MESSAGE("open");
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as a failure too; otherwise the loop would never end.
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename; otherwise a power cut could leave the final name
    // on an empty or partial file.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Runs after a failure as well, so the descriptor is not leaked. An error reported only at
    // close also stops the rename.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        // Reported before unlink, which could change errno.
        PUT_ERRNO_MESSAGE("write");
        ::unlink(tmp.c_str());
    }
    return ok;
}

// The lines of a file; false when it cannot be opened.
bool read_lines(const char* panel_path, std::vector<std::string>* lines) {
    FILE* fp = std::fopen(board_path(panel_path).c_str(), "r");
    if (fp == nullptr) return false;
    // Lines are appended, so the caller passes an empty vector.
    std::string line;
    while (read_line(fp, &line)) lines->push_back(line);
    std::fclose(fp);
    return true;
}

// The user id of an account in the password file; -1 when it is not there.
long user_id_of(const char* name) {
    std::vector<std::string> lines;
    if (!read_lines(passwd_file, &lines)) return -1;
    // The ':' belongs to the prefix so that "ftp" does not match the entry of "ftpuser".
    const std::string prefix = std::string(name) + ":";
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) != 0) continue;
        // The user id is the third field. In "user:x:1000:1000:" the prefix is 5 long, the search
        // from 5 finds the ':' at 6, and the number starts at 7.
        size_t second = line.find(':', prefix.size());
        if (second == std::string::npos) return -1;
        char* end = nullptr;
        long uid = std::strtol(line.c_str() + second + 1, &end, 10);
        // An empty or non-numeric field gives -1. That is below LAST_SYSTEM_UID, so apply_account
        // then leaves the account alone.
        return end != line.c_str() + second + 1 && *end == ':' ? uid : -1;
    }
    return -1;
}

// Gives the account the password held in g_ftp_uset_pass. It goes to passwd as input and not as an
// argument, which would show in the process list. The name must not be empty.
void set_password(const char* name) {
    if (!is_valid_password(g_ftp_uset_pass)) {
        put_message("ftp: password refused");
        return;
    }
    // passwd asks for the new password twice.
    std::string input = std::string(g_ftp_uset_pass) + "\n" + g_ftp_uset_pass + "\n";
    board_run_input({"/usr/bin/passwd", name}, input);
    // Clears the copy of the password built for passwd.
    std::fill(input.begin(), input.end(), '\0');
}

// Brings the system account and the user list in line with the wanted name. A changed name removes
// the old account and creates the new one; an unchanged name only sets the password again. From
// "user1" to "anonymous", for example, user1 is deleted if its id is above 999, the list is
// emptied, and then it is written with "anonymous" without any adduser.
void apply_account() {
    if (account_refused) return;
    if (std::strcmp(g_ftp_uset_name, g_ftp_uset_name_old) != 0) {
        if (g_ftp_uset_name_old[0] != '\0') {
            // The old name comes from the user list: checked like a new one.
            if (std::strcmp(g_ftp_uset_name_old, "root") != 0 && is_valid_user_name(g_ftp_uset_name_old) &&
                user_id_of(g_ftp_uset_name_old) > static_cast<long>(LAST_SYSTEM_UID)) {
                board_run({"deluser", g_ftp_uset_name_old}, nullptr);
            }
            // With userlist_deny=NO the list names the users who may log in, so emptying it first
            // admits nobody while the account is being changed. The single newline reads back in
            // ftp_get_config as an empty first line, meaning no old account.
            write_file_atomically(user_list_file, "\n");
            ::sync();
        }
        // With an empty new name the work ends here: the old account is gone and the list stays
        // empty.
        if (g_ftp_uset_name[0] != '\0') {
            // Anonymous login needs an entry in the list but no account or password of its own.
            if (std::strcmp(g_ftp_uset_name, "anonymous") != 0) {
                // -D creates the account without asking for a password, which would wait for an
                // answer; set_password supplies it next.
                board_run({"adduser", "-D", g_ftp_uset_name}, nullptr);
                set_password(g_ftp_uset_name);
            }
            write_file_atomically(user_list_file, std::string(g_ftp_uset_name) + "\n");
            ::sync();
        }
        // The new name is now the one in place, so a second write without changes only sets the
        // password again.
        copy_text(g_ftp_uset_name_old, g_ftp_uset_name);
    } else if (g_ftp_uset_name[0] != '\0' && std::strcmp(g_ftp_uset_name, "anonymous") != 0) {
        // An empty name would make passwd change the caller's own password.
        set_password(g_ftp_uset_name);
        ::sync();
    }
}

// Creates an empty flag file.
int create_flag(const char* panel_path) {
    // No O_EXCL: a flag that already exists counts as success. Only the existence of the file
    // matters, so nothing is written.
    int fd = ::open(board_path(panel_path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    ::close(fd);
    return 0;
}

int remove_flag(const char* panel_path) {
    // A flag that is already absent counts as removed.
    if (::unlink(board_path(panel_path).c_str()) != 0 && errno != ENOENT) return -1;
    return 0;
}

// Process numbers of the running server processes, from "/proc".
std::vector<std::string> list_server_processes() {
    std::vector<std::string> pids;
    DIR* dir = ::opendir(board_path("/proc").c_str());
    // The list is then empty, which callers take as no server running.
    if (dir == nullptr) return pids;
    while (const dirent* e = ::readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        // Process directories have names made of digits only: "812" is taken, "self" and "meminfo"
        // are not.
        if (n == 0 || n > 15 || std::strspn(e->d_name, "0123456789") != n) continue;
        std::vector<std::string> comm;
        // A process may end between readdir and this read; its comm file then cannot be opened and
        // it is skipped.
        if (read_lines(("/proc/" + std::string(e->d_name) + "/comm").c_str(), &comm) && !comm.empty() &&
            comm[0] == "vsftpd")
            pids.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return pids;
}

// Writes one TLS item, deciphered, as its length and data, readable by
// the server only (it runs as root).
void write_tls_file(const FTP_TLS_ITEM& item) {
    constexpr size_t work_bytes = 2048;
    // An item larger than the work buffer is skipped, and its file stays as it was.
    if (item.size > work_bytes) return;
    std::array<BYTE, work_bytes> plain{};
    // Uses the key loaded at that moment, so init_cipherkey must have run before;
    // init_ftp_cipher_data sees to it.
    decrypt_data(plain.data(), item.data, static_cast<int>(item.size));
    const std::string path = board_path(item.file);
    // The mode given here applies only to a new file; the fchmod below also narrows one that
    // already exists. O_RDWR is needed for a shared writable mapping.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        // Four bytes of length come before the data: an item of 1000 bytes makes a file of 1004.
        const size_t length = item.size + 4;
        void* map = MAP_FAILED;
        // The size must be set before the memcpy calls: writing to a mapped page beyond the end of
        // the file raises SIGBUS. It also cuts off the tail of a longer older file.
        if (::ftruncate(fd, static_cast<off_t>(length)) == 0)
            map = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            // Fixed at 32 bits to fill exactly the four bytes in front of the data, in the
            // processor's byte order.
            const uint32_t size = static_cast<uint32_t>(item.size);
            std::memcpy(map, &size, sizeof size);
            std::memcpy(static_cast<BYTE*>(map) + 4, plain.data(), item.size);
            ::munmap(map, length);
        }
        ::close(fd);
    }
    // Clears the deciphered data, also when the file could not be opened or mapped.
    std::fill(plain.begin(), plain.end(), BYTE{0});
}

}  // namespace

// Puts the settings in memory back to their defaults and forgets the account and any refusal. No
// file is touched.
void init_ftp_config() {
    g_ftp_setting = start_settings;
    g_ftp_enable = FALSE;
    g_ftp_ctrl_port = FTP_DEFAULT_PORT;
    std::memset(g_ftp_uset_name, 0, sizeof g_ftp_uset_name);
    std::memset(g_ftp_uset_pass, 0, sizeof g_ftp_uset_pass);
    std::memset(g_ftp_uset_name_old, 0, sizeof g_ftp_uset_name_old);
    account_refused = false;
}

// ---- reading -----------------------------------------------------------------------------

int ftp_get_inetd_config() {
    std::vector<std::string> lines;
    if (!read_lines(inetd_file, &lines)) return -1;
    // Reset only after the file was read, so an unreadable inetd.conf keeps the previous state. A
    // commented-out line does not count as enabled.
    g_ftp_enable = FALSE;
    for (const std::string& line : lines)
        if (!line.starts_with("#") && line.find("ftp\tstream") != std::string::npos) g_ftp_enable = TRUE;
    return 0;
}

int ftp_get_service_config() {
    std::vector<std::string> lines;
    if (!read_lines(services_file, &lines)) return -1;
    for (const std::string& line : lines) {
        // The spaces after the name keep "ftp-data" out. ftp_set_service_config looks for the same
        // prefix and writes it, so the two must change together.
        if (!line.starts_with("ftp   ")) continue;
        size_t at = line.find_first_of("0123456789");
        if (at == std::string::npos || at >= FTP_LINE_MAX) continue;
        // atoi stops at the '/', so "21/tcp" gives 21. If several lines match, the last one wins.
        g_ftp_ctrl_port = std::atoi(line.c_str() + at);
    }
    return 0;
}

// Loads the present state from the system files into memory, as the base for the setters. The
// table is not reset first, so a key missing from vsftpd.conf keeps its current value. Only
// vsftpd.conf decides the result; if inetd.conf or services cannot be read, their values stay as
// they were.
int ftp_get_config() {
    ftp_get_inetd_config();
    ftp_get_service_config();
    std::vector<std::string> lines;
    if (!read_lines(conf_file, &lines)) return -1;
    for (const std::string& line : lines) {
        if (line.starts_with("#")) continue;
        // Split at the first '=', so a value may itself contain one. "key=" empties the row, which
        // drops the key at the next write.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // The whole key before "=": "anon_mkdir_write_enable" is not
        // "write_enable".
        const std::string key = line.substr(0, eq);
        for (FTP_CONF_SETTING& row : g_ftp_setting) {
            if (key != row.key) continue;
            set_value(row.key, std::string_view(line).substr(eq + 1));
        }
    }
    // The wanted name starts empty and only the old name is filled in. A caller that goes on to
    // ftp_write_config must therefore set the user again first; otherwise the empty name counts as
    // a change and the existing account is removed.
    std::memset(g_ftp_uset_name, 0, sizeof g_ftp_uset_name);
    std::memset(g_ftp_uset_pass, 0, sizeof g_ftp_uset_pass);
    std::memset(g_ftp_uset_name_old, 0, sizeof g_ftp_uset_name_old);
    std::vector<std::string> users;
    if (read_lines(user_list_file, &users) && !users.empty() && !users[0].empty())
        copy_text(g_ftp_uset_name_old, users[0].c_str());
    return 0;
}

// ---- writing -----------------------------------------------------------------------------

int ftp_set_inetd_config(int enabled) {
    // Rewrites inetd.conf with the server line switched on or off and the other lines kept in
    // order. A file without an FTP line does not get one.
    std::vector<std::string> lines;
    if (!read_lines(inetd_file, &lines)) return -1;
    std::string text;
    for (const std::string& line : lines) {
        // Only a commented-out line is replaced; one that is already active falls through to the
        // last branch and is copied.
        if (enabled && line.find("#ftp\tstream") != std::string::npos) {
            text += std::string(server_line) + "\n";
        } else if (!enabled && line.find("ftp\tstream") != std::string::npos) {
            text += std::string("#") + server_line + "\n";
        } else {
            text += line + "\n";
        }
    }
    return write_file_atomically(inetd_file, text) ? 0 : -1;
}

int ftp_set_service_config(int port) {
    std::vector<std::string> lines;
    if (!read_lines(services_file, &lines)) return -1;
    std::string text;
    char ftp_line[48];
    std::snprintf(ftp_line, sizeof ftp_line, "ftp             %d/tcp\n", port);
    // The replacement text brings its own newline; the other lines get back the one that read_line
    // removed.
    for (const std::string& line : lines) text += line.starts_with("ftp   ") ? std::string(ftp_line) : line + "\n";
    return write_file_atomically(services_file, text) ? 0 : -1;
}

// Puts the settings in memory on disk. vsftpd.conf comes first: if it cannot be written, the
// account, inetd.conf and services stay untouched. The result speaks for vsftpd.conf only.
int ftp_write_config() {
    std::string text;
    for (const FTP_CONF_SETTING& row : g_ftp_setting)
        if (row.value[0] != '\0') text += std::string(row.key) + "=" + row.value + "\n";
    if (!write_file_atomically(conf_file, text)) return -1;
    ftp_set_inetd_config(g_ftp_enable);
    apply_account();
    // A refusal holds for one write. Until then a valid name or password set afterwards does not
    // lift it, so the account is never changed from a half-accepted pair.
    account_refused = false;
    ftp_set_service_config(g_ftp_ctrl_port);
    return 0;
}

// ---- setters -----------------------------------------------------------------------------

int ftp_set_ftp_enable(int enabled) {
    // Reduced to TRUE or FALSE so that another nonzero value, such as 5, does not look like a
    // change in the comparison below.
    const BOOL on = enabled ? TRUE : FALSE;
    if (on != g_ftp_enable) set_emmc_updated_flag(1);  // inetd takes it at the next boot
    g_ftp_enable = on;
    return 0;
}

// Selects anonymous or named login. Switching it on also replaces the wanted name, while switching
// it off leaves the name alone, so for a named login ftp_set_user_name has to follow, as in
// ftp_init_inetd_config.
int ftp_set_anonymous(int anonymous) {
    if (anonymous) {
        set_value("anonymous_enable", "YES");
        set_value("userlist_enable", "YES");
        copy_text(g_ftp_uset_name, "anonymous");
    } else {
        set_value("anonymous_enable", "NO");
        set_value("userlist_enable", "YES");
    }
    return 0;
}

// Takes the name for the next ftp_write_config; no account changes here. A null name returns -1
// without marking the account as refused, unlike an invalid one.
int ftp_set_user_name(const char* name) {
    if (name == nullptr) return -1;
    if (!is_valid_user_name(name)) {
        put_message("ftp: user name refused");
        account_refused = true;
        return -1;
    }
    copy_text(g_ftp_uset_name, name);
    return 0;
}

int ftp_set_user_pass(const char* pass) {
    if (pass == nullptr) return -1;
    if (!is_valid_password(pass)) {
        put_message("ftp: password refused");
        account_refused = true;
        return -1;
    }
    copy_text(g_ftp_uset_pass, pass);
    return 0;
}

int ftp_set_idle_time(int seconds) {
    // A negative time selects 300 seconds; 0 is written as it is.
    set_value("idle_session_timeout", std::to_string(seconds < 0 ? FTP_DEFAULT_IDLE : seconds));
    return 0;
}

int ftp_set_ftp_ctrl_port(int port) {
    // A configuration without an FTP part carries port 0: it must not
    // reach the services table (and reboot the panel for it).
    if (port < 1 || port > 65535) {
        put_message("ftp: control port %d refused", port);
        return -1;
    }
    // Compared with the port in memory, so read the services file first, or an unchanged port may
    // count as a change.
    if (port != g_ftp_ctrl_port) set_emmc_updated_flag(1);  // inetd takes it at the next boot
    g_ftp_ctrl_port = port;
    return 0;
}

// Changes only the flag file; the ssl_enable row of the settings table is not affected.
int ftp_set_ssl(int enabled) { return enabled ? create_flag(ssl_flag_file) : remove_flag(ssl_flag_file); }

// ---- factory settings --------------------------------------------------------------------

void ftp_get_init_config(FTP_CONFIG* ftp) {
    // Cleared first, so that without a usable account file the caller gets empty names and the
    // fixed defaults.
    std::memset(ftp, 0, sizeof *ftp);
    ftp->server_enabled = 0;
    ftp->anonymous = 0;
    ftp->timeout = FTP_DEFAULT_IDLE;
    ftp->port = FTP_DEFAULT_PORT;
    ftp->ssl3_enabled = 0;
    std::vector<std::string> account;
    if (!read_lines(factory_account_file, &account) || account.size() < 2) {
        put_message("ftp: no factory account in %s", factory_account_file);
        return;
    }
    // Longer texts are cut to FTP_NAME_MAX; the size fields below hold the length after the cut.
    const size_t user_size = std::min(account[0].size(), static_cast<size_t>(FTP_NAME_MAX));
    const size_t pass_size = std::min(account[1].size(), static_cast<size_t>(FTP_NAME_MAX));
    std::memcpy(ftp->name_user, account[0].data(), user_size);
    std::memcpy(ftp->name_pass, account[1].data(), pass_size);
    ftp->size_user = static_cast<char>(user_size);
    ftp->size_pass = static_cast<char>(pass_size);
    std::fill(account[1].begin(), account[1].end(), '\0');
}

// Puts the factory settings in force. Most setters only change memory, so ftp_write_config has to
// come last. ftp_set_anonymous comes before the user name because it may set the name itself.
int ftp_init_inetd_config() {
    FTP_CONFIG ftp;
    ftp_get_init_config(&ftp);
    ftp_set_ftp_enable(ftp.server_enabled);
    ftp_set_anonymous(ftp.anonymous);
    ftp_set_user_name(ftp.name_user);
    ftp_set_user_pass(ftp.name_pass);
    ftp_set_idle_time(ftp.timeout);
    ftp_set_ftp_ctrl_port(ftp.port);
    ftp_set_ssl(ftp.ssl3_enabled);
    ftp_write_config();
    std::memset(ftp.name_pass, 0, sizeof ftp.name_pass);
    return 0;
}

// ---- server processes and flags ----------------------------------------------------------

int ftp_kill_process() {
    // Only sends the signal and does not wait, so the processes may still be running on return.
    for (const std::string& pid : list_server_processes()) board_run({"kill", "-TERM", pid}, nullptr);
    return 0;
}

BOOL ftp_check_state_is_busy() {
    // Starts from the running processes and not from the flag files, so a flag left behind by a
    // process that has ended does not count. Process 812, for example, is busy while
    // /usr/local/ftp_busy_flg_812.dat exists.
    for (const std::string& pid : list_server_processes()) {
        const std::string flag = "/usr/local/ftp_busy_flg_" + pid + ".dat";
        if (::access(board_path(flag).c_str(), F_OK) == 0) return TRUE;
    }
    return FALSE;
}

int ftp_set_transfer_prohibited_flag() { return create_flag(prohibited_flag_file); }
int ftp_clear_transfer_prohibited_flag() { return remove_flag(prohibited_flag_file); }
int ftp_set_unable_connect_flag() { return create_flag(unable_connect_flag_file); }
int ftp_clear_unable_connect_flag() { return remove_flag(unable_connect_flag_file); }

// ---- lock-out record and TLS files -------------------------------------------------------

void make_ftp_share_data() {
    // On a repeated call the old mapping is released first, and the pointer is cleared in case the
    // new one fails.
    if (pFtpShareData != nullptr) {
        ::munmap(pFtpShareData, SHARE_MAP_BYTES);
        pFtpShareData = nullptr;
    }
    // 0606: the server counts failed logins after it has left root.
    int fd = ::open(board_path(share_file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0606);
    if (fd < 0) return;
    struct stat st {};
    void* map = MAP_FAILED;
    // The file is extended only when it is too small for the record. This has to happen before the
    // record is written, since a mapping of an empty file cannot be accessed.
    if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(QV_FTP_SHARE_DATA)) ||
                                  ::ftruncate(fd, sizeof(QV_FTP_SHARE_DATA)) == 0))
        map = ::mmap(nullptr, SHARE_MAP_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    pFtpShareData = static_cast<QV_FTP_SHARE_DATA*>(map);
    // Each successful call starts the count afresh, which also ends a lock-out recorded in an
    // existing file.
    pFtpShareData->login_fails = 0;
    pFtpShareData->lockout_time = 0;
}

int init_ftp_cipher_data() {
    // Must come before the loop, because write_tls_file deciphers with the key loaded here.
    init_cipherkey(ftp_tls_key().data());
    for (const FTP_TLS_ITEM& item : ftp_tls_items()) write_tls_file(item);
    return 0;
}

#else

// QV350 has no FTP server.
int ftp_get_config() { return 0; }
// Like the other functions of this branch, it answers 0 as for success, so a caller needs no
// special case for a panel without the server.
int ftp_clear_transfer_prohibited_flag() { return 0; }
int ftp_clear_unable_connect_flag() { return 0; }
int init_ftp_cipher_data() { return 0; }
int ftp_init_inetd_config() { return 0; }

#endif

// partlift and the data partition's check and format on real ext4 images
// attached to loop devices, in a private mount namespace of a child
// process, so that nothing is mounted outside the test. It needs root,
// loop devices and a kernel that lets this process mount; where any is
// missing the test is skipped with the reason.
#include "support/programs.h"

#include "board/board_emmc.h"
#include "board/board_path.h"
#include "firmware/data_area.h"
#include "kernel/model.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program of this machine (not one built here), its output and
// errors together into `out`; its exit status, or -1.
int run_host(std::vector<std::string> words, std::string* out = nullptr) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv = argv_of(words);
    pid_t pid = 0;
    int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; err == 0 && (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(pipe_fds[0]);
    if (out != nullptr) *out = text;
    if (err != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_program(const char* name) {
    std::string path = std::string(getenv("PATH") ? getenv("PATH") : "") + ":/sbin:/usr/sbin";
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Loop devices attached to images, detached again at the end.
class LoopDevices {
public:
    ~LoopDevices() {
        for (const std::string& dev : devices_) run_host({"losetup", "-d", dev});
    }
    // The device attached to `image`, or "" (with the reason in `why`).
    std::string attach(const std::string& image, std::string* why) {
        std::string out;
        if (run_host({"losetup", "-f", "--show", image}, &out) != 0) {
            *why = "losetup: " + out;
            return "";
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        devices_.push_back(out);
        return out;
    }

private:
    std::vector<std::string> devices_;
};

// Child exit codes.
constexpr int SKIP_NO_NAMESPACE = 77;
constexpr int SKIP_NO_MOUNT = 78;

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The blocks statfs reports for a freshly made ext4 on the device (its
// own overhead taken off), or 0.
uint64_t fresh_statfs_blocks(const std::string& device, const std::string& probe) {
    if (run_host({"mkfs.ext4", "-q", "-F", device}) != 0) return 0;
    if (mount(device.c_str(), probe.c_str(), "ext4", 0, nullptr) != 0) return 0;
    struct statfs fs {};
    uint64_t blocks = statfs(probe.c_str(), &fs) == 0 && fs.f_bsize == 4096 ? uint64_t(fs.f_blocks) : 0;
    umount2(probe.c_str(), 0);
    return blocks;
}

// Sizes the data partition's image so that a fresh file system on it shows
// exactly `blocks` to statfs, as the QV350's own partition does.
bool size_data_partition(const std::string& device, const std::string& image, uint64_t blocks, const std::string& probe) {
    uint64_t image_blocks = blocks;
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint64_t shown = fresh_statfs_blocks(device, probe);
        if (shown == 0) return false;
        if (shown == blocks) return true;
        image_blocks = image_blocks + blocks - shown;
        if (truncate(image.c_str(), off_t(image_blocks * 4096)) != 0 || run_host({"losetup", "-c", device}) != 0)
            return false;
    }
    return false;
}

// The scenario inside the private namespace; returns the child's exit code.
int run_in_namespace(const std::string& root_dir, const std::string& data_device, const std::string& data_image) {
    if (unshare(CLONE_NEWNS) != 0) return SKIP_NO_NAMESPACE;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return SKIP_NO_NAMESPACE;
    // May this process mount at all?
    std::string probe = root_dir + "/probe";
    mkdir(probe.c_str(), 0755);
    if (run_host({"mkfs.ext4", "-q", "-F", data_device}) != 0) return 9;
    if (mount(data_device.c_str(), probe.c_str(), "ext4", MS_NOATIME, nullptr) != 0) return SKIP_NO_MOUNT;
    umount2(probe.c_str(), 0);
    if (PANEL_MODEL == MODEL_QV350 && !size_data_partition(data_device, data_image, 436803, probe)) return 10;
    // The data partition starts with 1024-byte blocks: mountable, not sound.
    if (run_host({"mkfs.ext4", "-q", "-F", "-b", "1024", data_device}) != 0) return 11;

    ProgramRun lift = run_program(PARTLIFT_PATH, {"--root", root_dir});
    if (lift.exit_code() != 0) {
        std::fprintf(stderr, "partlift: %d %s\n", lift.exit_code(), lift.err.c_str());
        return 1;
    }
    // The active flag names side B.
    if (read_text(root_dir + "/qv/version") != "0x0B06\n") return 2;
    struct stat data {}, device {};
    if (stat((root_dir + "/qv/data").c_str(), &data) != 0 || stat(data_device.c_str(), &device) != 0 ||
        data.st_dev != device.st_rdev)
        return 3;
    // Made with 1024-byte blocks: mounted, but not sound.
    if (data_area_is_mounted() != 0) return 4;
    if (init_data_area() != 0) return 5;
    if (data_area_is_mounted() != 1) return 6;
    if (!fs::is_directory(root_dir + "/qv/data/backup")) return 7;
    // A second boot finds the formatted partition again.
    lift = run_program(PARTLIFT_PATH, {"--root", root_dir});
    if (lift.exit_code() != 0 || !fs::is_directory(root_dir + "/qv/data/user") || data_area_is_mounted() != 1) return 8;
    umount2((root_dir + "/qv/data").c_str(), 0);
    umount2((root_dir + "/qv").c_str(), 0);
    return 0;
}

TEST(RealDevices, PartliftAndTheDataPartitionOnLoopDevices) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    for (const char* tool : {"mkfs.ext4", "losetup"})
        if (!have_program(tool)) GTEST_SKIP() << tool << " is not installed";
    TestRoot root;
    const std::string dir = root.dir();
    ASSERT_TRUE(board_emmc_create(false));
    const uint8_t flags[2] = {0x04, 0x00};  // side B active, nothing pending
    ASSERT_TRUE(board_emmc_write(0x41004, flags, 2));
    ASSERT_TRUE(make_board_dirs("/qv"));
    ASSERT_TRUE(make_board_dirs("/images"));

    // The application sides with the data partition's mount point and a
    // version file; the data partition is made in the namespace.
    struct Image {
        const char* name;
        const char* version;
        uint64_t bytes;
    } images[] = {{"p5", "0x0A05\n", 32 << 20}, {"p6", "0x0B06\n", 32 << 20}, {"p7", nullptr, 436803ull * 4096}};
    LoopDevices loops;
    std::string devices[3];
    for (int i = 0; i < 3; ++i) {
        std::string image = dir + "/images/" + images[i].name;
        std::ofstream(image).close();
        ASSERT_EQ(::truncate(image.c_str(), off_t(images[i].bytes)), 0);
        std::string out;
        if (images[i].version != nullptr) {
            std::string tree = dir + "/images/" + images[i].name + ".tree";
            fs::create_directories(tree + "/data");
            std::ofstream(tree + "/version") << images[i].version;
            if (run_host({"mkfs.ext4", "-q", "-F", "-b", "4096", "-d", tree, image}, &out) != 0)
                GTEST_SKIP() << "mkfs.ext4 cannot fill an image: " << out;
        }
        std::string why;
        devices[i] = loops.attach(image, &why);
        if (devices[i].empty()) GTEST_SKIP() << "no loop device: " << why;
        // A node of the root's own, as on the board: a link to a device is
        // never followed (it could name any disk of this machine).
        struct stat loop {};
        ASSERT_EQ(::stat(devices[i].c_str(), &loop), 0) << devices[i];
        const std::string node = dir + "/dev/mmcblk0" + images[i].name;
        if (::mknod(node.c_str(), S_IFBLK | 0600, loop.st_rdev) != 0) GTEST_SKIP() << "cannot make " << node;
    }

    pid_t pid = fork();
    if (pid == 0) _exit(run_in_namespace(dir, devices[2], dir + "/images/p7"));
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == SKIP_NO_NAMESPACE) GTEST_SKIP() << "no private mount namespace here";
    if (WEXITSTATUS(status) == SKIP_NO_MOUNT) GTEST_SKIP() << "this machine does not let root mount ext4 here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed (see real_device_test.cpp)";
}

}  // namespace

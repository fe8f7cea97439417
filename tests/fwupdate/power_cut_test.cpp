// Power cut at every write of a whole update: a child process runs the
// reception (or the division) and the update and ends at write N as a power
// loss would; the next start's check and the boot choice must then name a
// kernel slot and sides that hold a complete image, old or new.
#include "fw_fixture.h"

#include "kernel/device_links.h"
#include "kernel/diag.h"
#include "kernel/qv_error.h"
#include "board/board_card.h"
#include "sdcard/sd_drv.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace fwtest {
namespace {

constexpr int CUT_STATUS = 99;
long cut_at = 0;   // the write that does not happen; 0: none
long writes = 0;
// Each write's label goes out at once: the shipping road ends in a reboot.
std::ofstream* labels = nullptr;

void count_write(const char* what) {
    ++writes;
    if (labels != nullptr) *labels << what << std::endl;
    if (writes == cut_at) _exit(CUT_STATUS);
}

// The file received from the PC tool, stored in the panel, in a screen-data
// folder of the card, or as the card's shipping file (QV350 start-up).
enum class Road { PcTool, Division, Card, Shipment };
std::string road_name(Road road) {
    constexpr const char* names[] = {"PcTool", "Division", "Card", "Shipment"};
    return names[static_cast<int>(road)];
}
constexpr const char* CARD_FIRMWARE = "/mnt/card/qv_data/PROJ/00-50-00000000";

class PowerCut : public FwTest, public ::testing::WithParamInterface<Road> {
protected:
    // Puts this root into the state before the update: side A installed
    // and, for the division, the file stored.
    void prepare(TestRoot& r, const Bytes& file) {
        ASSERT_TRUE(board_emmc_create(false));
        ASSERT_TRUE(board_partitions_create(false));
        make_board_dirs("/qv/data/system");
        make_board_dirs("/mnt/rwfs");
        ASSERT_TRUE(board_emmc_write(EMMC_BOOT_LOADER_OFFSET, old_boot.data(), old_boot.size()));
        Bytes k = make_kernel(3000, 1);
        ASSERT_TRUE(board_emmc_write(EMMC_KERNEL_A_OFFSET, k.data(), k.size()));
        for (const auto& [name, text] : old_rfs) r.write_text("/dev/mmcblk0p1/" + name, text);
        for (const auto& [name, text] : old_apl) r.write_text("/qv/" + name, text);
        r.write_file("/qv/data/user/fw.bin", file);
        init_sd_drv();
        ASSERT_TRUE(board_card_create(false));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        r.write_file(CARD_FIRMWARE, file);
        r.write_file("/mnt/card/QV350C.0001", Bytes(file.begin() + 4, file.end()));
        init_firmware_update();
    }

    // The whole update as its road runs it; 0 when it completed.
    int update(const Bytes& file) {
        if (GetParam() == Road::PcTool) {
            for (int res : receive(file, 4096))
                if (res != 0) return 1;
            if (toolcom_check_md5sum() != 0) return 1;
        } else if (GetParam() == Road::Shipment) {
            // Ends in the restart, which reboots the board after an update.
            firmupdate_shipment();
            return 1;
        } else {
            const char* path = GetParam() == Road::Card ? CARD_FIRMWARE : "/qv/data/user/fw.bin";
            if (read_firm_file_hdr(path) != 0) return 1;
            if (divide_firm_file(path) != 0) return 1;
        }
        return run_update() == 2 ? 0 : 1;
    }
    int done_status() const { return GetParam() == Road::Shipment ? RESTART_REBOOT_STATUS : 0; }

    // Runs the update in a child cut at write `n` (0: never); its exit status.
    int run_child(const Bytes& file, long n, const std::string& label_file = "") {
        pid_t pid = fork();
        if (pid == 0) {
            std::ofstream out;
            if (!label_file.empty()) out.open(label_file);
            labels = label_file.empty() ? nullptr : &out;
            writes = 0;
            cut_at = n;
            board_set_write_hook(&count_write);
            int r = update(file);
            out.close();
            _exit(r);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static bool tree_in(TestRoot& r, const std::string& dir, const Tree& tree) {
        for (const auto& [name, text] : tree) {
            if (!r.exists(dir + "/" + name)) return false;
            Bytes b = r.read_file(dir + "/" + name);
            if (std::string(b.begin(), b.end()) != text) return false;
        }
        return true;
    }

    // The sides a boot with these flags runs hold one whole firmware: the
    // old one (side A everywhere) or the new one.
    void expect_bootable(TestRoot& r, uint8_t flag, bool new_side) {
        const uint32_t slot = (flag & 1) ? EMMC_KERNEL_B_OFFSET : EMMC_KERNEL_A_OFFSET;
        EXPECT_TRUE(kernel_slot_valid(slot));
        const std::string rfs = (flag & 2) ? "/dev/mmcblk0p2" : "/dev/mmcblk0p1";
        const std::string apl = (flag & 4) ? "/dev/mmcblk0p6" : "/qv";
        EXPECT_TRUE(tree_in(r, rfs, new_side ? new_rfs : old_rfs)) << rfs;
        EXPECT_TRUE(tree_in(r, apl, new_side ? new_apl : old_apl)) << apl;
        EXPECT_EQ(flag & 0x47, new_side ? 0x47 : 0x00);
    }

    // The boot loader's choice, as partlift makes it: the active flag, or
    // the pending one when the active one has a parity error.
    static uint8_t boot_choice() {
        uint8_t active = get_boot_flag(BOOT_FLAG_ACTIVE);
        uint8_t pending = get_boot_flag(BOOT_FLAG_PENDING);
        if (!is_odd_parity_error(active)) return active;
        EXPECT_FALSE(is_odd_parity_error(pending));
        return pending;
    }
};

TEST_P(PowerCut, EveryWriteLeavesABootablePanel) {
    const FirmImages im = new_images();
    const Bytes file = build_file(im);
    const Bytes new_boot_tail(im.boot.bytes.begin() + 1024, im.boot.bytes.end());

    // A run without a cut names every write.
    std::vector<std::string> seen;
    {
        TestRoot dry("/dev/shm");
        prepare(dry, file);
        const std::string label_file = dry.path("/tmp/labels");
        make_board_dirs("/tmp");
        ASSERT_EQ(run_child(file, 0, label_file), done_status());
        std::ifstream in(label_file);
        for (std::string l; std::getline(in, l);) seen.push_back(l);
    }
    auto first = [&](const std::string& what) {
        return long(std::find(seen.begin(), seen.end(), what) - seen.begin()) + 1;
    };
    const long total = long(seen.size());
    const long first_work = first("work file");
    const long pending_write = first("pending flag");
    const long active_write = first("active flag");
    ASSERT_LT(first_work, pending_write);
    ASSERT_LT(pending_write, active_write);
    ASSERT_LE(active_write, total);
    for (const char* kind : {"boot loader", "emmc", "mkfs", "tar", "unlink"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end()) << kind;

    int cuts_with_error = 0, cuts_switched = 0;
    for (long n = 1; n <= total + 1; ++n) {
        SCOPED_TRACE("cut at write " + std::to_string(n) + " of " + std::to_string(total) +
                     (n <= total ? " (" + seen[size_t(n - 1)] + ")" : " (none)"));
        TestRoot r("/dev/shm");
        prepare(r, file);
        int status = run_child(file, n <= total ? n : 0);
        ASSERT_EQ(status, n <= total ? CUT_STATUS : done_status());
        const bool switched = n > active_write;

        // What the boot loader starts after the cut.
        uint8_t choice = boot_choice();
        expect_bootable(r, choice, switched);
        // The boot loader has one copy: a cut while it is written leaves
        // it mixed, the stated exception. Elsewhere it is whole.
        const bool in_boot_loader = n <= total && seen[size_t(n - 1)] == "boot loader";
        if (!in_boot_loader) {
            Bytes tail(new_boot_tail.size());
            ASSERT_TRUE(board_emmc_read(1024, tail.data(), tail.size()));
            const bool old_tail = std::equal(tail.begin(), tail.end(), old_boot.begin() + 1024);
            EXPECT_TRUE(old_tail || tail == new_boot_tail);
        }

        // The fresh start's check.
        alarming_error = 0;
        err_code_table[2] = 0;
        init_firmware_update();
        const bool expect_error = n <= pending_write ? n > first_work : !switched;
        cuts_with_error += expect_error;
        cuts_switched += switched;
        EXPECT_EQ(err_code_table[2] == 0xF100, expect_error);
        EXPECT_EQ((alarming_error & 0x2000) != 0, expect_error);
        uint8_t active = get_boot_flag(BOOT_FLAG_ACTIVE);
        EXPECT_FALSE(is_odd_parity_error(active));
        EXPECT_EQ(active, choice);
        expect_bootable(r, active, switched);
        if (switched) {
            EXPECT_EQ(get_boot_flag(BOOT_FLAG_PENDING), 0x00);
            for (const char* f : firm_update_work_files) EXPECT_FALSE(r.exists(f)) << f;
        }
    }
    // Both sides of the switch were cut into.
    EXPECT_GT(cuts_with_error, 10);
    EXPECT_GT(cuts_switched, 3);
    std::printf("%ld writes: %d cuts before the switch, %d after\n", total, cuts_with_error, cuts_switched);
}

INSTANTIATE_TEST_SUITE_P(Roads, PowerCut, ::testing::Values(Road::PcTool, Road::Division, Road::Card, Road::Shipment),
                         [](const auto& info) { return road_name(info.param); });

}  // namespace
}  // namespace fwtest

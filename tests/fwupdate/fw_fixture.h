// A host panel for the firmware update: the eMMC stand-in as it leaves the
// factory with side A installed (an old kernel in slot A, old root file
// system and application trees), and a firmware file built from its parts
// as the PC tool makes it: a big-endian header written field by field, a
// boot loader, a kernel with a legacy image header, and root file system
// and application archives made by GNU tar, each described by its md5sum
// text.
#pragma once

#include "../emmc/emmc_fixture.h"

#include "board/board_exec.h"
#include "board/board_partition.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_file.h"
#include "firmware/firm_update.h"
#include "kernel/endian.h"
#include "kernel/model.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;
using Tree = std::map<std::string, std::string>;  // relative path -> contents

inline uint32_t crc32_of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A legacy kernel image: 64-byte header (magic, header and data CRCs, data
// length) and `data_len` bytes of data marked by `seed`.
inline Bytes make_kernel(size_t data_len, uint8_t seed) {
    Bytes data(data_len);
    for (size_t i = 0; i < data_len; ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    std::array<uint8_t, 64> h{};
    put_be32(&h[0], 0x27051956);
    put_be32(&h[12], static_cast<uint32_t>(data_len));
    put_be32(&h[24], crc32_of(data.data(), data_len));
    h[28] = 5;  // Linux
    h[29] = 2;  // ARM
    h[30] = 2;  // kernel
    std::memcpy(&h[32], "panel kernel", 12);
    put_be32(&h[4], crc32_of(h.data(), 64));
    Bytes k(h.begin(), h.end());
    k.insert(k.end(), data.begin(), data.end());
    return k;
}

// The kernel slot at `offset` holds an image whose header and data checks pass.
inline bool kernel_slot_valid(uint32_t offset) {
    Bytes h(64);
    if (!board_emmc_read(offset, h.data(), h.size())) return false;
    if (get_be32(&h[0]) != 0x27051956) return false;
    uint32_t hcrc = get_be32(&h[4]);
    Bytes z = h;
    put_be32(&z[4], 0);
    if (crc32_of(z.data(), 64) != hcrc) return false;
    uint32_t len = get_be32(&h[12]);
    if (len > 0x300000 - 64) return false;
    Bytes d(len);
    if (!board_emmc_read(offset + 64, d.data(), len)) return false;
    return crc32_of(d.data(), len) == get_be32(&h[24]);
}

inline Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed ^ (i * 13) ^ (i >> 9));
    return b;
}

// Runs a real program; its standard output.
inline std::string run(const std::vector<std::string>& argv) {
    std::string out;
    EXPECT_EQ(board_run_program(argv, &out), 0) << argv[0];
    return out;
}

// md5sum's text of a host file.
inline std::string md5sum_of(const std::string& host_path) { return run({"md5sum", host_path}).substr(0, 32); }

struct Image {
    Bytes bytes;
    uint16_t version = 0;
};

// The board's full archiver is GNU tar here.
inline int tar_full_is_tar(const std::vector<std::string>& argv, std::string* out) {
    std::vector<std::string> a = argv;
    if (!a.empty() && a[0] == "tar_full") a[0] = "tar";
    return board_run_program(a, out);
}

// The four images of a firmware file.
struct FirmImages {
    Image boot, kernel, rootfs, apl;
    Image& at(int i) { return i == 0 ? boot : i == 1 ? kernel : i == 2 ? rootfs : apl; }
};

// Header field offsets of the firmware file.
inline constexpr size_t HDR_VERSION = 14, HDR_HW = 16, HDR_ENTRIES = 18, ENTRY_BYTES = 42;

class FwTest : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        ASSERT_TRUE(board_partitions_create(false));
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/user");
        make_board_dirs("/mnt/rwfs");
        make_board_dirs("/tmp");
        // Side A as installed: old kernel in slot A, old trees.
        put_raw(EMMC_BOOT_LOADER_OFFSET, old_boot);
        put_raw(EMMC_KERNEL_A_OFFSET, make_kernel(3000, 1));
        write_tree("/dev/mmcblk0p1", old_rfs);
        write_tree("/qv", old_apl);
        init_firmware_update();
        set_updated_flag(0);
    }
    void TearDown() override {
        board_set_runner(nullptr);
        board_set_write_hook(nullptr);
    }

    const Bytes old_boot = pattern(0x40000, 0x11);
    const Tree old_rfs = {{"version", "0x0100\n"}, {"bin/init", "old init"}};
    const Tree old_apl = {{"version", "0x0100\n"}, {"bin/panelapp", "old application"}};
    const Tree new_rfs = {{"version", "0x0200\n"}, {"bin/init", "new init"}, {"etc/inittab", "::sysinit"}};
    const Tree new_apl = {{"version", "0x0200\n"}, {"bin/panelapp", "new application"}, {"lib/plug.so", "drv"}};

    // The running system a firmware file is made from: its root file system,
    // exclusion lists and versions, GNU tar as the board's full archiver.
    void install_running_system() {
        board_set_runner(&tar_full_is_tar);
        write_tree("/", old_rfs);
        root.write_text("/etc/exclude_rfs.list", "dev\nqv\nrun\nmnt\ntmp\netc/exclude_rfs.list\netc/exclude_apl.list\n");
        root.write_text("/etc/exclude_apl.list", "data\n");
        root.write_text("/proc/boot_version", "0x0105\n");
        root.write_text("/proc/kernel_version", "0x0106\n");
        // Firmware 0x0100 on this model's hardware (its code in the low byte).
        put_raw(EMMC_FIRM_VERSION_A_OFFSET, {0x00, 0x01, model::zef_code, 0x00});
    }
    void write_tree(const std::string& dir, const Tree& tree) {
        for (const auto& [name, text] : tree) root.write_text(dir + "/" + name, text);
    }
    // Every file of the tree is in `dir` with its contents.
    bool holds_tree(const std::string& dir, const Tree& tree) {
        for (const auto& [name, text] : tree) {
            if (!root.exists(dir + "/" + name)) return false;
            Bytes b = root.read_file(dir + "/" + name);
            if (std::string(b.begin(), b.end()) != text) return false;
        }
        return true;
    }

    // A tar archive of a tree made by GNU tar.
    Bytes tar_of(const Tree& tree, const std::string& name) {
        const std::string dir = "/tmp/" + name;
        write_tree(dir, tree);
        std::vector<std::string> argv = {"tar", "-C", root.path(dir), "-cf", root.path(dir + ".tar")};
        for (const auto& entry : tree) argv.push_back(entry.first);
        run(argv);
        return root.read_file(dir + ".tar");
    }

    // New images, every version different from the running ones (the
    // version texts of this root are missing, which reads as 0).
    FirmImages new_images() {
        FirmImages im;
        im.boot = {pattern(0x2000, 0x5A), 0x0201};
        im.kernel = {make_kernel(9000, 0x33), 0x0202};
        im.rootfs = {tar_of(new_rfs, "rfs"), 0x0203};
        im.apl = {tar_of(new_apl, "apl"), 0x0204};
        return im;
    }

    static uint16_t own_hw_code() {
        if constexpr (PANEL_MODEL == MODEL_QV350) return static_cast<uint16_t>(get_hw_version() & 0xFF00);
        return model::zef_code;
    }

    // The firmware file of the images: header field by field, big-endian,
    // MD5 texts from md5sum. Images of empty bytes are left out (size 0,
    // offset 0).
    Bytes build_file(FirmImages im, uint16_t version = 0x0200, uint16_t hw = 0xFFFF) {
        if (hw == 0xFFFF) hw = own_hw_code();
        Bytes file(186, 0);
        uint32_t offset = 186;
        for (int i = 0; i < 4; ++i) {
            Image& img = im.at(i);
            uint8_t* e = &file[HDR_ENTRIES + size_t(i) * ENTRY_BYTES];
            if (img.bytes.empty()) continue;
            const std::string part = "/tmp/image" + std::to_string(i);
            root.write_file(part, img.bytes);
            put_be32(e, offset);
            put_be32(e + 4, static_cast<uint32_t>(img.bytes.size()));
            put_be16(e + 8, img.version);
            std::string md5 = md5sum_of(root.path(part));
            std::memcpy(e + 10, md5.data(), 32);
            offset += static_cast<uint32_t>(img.bytes.size());
            file.insert(file.end(), img.bytes.begin(), img.bytes.end());
        }
        put_be32(&file[0], static_cast<uint32_t>(file.size() - 4));
        put_be32(&file[4], static_cast<uint32_t>(file.size() - 8));
        file[8] = 0;
        file[9] = 0x50;
        put_be16(&file[HDR_VERSION], version);
        put_be16(&file[HDR_HW], hw);
        return file;
    }

    // Hands the file to the receiver in blocks as the file writer does;
    // the result of each block.
    static std::vector<int> receive(const Bytes& file, size_t block, bool mark_last = true) {
        std::vector<int> results;
        for (size_t at = 0; at < file.size(); at += block) {
            size_t n = std::min(block, file.size() - at);
            BYTE flags = 0;
            if (at == 0) flags |= 1;
            if (at + n == file.size() && mark_last) flags |= 2;
            results.push_back(toolcom_recv_firmware(file.data() + at, static_cast<uint32_t>(n), flags));
        }
        return results;
    }

    static int run_update() {
        int r;
        while ((r = firmware_update()) == 0) {
        }
        return r;
    }

    Bytes work_file(int i) { return root.read_file(firm_update_work_files[i]); }
    bool any_work_file() {
        for (const char* f : firm_update_work_files)
            if (root.exists(f)) return true;
        return false;
    }
};

}  // namespace fwtest

#include "fuzz_common.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "board/board_devices.h"
#include "board/board_exec.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/data_file.h"
#include "store/machine_config.h"

const std::string& fuzz_root() {
    static const std::string root = [] {
        // Memory, where the system has it: harnesses that write a file per
        // input do not wait for a disk.
        char tmpl_shm[] = "/dev/shm/panel-fuzz-XXXXXX";
        char tmpl_tmp[] = "/tmp/panel-fuzz-XXXXXX";
        const char* dir = ::access("/dev/shm", W_OK) == 0 ? mkdtemp(tmpl_shm) : nullptr;
        if (dir == nullptr) dir = mkdtemp(tmpl_tmp);
        std::string r = dir != nullptr ? dir : "/tmp";
        for (const char* d : {"/qv/data/user", "/qv/data/system", "/qv/data/backup", "/qv/menu", "/usr/local/bin",
                              "/dev/shm", "/mnt/card"})
            std::filesystem::create_directories(r + d);
        set_board_root(r);
        // The folder goes with the process.
        static std::string remove_at_exit;
        remove_at_exit = r;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(remove_at_exit, ec);
        });
        return r;
    }();
    return root;
}

void fuzz_write_file(const std::string& panel_path, const uint8_t* data, size_t size) {
    const std::filesystem::path p = fuzz_root() + panel_path;
    std::error_code ec;  // a name the input made a file of cannot be a folder too: nothing is written
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void fuzz_clear_folder(const std::string& panel_path) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fuzz_root() + panel_path, ec))
        std::filesystem::remove_all(e.path(), ec);
}

const PLC_DRIVER* fuzz_load_plugin(const char* name) {
    const std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_" + name + ".so.1.0.0";
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "fuzz: %s\n", dlerror());
        return nullptr;
    }
    return static_cast<const PLC_DRIVER*>(dlsym(h, "plc_driver_info"));
}

std::unique_ptr<uint8_t[]> fuzz_stored_file(const uint8_t* data, size_t size) {
    if (size < FILE_HEADER_SIZE) return nullptr;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
    std::memcpy(file.get(), data, size);
    put_be32(file.get(), uint32_t(size - 4));
    put_be32(file.get() + 4, uint32_t(size - 8));
    return file;
}

void fuzz_start_panel(bool fb) {
    fuzz_root();
    board_create_devices(*board_model_of(PANEL_MODEL), fb);
    if (init_mmap() != OK) std::abort();
    clear_machine_config();
    init_machine_info();
    init_scanning();
    init_global_scantable();
}

namespace {
// md5sum's line: the digest in lower-case hexadecimal, two spaces, the name.
int md5sum_runner(const std::vector<std::string>& argv, std::string* output) {
    if (argv.size() != 2 || argv[0] != "md5sum") return board_run_program(argv, output);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 1;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr) != 1) return 1;
    std::string text;
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < n; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    text += "  " + argv[1] + "\n";
    if (output != nullptr) *output = text;
    return 0;
}
}  // namespace

void fuzz_md5sum_in_process() { board_set_runner(md5sum_runner); }

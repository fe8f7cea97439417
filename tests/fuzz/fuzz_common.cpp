#include "fuzz_common.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "board/board_path.h"

const std::string& fuzz_root() {
    static const std::string root = [] {
        char tmpl[] = "/tmp/panel-fuzz-XXXXXX";
        const char* dir = mkdtemp(tmpl);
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
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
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

// mkroot: prepares a host root folder for panelapp.
//
//   mkroot --model QV310|QV320|QV350 --root DIR [--sample DIR] [--menu DIR] [--reset]
//
// Creates the folders the panel uses below the root and the device
// stand-ins with safe defaults (supply good, DIP switches off, a new
// backup memory chip, black frame memory, an eMMC as it leaves the factory
// with formatted partitions) and installs the system-menu files the
// firmware ships with (written by mkmenu into menu/<MODEL>/ beside mkroot
// when the tools are built, or from --menu DIR) and its built-in ZB and ZB7
// drivers (this build's plug-ins). An existing root keeps its backup memory,
// GPIO inputs, eMMC, mounts and data files, as a panel keeps them over a
// power cycle, whatever the panel wrote into its stand-ins; a stand-in that
// cannot be a device's state (not its size) is named and made anew on its
// own. A root keeps its model: another one needs --reset, which starts over
// as a new panel. --sample copies the data
// files of a sample project (DIR/user and DIR/system, files named like the
// panel's data files) that the root does not have yet.
#include "board/board_devices.h"
#include "board/board_path.h"
#include "board/tools/tool_common.h"
#include "sample_project.h"

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const panel_dirs[] = {
    "/qv/data/user", "/qv/data/system", "/qv/data/backup", "/qv/menu", "/qv/plc_driver",
    "/dev/shm",      "/mnt/card",       "/usr/local/bin",  "/etc",
};

// The folders whose files --reset throws away.
const char* const data_dirs[] = {"/qv/data/user", "/qv/data/system", "/qv/data/backup"};

// The factory FTP account (user name, password) of the root file system,
// which panelapp reads for the FTP factory settings. Written when missing;
// an owner's change stays.
constexpr const char* ftp_account_file = "/usr/local/ftp_account.dat";
constexpr const char* ftp_account_default = "root\nKq7mWz42\n";

bool write_ftp_account() {
    std::error_code ec;
    fs::path path = board_path(ftp_account_file);
    if (fs::exists(path, ec)) return true;
    FILE* fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr) return false;
    bool ok = std::fputs(ftp_account_default, fp) >= 0;
    ok = std::fclose(fp) == 0 && ok;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
    return ok && !ec;
}

// The system-menu files a panel's firmware always holds (the panel reads the
// one of its mounting). Installed when missing; one already there stays.
const char* const menu_files[] = {"horizontal.menu", "vertical.menu"};

// Where the build left the model's menu files: menu/<MODEL> beside this
// program.
fs::path default_menu_dir(const char* model) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "menu" / model;
}

// What installing a firmware file found: installed or already there, not
// built (named on standard error with `hint`), or a failed copy (named).
enum class Install { done, missing, failed };

// Copies the file `name` of `from` into the panel folder `to` unless the
// root has it already: a file the panel may have been given since stays.
Install install_missing(const fs::path& from, const char* name, const std::string& to, const char* what,
                        const char* hint) {
    std::error_code ec;
    const fs::path path = board_path(to + "/" + name);
    if (fs::exists(path, ec)) return Install::done;
    if (!fs::is_regular_file(from / name, ec)) {
        std::fprintf(stderr, "mkroot: %s %s not found (%s)\n", what, (from / name).c_str(), hint);
        return Install::missing;
    }
    if (!fs::copy_file(from / name, path, ec)) {
        std::fprintf(stderr, "mkroot: cannot install %s: %s\n", path.c_str(), ec.message().c_str());
        return Install::failed;
    }
    return Install::done;
}

bool install_menu_files(const fs::path& from) {
    for (const char* name : menu_files)
        if (install_missing(from, name, "/qv/menu", "system-menu file", "build the target panel_menus, or give --menu DIR") !=
            Install::done)
            return false;
    return true;
}

// The built-in ZB and ZB7 drivers the firmware ships in /qv/plc_driver (the
// PLC menu's monitors and the SD menu's PLC transfers load them when first
// needed): this build's plug-ins for the model's driver interface. One
// this build lacks is named and left out, as the panel then only loses what
// needs it.
const char* const builtin_drivers[] = {"plcdrv_zb.so.1.0.0", "plcdrv_zb7.so.1.0.0"};

bool install_builtin_drivers(const char* model_name) {
    const sample::Model* model = sample::find_model(model_name);
    const fs::path from = fs::path(PANEL_DRIVER_DIR) / (model != nullptr && model->old_interface ? "old" : "new");
    for (const char* name : builtin_drivers)
        if (install_missing(from, name, "/qv/plc_driver", "built-in driver",
                            "build the target panel_drivers; the root goes without it") == Install::failed)
            return false;
    return true;
}

bool is_data_file_name(const std::string& name) {
    static const std::regex pattern("[0-9A-F]{2}-[0-9A-F]{2}-00[0-9A-F]{6}");
    return std::regex_match(name, pattern);
}

constexpr const char* usage_text =
    "usage: mkroot --model QV310|QV320|QV350 --root DIR [--sample DIR] [--menu DIR] [--reset]\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

bool empty_data_dirs() {
    for (const char* d : data_dirs) {
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(board_path(d), ec)) {
            if (!e.is_regular_file(ec) || e.is_symlink(ec)) continue;
            fs::remove(e.path(), ec);
            if (ec) return false;
        }
    }
    return true;
}

// Copies the sample's data files that the root does not have. Only plain
// files with data-file names are taken, so nothing outside the data
// folders can be reached through the sample.
int copy_sample(const fs::path& sample) {
    std::error_code ec;
    if (!fs::is_directory(sample, ec)) {
        std::fprintf(stderr, "mkroot: sample folder %s not found\n", sample.c_str());
        return -1;
    }
    int copied = 0;
    for (const char* kind : {"user", "system"}) {
        fs::path from = sample / kind;
        if (!fs::is_directory(from, ec)) continue;
        for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
            std::string name = e.path().filename().string();
            if (!is_data_file_name(name) || e.is_symlink(ec) || !e.is_regular_file(ec)) continue;
            fs::path to = board_path(std::string("/qv/data/") + kind + "/" + name);
            if (fs::exists(to, ec)) continue;
            if (!fs::copy_file(e.path(), to, ec)) {
                std::fprintf(stderr, "mkroot: cannot copy %s: %s\n", e.path().c_str(), ec.message().c_str());
                return -1;
            }
            ++copied;
        }
    }
    return copied;
}

}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string model_name, root, sample, menu_dir;
    bool reset = false;
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--model", &model_name, &missing) ||
            take_option(argc, argv, &i, "--root", &root, &missing) ||
            take_option(argc, argv, &i, "--sample", &sample, &missing) ||
            take_option(argc, argv, &i, "--menu", &menu_dir, &missing)) {
            if (missing) return usage();
            continue;
        }
        if (std::string_view(argv[i]) == "--reset") {
            reset = true;
            ++i;
            continue;
        }
        return usage();
    }
    if (model_name.empty() || root.empty()) return usage();
    const BOARD_MODEL* model = choose_model("mkroot", model_name, root);
    if (model == nullptr) return 2;

    std::error_code ec;
    const fs::path menu_from = menu_dir.empty() ? default_menu_dir(model->name) : fs::absolute(menu_dir, ec);
    fs::create_directories(root, ec);
    root = fs::absolute(root, ec).lexically_normal().string();
    if (root.find_first_not_of('/') == std::string::npos) {
        // "/" would make this machine's own /dev and /qv the stand-ins.
        std::fprintf(stderr, "mkroot: %s is this machine's own root, never a panel's: give a folder of its own\n",
                     root.c_str());
        return 2;
    }
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "mkroot: cannot create %s\n", root.c_str());
        return 1;
    }
    set_board_root(root);

    // The backup memory and data files of one model mean nothing to
    // another: a root changes its model only when it starts over.
    std::string recorded = read_root_model(root);
    if (!recorded.empty() && recorded != model->name && !reset) {
        std::fprintf(stderr,
                     "mkroot: %s is a %s root; give --model %s, or add --reset to make it a new %s panel "
                     "(its backup memory and data files are thrown away)\n",
                     root.c_str(), recorded.c_str(), recorded.c_str(), model->name);
        return 1;
    }

    // Devices first: a reset also undoes the partitions' mounts, so that the
    // folders below are made and emptied where the panel will find them.
    bool devices_ok = board_create_devices(*model, reset);
    for (const BOARD_STATE_NOTE& note : board_take_state_notes())
        std::fprintf(stderr, "mkroot: %s %s\n", board_path(note.panel_path).c_str(), note.what.c_str());
    if (!devices_ok) {
        std::fprintf(stderr, "mkroot: cannot prepare the device stand-ins in %s (see above)\n", root.c_str());
        return 1;
    }
    for (const char* d : panel_dirs) {
        if (!make_board_dirs(d)) {
            std::fprintf(stderr, "mkroot: cannot create %s\n", board_path(d).c_str());
            return 1;
        }
    }
    if (!write_ftp_account()) {
        std::fprintf(stderr, "mkroot: cannot write %s\n", board_path(ftp_account_file).c_str());
        return 1;
    }
    if (!install_menu_files(menu_from)) return 1;
    if (!install_builtin_drivers(model->name)) return 1;
    if (reset && !empty_data_dirs()) {
        std::fprintf(stderr, "mkroot: cannot empty the data folders\n");
        return 1;
    }
    if (!write_root_model(root, *model)) {
        std::fprintf(stderr, "mkroot: cannot write %s/%s\n", root.c_str(), std::string(ROOT_MODEL_FILE).c_str());
        return 1;
    }
    int copied = 0;
    if (!sample.empty() && (copied = copy_sample(sample)) < 0) return 1;
    std::printf("mkroot: %s root %s ready%s", model->name, root.c_str(), reset ? " (reset)" : "");
    if (!sample.empty()) std::printf(", %d sample file%s copied", copied, copied == 1 ? "" : "s");
    std::printf("\n");
    return 0;
}

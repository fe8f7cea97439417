// Upload targets and their backups: the names an upload writes in the PLC
// folder, the check for an existing program or register file of that name,
// and the backups an overwrite makes ("BAK__%03x" names), deleted after a
// successful upload and moved back after a failed or cancelled one.
#include "sdcard/sd_plc_backup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/utils.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_register.h"
#include "sdcard/sd_screen_copy.h"

namespace {

constexpr size_t TARGET_NAME_BYTES = 257;
// Backups of one kind are numbered 0 to this.
constexpr WORD BAK_NUM_MAX = 4095;
constexpr int COMMENT_TYPES = 3;

struct PLC_WRITE_TARGET {
    char target[TARGET_NAME_BYTES];
    char zb_target[TARGET_NAME_BYTES];
    char kpx_target[COMMENT_TYPES][TARGET_NAME_BYTES];
    char target_rename[TARGET_NAME_BYTES];
    char register_target_rename[TARGET_NAME_BYTES];
};

PLC_WRITE_TARGET plc_write_target{};
char rename_zb[TARGET_NAME_BYTES] = "";
char rename_kpx[2][TARGET_NAME_BYTES] = {"", ""};
char rename_register[TARGET_NAME_BYTES] = "";
// The project-folder form was chosen when the targets were set.
bool target_is_project = false;

bool is_project_plc() {
    const uint8_t type = GetPLCType();
    return type == 0xB0 || type == 0xB1;
}

// A name the operator entered stays one entry of the PLC folder.
bool is_plain_name(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0 && std::strlen(name) < TARGET_NAME_BYTES - 8;
}

void copy_name(char* out, const std::string& s) { std::snprintf(out, TARGET_NAME_BYTES, "%s", s.c_str()); }

// Keeps the first failure's SD error across later steps that also fail.
struct FirstError {
    STATUS st = OK;
    uint16_t code = 0;
    void fail() {
        if (st == OK) code = get_sd_error_code();
        st = NG;
    }
    STATUS result() const {
        if (st != OK) set_sd_error_code(code);
        return st;
    }
};

}  // namespace

STATUS init_sd_plc_write() {
    plc_write_target = PLC_WRITE_TARGET{};
    rename_zb[0] = '\0';
    rename_kpx[0][0] = rename_kpx[1][0] = '\0';
    target_is_project = false;
    STATUS st = init_sd_plc_write_kpx();
    if (init_sd_plc_write_zb() != OK) st = NG;
    return st;
}

STATUS init_sd_register_write() {
    // The name entry has already found the file to replace (before the
    // upload's set-up runs): that name stays.
    rename_register[0] = '\0';
    return OK;
}

STATUS set_plc_write_target(const char* name) {
    if (!is_plain_name(name)) return NG;
    copy_name(plc_write_target.target, name);
    for (auto& k : plc_write_target.kpx_target) k[0] = '\0';
    target_is_project = is_project_plc();
    if (target_is_project) {
        copy_name(plc_write_target.zb_target, name);
        copy_name(plc_write_target.kpx_target[KPX_TYPE_PROJECT], name);
    } else {
        copy_name(plc_write_target.zb_target, std::string(name) + get_prog_ext());
        for (uint8_t t : {KPX_TYPE_KPX, KPX_TYPE_CMT}) {
            copy_name(plc_write_target.kpx_target[t], std::string(name) + get_pro_comment_ext_dot(t));
        }
    }
    return OK;
}

const char* get_plc_write_target_zb() { return plc_write_target.zb_target; }

const char* get_plc_write_target_kpx(int type) {
    if (type < 0 || type >= COMMENT_TYPES) return "";
    return plc_write_target.kpx_target[type];
}

const char* get_plc_register_rename_target() { return plc_write_target.register_target_rename; }

BOOL is_same_plc_files(const char* name) {
    if (!is_plain_name(name)) return FALSE;
    const std::string path =
        is_project_plc() ? std::string(name) + "/" + get_zb0h_auto_filename() : std::string(name) + get_prog_ext();
    if (is_exist_sd_file(path.c_str()) != TRUE) return FALSE;
    copy_name(plc_write_target.target_rename, name);
    return TRUE;
}

BOOL is_same_register_files(const char* name) {
    plc_write_target.register_target_rename[0] = '\0';
    if (!is_plain_name(name)) return FALSE;
    std::vector<std::string> names;
    const uint16_t keep = get_sd_error_code();
    if (list_sd_folder(get_sd_cwd().c_str(), &names) != OK) {
        // Only a question: an unreadable folder has no such file.
        set_sd_error_code(keep);
        return FALSE;
    }
    const std::string wanted = std::string(name) + get_reg_ext();
    for (const std::string& e : names) {
        if (e.find(".zb") != std::string::npos || e.find(".kpx") != std::string::npos ||
            e.find(".cmt") != std::string::npos) {
            continue;
        }
        if (e != wanted || pc_isdir(sd_full_path(e.c_str()).c_str()) == TRUE) continue;
        copy_name(plc_write_target.register_target_rename, e);
        return TRUE;
    }
    return FALSE;
}

// ---- backups of a program ----

STATUS rename_plc_files() {
    rename_zb[0] = '\0';
    rename_kpx[0][0] = rename_kpx[1][0] = '\0';
    const char* target = plc_write_target.target;
    if (!is_plain_name(target)) return NG;
    if (target_is_project) {
        return sd_rename(target, "BAK__%03x_0H", BAK_NUM_MAX, rename_zb, sizeof rename_zb);
    }
    const std::string prog = std::string(target) + get_prog_ext();
    if (sd_rename(prog.c_str(), "BAK__%03x.zb", BAK_NUM_MAX, rename_zb, sizeof rename_zb) != OK) {
        rename_zb[0] = '\0';
        return NG;
    }
    for (uint8_t t : {KPX_TYPE_KPX, KPX_TYPE_CMT}) {
        const std::string comment = get_replace_extension(prog.c_str(), get_pro_comment_ext(t));
        if (is_exist_sd_file(comment.c_str()) != TRUE) continue;
        const char* pattern = t == KPX_TYPE_KPX ? "BAK__%03x.kpx" : "BAK__%03x.cmt";
        if (sd_rename(comment.c_str(), pattern, BAK_NUM_MAX, rename_kpx[t], sizeof rename_kpx[t]) != OK) {
            rename_kpx[t][0] = '\0';
            // The upload will not start: what was already moved aside goes
            // back, so no program is left without its file.
            const uint16_t code = get_sd_error_code();
            restore_rename_files();
            set_sd_error_code(code);
            return NG;
        }
    }
    return OK;
}

int remove_rename_files() {
    if (target_is_project) {
        if (rename_zb[0] == '\0') return OK;
        if (rmdir_sd(rename_zb) != OK) return NG;
        rename_zb[0] = '\0';
        return OK;
    }
    if (rename_zb[0] != '\0') {
        if (delete_file(rename_zb) != OK) {
            set_sd_error_code(SD_ERR_WRITE);
            return NG;
        }
        rename_zb[0] = '\0';
    }
    for (auto& k : rename_kpx) {
        if (k[0] == '\0') continue;
        if (delete_file(k) != OK) {
            set_sd_error_code(SD_ERR_WRITE);
            return NG;
        }
        k[0] = '\0';
    }
    return OK;
}

STATUS restore_rename_files() {
    if (rename_zb[0] != '\0') {
        const char* to = target_is_project ? plc_write_target.target : plc_write_target.zb_target;
        if (sd_mv(rename_zb, to) != OK) return NG;
        rename_zb[0] = '\0';
    }
    if (target_is_project) return OK;
    for (uint8_t t : {KPX_TYPE_KPX, KPX_TYPE_CMT}) {
        if (rename_kpx[t][0] == '\0') continue;
        if (sd_mv(rename_kpx[t], plc_write_target.kpx_target[t]) != OK) return NG;
        rename_kpx[t][0] = '\0';
    }
    return OK;
}

STATUS cancel_sd_plc_write() {
    FirstError err;
    // A file still being written never reaches its target name.
    if (is_plc_file_opened() == TRUE && discard_plc_file_write() != OK) err.fail();
    const char* target = plc_write_target.target;
    if (target[0] != '\0') {
        const char* written = target_is_project ? target : plc_write_target.zb_target;
        if (is_exist_sd_file(written) == TRUE &&
            remove_plc_files(target, target_is_project ? PLC_LIST_KIND_PROJECT : PLC_LIST_KIND_PROGRAM) != OK) {
            err.fail();
        }
        if (!target_is_project) {
            // Comments written without their program file (a program file
            // removed by a failed rewrite) go as well.
            for (uint8_t t : {KPX_TYPE_KPX, KPX_TYPE_CMT}) {
                const char* k = plc_write_target.kpx_target[t];
                if (k[0] != '\0' && is_exist_sd_file(k) == TRUE && delete_file(k) != OK) {
                    set_sd_error_code(SD_ERR_WRITE);
                    err.fail();
                }
            }
        }
    }
    // The backups go back even when a delete above failed: an upload never
    // leaves the operator's old program under a backup name.
    if (get_is_over_write() == TRUE && restore_rename_files() != OK) err.fail();
    return err.result();
}

// ---- backups of a register file ----

STATUS rename_register_files() {
    rename_register[0] = '\0';
    const char* from = plc_write_target.register_target_rename;
    if (from[0] == '\0') return NG;
    if (sd_rename(from, "BAK__%03x.rg", BAK_NUM_MAX, rename_register, sizeof rename_register) != OK) {
        rename_register[0] = '\0';
        return NG;
    }
    return OK;
}

int remove_rename_register_files() {
    if (rename_register[0] == '\0') return OK;
    if (delete_file(rename_register) != OK) {
        set_sd_error_code(SD_ERR_WRITE);
        return NG;
    }
    rename_register[0] = '\0';
    return OK;
}

STATUS restore_rename_register_files() {
    if (rename_register[0] == '\0') return OK;
    if (sd_mv(rename_register, plc_write_target.register_target_rename) != OK) return NG;
    rename_register[0] = '\0';
    return OK;
}

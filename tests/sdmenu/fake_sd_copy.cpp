/*
 * Replaces the SD copy, list, operate and automatic-download functions, so the screen code under
 * test runs without a card or a PLC. Results come from the shared fake_sd, which a test fills
 * before it drives a screen, and many of the functions also append a fixed string to
 * fake_sd.calls, so a test can check that a step ran and in which order. The two answer queues are
 * used up one entry per call, while the plain fields keep answering the same until a test changes
 * them. Since fake_sd outlives a test, fixtures reset it in SetUp.
 */
#include "sdmenu/fake_sd_copy.h"

#include <cstring>

#include "kernel/device_links.h"
#include "kernel/screen_links.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_screen_copy.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_file_write.h"

FakeSdCopy fake_sd;

// The cast turns steps = -1 into the all-ones WORD, which the copy screen has to take as a failed
// count.
WORD get_sd_target_datanum() { return WORD(fake_sd.steps); }
void init_sd_copy_cnt() {}
int prepare_copy_sd_file() {
    fake_sd.calls.push_back("prepare");
    return fake_sd.prepare;
}
// Each call uses up one scripted answer. With 3 files and the answers OK, OK, NOT_COPY, OK the
// count goes 3, 2, 1, 1, 0.
int copy_sd_file(int first) {
    fake_sd.calls.push_back(first ? "copy first" : "copy");
    int r = SD_COPY_OK;
    if (!fake_sd.answers.empty()) {
        r = fake_sd.answers.front();
        fake_sd.answers.pop_front();
    }
    // Copies are also started with 0 files, so an OK must not take the count below zero.
    if (r == SD_COPY_OK && get_sd_file_datanum() > 0) dec_sd_file_datanum();
    return r;
}
// Tests compare the recorded words exactly, so they must stay as they are even where they differ
// from the function's name.
void cancel_sd_to_qv() { fake_sd.calls.push_back("end walk"); }
void complete_copy_sd_file_before() {}
void complete_copy_sd_file_directly() {}
void init_sd_drvcopy() {}
BOOL is_plcdrv_written() { return fake_sd.drv_written; }
void get_finally_sd_copy(WORD* message, WORD* sw) {
    *message = fake_sd.message;
    *sw = fake_sd.sw;
}
void complete_copy_sd_file() { fake_sd.calls.push_back("complete"); }
int copy_sd_cancel(const PLC_DEVICE*) {
    fake_sd.calls.push_back("cancel");
    // An unscripted cancel is over at once; a scripted 0 makes the button run again, as in {0, 1}.
    if (fake_sd.cancel_answers.empty()) return 1;
    const int r = fake_sd.cancel_answers.front();
    fake_sd.cancel_answers.pop_front();
    return r;
}
int del_sd_copying() {
    fake_sd.calls.push_back("undo");
    return fake_sd.del_result;
}
// All three removals share remove_result, so only the recorded words tell them apart.
int remove_rename_files() {
    fake_sd.calls.push_back("remove old programs");
    return fake_sd.remove_result;
}
int remove_rename_register_files() {
    fake_sd.calls.push_back("remove old registers");
    return fake_sd.remove_result;
}
const char* get_rename_folder() { return "BAK__001"; }
int remove_folder(const char* folder) {
    fake_sd.calls.push_back(std::string("remove ") + folder);
    return fake_sd.remove_result;
}
WORD get_comment_upload_mes() { return 6; }
BOOL is_auto_download_status() { return fake_sd.auto_download; }
void auto_copy_finalize() { fake_sd.calls.push_back("auto finalize"); }

int load_sd_src_list() {
    fake_sd.calls.push_back("load folders");
    return fake_sd.load_result;
}
int load_sd_plc_list() {
    fake_sd.calls.push_back("load programs");
    return fake_sd.load_result;
}
int load_sd_register_list() {
    fake_sd.calls.push_back("load registers");
    return fake_sd.load_result;
}
BOOL is_sd_plc_list_max() { return fake_sd.list_full; }
BOOL is_sd_register_list_max() { return fake_sd.list_full; }
// The name is recorded unchanged, which lets a test see how its blanks were treated.
int init_sd_file_write(const char* name) {
    fake_sd.calls.push_back(std::string("target ") + name);
    return fake_sd.target_result;
}
// One flag answers for all three kinds, whatever the name, and the question itself is not
// recorded.
BOOL is_same_foldername(const char*) { return fake_sd.exists; }
BOOL is_same_plc_files(const char*) { return fake_sd.exists; }
BOOL is_same_register_files(const char*) { return fake_sd.exists; }
void set_over_write() { fake_sd.calls.push_back("overwrite"); }
void clear_over_write() { fake_sd.calls.push_back("no overwrite"); }
int ok_sd_operate(const PLC_DEVICE*) {
    fake_sd.calls.push_back("operate");
    return fake_sd.operate_result;
}
void cancel_firm_copy() { fake_sd.calls.push_back("without firmware"); }

void init_wakeup_auto_reaf_dev() { fake_sd.calls.push_back("auto fill"); }
void ok_auto_download_reaff() { fake_sd.calls.push_back("auto ok"); }
void cancel_automatic_download() { fake_sd.calls.push_back("auto cancel"); }
void change_autocopy_screen() { fake_sd.calls.push_back("auto drop screens"); }
void set_autocopy_status(AUTOCOPY_STATUS) { fake_sd.calls.push_back("auto status"); }

// The other stand-ins of the replaced placeholder file, as it has them.
STATUS init_sd_sound_file() { return OK; }
// These answer with constants and record nothing, so a test can neither steer them nor see that
// they ran.
STATUS init_sd_sound() { return OK; }
BOOL is_playing_sound() { return FALSE; }
STATUS init_sd_copy() { return OK; }
STATUS init_sd_copy_firm() { return OK; }
STATUS init_sd_plc_autocopy() { return OK; }
int automatic_download() { return -1; }
int automatic_download_at_power_on() { return -1; }
int finish_sd_copy_switch() { return 0; }
// The data entry of the PLC password screens checks a project after its
// 32-character password: these screens are not the sdmenu suite's.
CHK_PROG_STAT plc_check_prog() { return GO_DOWNLOAD; }
BOOL is_not_sdcopy() { return TRUE; }
int write_sound_sd(const BYTE*, uint32_t, BYTE, WORD) { return -1; }
STATUS close_sd_sound() { return OK; }
int copy_select_file() { return 1; }
const char* get_autocopy_zb_name() { return ""; }
uint8_t* get_buffer_plc_file(uint32_t) { return nullptr; }

// Copies and transfers that the SD menu's copy screen drives one step per
// main-loop pass (card to panel, panel to card, PLC programs and registers
// to and from the card or the panel's backup folder), with their
// completion, cancel and undo. The SD-card subsystem owns them; the SD
// menu (sysscreens/sd_menu.cpp) only steps them and shows the progress.
// Main loop only.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Results of one step.
inline constexpr int SD_COPY_OK = 0;
inline constexpr int SD_COPY_NG = 1;
inline constexpr int SD_COPY_NOT_COPY = 2;  // no progress in this call

// The progress maximum of the operation (the remaining step count is set
// with it); SD_TARGET_DATANUM_REFUSED (0xFFFF, sd_operate.h) refuses it.
WORD get_sd_target_datanum();
// Erases the panel's project before a card-to-panel copy, moves an old
// target aside before an overwriting upload; -1 on failure.
int prepare_copy_sd_file();
// One step (first: the first one); SD_COPY_*.
int copy_sd_file(int first);
// Ends the card-to-panel copy's walk of the card's folders.
void cancel_sd_to_qv();
// Completion hooks, the driver-written mark and the result message and
// switch of the copy screen (categories 0, 4, 6: 1 and 1; 1, 5, 7: 3 and 0
// after an overwrite, else 1 and 1; others unchanged).
void complete_copy_sd_file_before();
void complete_copy_sd_file_directly();
void init_sd_drvcopy();
BOOL is_plcdrv_written();
void get_finally_sd_copy(WORD* message, WORD* sw);
// After a card-to-panel copy reloads driver, menu and project data.
void complete_copy_sd_file();
// A cancel during the copy step; the copy screen's message device: 0 go
// on (a message is being shown first), 1 cancelled, 2 failed.
int copy_sd_cancel(const PLC_DEVICE* message_device);
// Undoes a failed or cancelled copy to the card or upload; -1 on failure.
int del_sd_copying();
// Deletes what an overwriting operation moved aside; -1 on failure.
int remove_rename_files();
int remove_rename_register_files();
const char* get_rename_folder();
int remove_folder(const char* folder);
// The comment-upload message after a program upload (system-menu word 57).
WORD get_comment_upload_mes();
// The automatic download's step after a finished copy (is_auto_download_status
// in sdcard/sd_drv.h tells whether one runs).
void auto_copy_finalize();

// The lists of the file-list screen (load_sd_src_list, load_sd_plc_list,
// load_sd_register_list) are declared with the list model in
// sdcard/sd_list.h. 1 when the panel's backup folder already holds 64
// programs or register files.
BOOL is_sd_plc_list_max();
BOOL is_sd_register_list_max();
// The write target of a copy to the card or an upload, from the typed
// name; -1 on failure.
int init_sd_file_write(const char* name);
// 1 when such a folder, program (or project folder) or register file
// exists (the last two note it for moving aside).
BOOL is_same_foldername(const char* name);
BOOL is_same_plc_files(const char* name);
BOOL is_same_register_files(const char* name);
// The mark that an existing target will be replaced.
void set_over_write();
void clear_over_write();
// Starts the confirmed operation (device: the confirmation screen's
// entry): 0 continue, 1 done, 2 failed (error code stored).
int ok_sd_operate(const PLC_DEVICE* device);
// Drops the firmware from a card-to-panel copy (word 57 back to 0).
void cancel_firm_copy();
// is_firmware_update and the checks of the connected PLC before a program
// download (check_conected_plc, is_eq_change_conected_plc, plc_check_prog)
// are declared with the SD menu's operations in sdcard/sd_operate.h.

// The automatic download's confirmation screen filled, its OK key and its
// cancel (which restarts the application or goes on with a requested
// screen copy).
void init_wakeup_auto_reaf_dev();
void ok_auto_download_reaff();
void cancel_automatic_download();

// SD-menu operations: what the SD menu's screens (sysscreens/sd_menu.cpp)
// call for the eleven operations of system-menu word 59. Taking a row of
// the file list, the next screen, the checks of the connected PLC before a
// program or register transfer, the progress maximum and one step of the
// chosen copy or transfer per call of the copy loop, the delete sequence,
// cancel and undo, and the reload after a card-to-panel copy. The copies
// and transfers themselves belong to their modules (sd_screen_copy.h,
// sd_plc_download.h, sd_plc_upload.h, sd_plc_register.h); the interface
// the copy screen steps is sdcard/sd_copy.h.
//
// State the screens share lives in system-menu words: 57 the operation
// step (SD_CHOICE_*), 58 a row was taken, 80-87 the chosen name (16
// characters), 92 the copy screen's work message.
//
// Main loop only. A PLC request made here holds the main loop until its
// reply arrives or times out (sd_plc_com.h); nothing else waits on it.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Answers of copy_select_file.
inline constexpr int TOUCH_COPY_OK = 0;
inline constexpr int TOUCH_COPY_NG = 1;
inline constexpr int TOUCH_COPY_CHANGE = 2;

// Answers of plc_check_prog.
typedef enum _CHK_PROG_STAT : int32_t {
    GO_DOWNLOAD = 0,  // the download may start (password or progress screen)
    RETURN_OK = 1,    // word 57 holds a question for the confirmation screen
    RETURN_NG = 2,    // a request failed; its code is in error class 8
} CHK_PROG_STAT;

// Values of system-menu word 57.
inline constexpr WORD SD_CHOICE_NO_FIRM = 0;          // copy without firmware
inline constexpr WORD SD_CHOICE_OVERWRITE = 1;        // an existing target is replaced
inline constexpr WORD SD_CHOICE_WITH_FIRM = 2;        // copy with the folder's firmware
inline constexpr WORD SD_CHOICE_DELETE = 3;           // delete confirmation
inline constexpr WORD SD_CHOICE_DOWNLOAD = 6;         // first OK of a download
inline constexpr WORD SD_CHOICE_TO_PROG = 7;          // switch the PLC from RUN to PROG
inline constexpr WORD SD_CHOICE_TO_RUN = 8;           // switch it back to RUN
inline constexpr WORD SD_CHOICE_NO_GENEMEM = 9;       // the PLC has no general memory
inline constexpr WORD SD_CHOICE_ONLY_PROG = 10;       // the source holds only a program
inline constexpr WORD SD_CHOICE_GENEMEM_FULL = 14;    // the comments do not fit
inline constexpr WORD SD_CHOICE_CHANGE_COMPATI = 15;  // change the PLC to a compatible type
inline constexpr WORD SD_CHOICE_CHANGE_TYPE = 16;     // change the PLC's type

// Screens chosen here.
inline constexpr uint16_t SD_SCREEN_CONFIRM = 0xE008;
inline constexpr uint16_t SD_SCREEN_COPYING = 0xE009;
inline constexpr uint16_t SD_SCREEN_FIRM_OLDER = 0xE011;
inline constexpr uint16_t SD_SCREEN_FIRM_UNSUITED = 0xE012;
inline constexpr uint16_t SD_SCREEN_BACKUP_MENU = 0xE014;
inline constexpr uint16_t SD_SCREEN_FIRM_UPDATE = 0xE017;
inline constexpr uint16_t SD_SCREEN_AUTO_FIRM_UPDATE = 0xE01D;
inline constexpr uint16_t SD_SCREEN_PLC_PASS = 0xE01E;
inline constexpr uint16_t SD_SCREEN_PLC_PASS_4DIGIT = 0xE01F;
inline constexpr uint16_t SD_SCREEN_PLC_PASS_32DIGIT = 0xE02B;
inline constexpr uint16_t SD_SCREEN_RELEASING_PROTECT = 0xE12F;

// The progress maximum that refuses the operation.
inline constexpr WORD SD_TARGET_DATANUM_REFUSED = 0xFFFF;

// The copy screen back at its first step: the pacing of program steps so
// that the first one runs at once, no cancel message requested.
void init_sd_copy_cnt();

// The screen after a folder with firmware was taken: 0xE012 when its
// hardware code does not suit this panel, 0xE011 when its version is below
// the running one, else the confirmation 0xE008.
uint16_t get_next_copy_screennum(WORD ver, WORD hw_ver);
// A card-to-panel copy with the folder's firmware was chosen.
BOOL is_firmware_update();

// The delete sequence, one state per call (type 2 program files, 3 a
// screen-data folder, 9 register files); `dev` is the confirmation
// screen's message word. 0 call again, 1 done, 2 failed.
int del_sd_file(const PLC_DEVICE* dev, WORD type);

// Checks of the connected PLC before a program download; each failure
// stores its class-8 code and answers -1.
STATUS check_conected_plc();
// The PLC can be switched to the program file's type, to a compatible type.
BOOL is_eq_change_conected_plc();
BOOL is_eq_change_conpati();
// General memory and comment areas of the download, the read protection.
CHK_PROG_STAT plc_check_prog();

// The confirmation screen's OK for each PLC category: 0 call again, 1
// done, 2 failed (code in class 8).
int ok_sd_operate_download_plc();
int ok_sd_operate_upload_plc();
int ok_sd_operate_register_download();
int ok_sd_operate_register_upload();

// Set-up of an upload for the typed name: the PLC is asked, the targets
// set and the PLC folder entered; -1 with the class-8 code on failure.
STATUS init_upload_file_write(const char* name);
STATUS init_upload_register_write(const char* name);

// The PLC types that take program uploads and register transfers, and
// those that may have a master memory fitted.
bool is_sd_transfer_plc_type(uint8_t type);
bool is_master_memory_plc_type(uint8_t type);

// Services of other subsystems that the screen change, the start-up run
// modes and the display step call or read. Where the owner's header exists
// it is included; the rest are declared here, grouped by owner.
#pragma once

#include "kernel/types.h"
#include "parts/alarm_ctrl.h"      // set_init_alarm_ctrl_device
#include "parts/hist_mng.h"        // is_full_data_logging_hist
#include "parts/line_ctrl.h"       // set_init_line_ctrl_device
#include "toolcom/tool_com.h"       // is_draw_transferring
#include "parts/linegraph.h"      // stop_draw_linegraph
#include "plccom/read_cycle.h"    // check_hmx_dev_read_mng
#include "plccom/read_denbun.h"   // create_read_denbun, clear_read_denbun, rdden_max, ...
#include "scan/scanning.h"         // load_scantable, clear_screen_scantable, ...

// ---- device access and PLC communication -------------------------------------------
// A link error is shown.
BOOL is_link_error();
// Gives up this panel's occupation of the multi-panel link.
STATUS cancel_occupying();
// Makes a token addressed to this panel.
STATUS create_own_token();
// Clears this panel's bits of the link area.
STATUS clear_link_ctrl();
// Writes and starts the token cycle time.
STATUS send_token_cycle();
// Starts the link's no-communication timer (clears the send state and the
// token state).
STATUS start_non_com_timer_(long msec);
// A 1:N retry round runs; end it with or without restarting the retry
// timer; start a reserved retry timer.
BOOL is_retrying_send();
STATUS stop_retry_plc_com();
STATUS stop_retry_plc_com_no_timer();
STATUS check_reserve_retry_timer();
// Drops the queued one-shot reads.
STATUS clear_refer_devtable();
// An index-register reference error is still flagged.
BOOL is_index_refdev_err_remained(int kind);
// An error happened during the screen change; clears that flag.
BOOL is_error_change_screen();
STATUS clear_error_in_change_screen();
// Clears the send state and releases the port.
STATUS enable_plc_send();
// Queues the writes of the held words to the PLC.
STATUS send_hold_value();
// Device writes queued before run mode 4 that are not answered yet; the
// write queue counts it up, every answer handled in run mode 4 down.
extern int startup_device_cnt;

// ---- basic communication, paging and language (data store) ------------------------
// Writes the screen number to the panel's screen-number word; 0.
int set_hmx_screen_number(uint16_t screen_no);
// The panel's language word of the language device from the read cache.
int8_t get_hmx_lang_number();
// Queues a write of the language number to the language device; 0.
int set_hmx_lang_number(int8_t lang_no);
// Arms the automatic-paging timer of the new screen; 0.
int set_next_auto_paging();
// Start-up values of the basic-communication bit area; 0.
int set_basic_com_bitdev();

// ---- error box (runtime kernel) -------------------------------------------------------
// Ends the PLC communication error (class 0).
STATUS clear_error_code();
// Clears every error class and erases the box.
STATUS clear_error_code_forced();
// Clears the error classes bound to the old screen.
STATUS clear_error_change_screen();

// ---- scan runtime ---------------------------------------------------------------------
extern BOOL switch_touch;            // a switch is held
extern BOOL is_cancel_moment;        // a momentary switch is released because the screen changes
extern BOOL is_first_device_reading; // the first reading of a new screen runs
extern uchar* restore_data_addr;     // a data input being restored, null none
extern int act_mode;                 // input mode (33: switch the keyboard groups)
extern int board_part_num;           // keyboard part of the input
extern int group_num;                // keyboard group
STATUS init_input_data_doc();
STATUS start_input_send_event();

// ---- screen and data compiler ---------------------------------------------------------
BOOL is_change_replace();
STATUS clear_Flag_Attrchange();

// ---- graphs, alarm lists and line graphs --------------------------------------------
STATUS set_init_alarmlist();
STATUS clear_alarmdata();
STATUS clear_linedata();
STATUS init_alarmlist_chgscr();
STATUS init_alarmlist_use();
STATUS init_linegraph_use();
BOOL is_exist_linegraph_part();
STATUS draw_linegraph_first();

// ---- system screens, security and the PLC monitor -------------------------------------
STATUS init_system_menu();
STATUS init_security_timer_use();
STATUS init_security_set_screen_use();
STATUS send_init_security_level();
// The read telegram that last got an error answer on a monitor screen.
extern READ_DENBUN* switch_error_denbun;
// Step of the system menu's file-name keyboard (1 requested, 2 shown, 4 done).
extern uint8_t start_keyboard;

// ---- recipes and PLC files ------------------------------------------------------------
STATUS init_plc_file_screen_use();
BOOL is_plc_file_trans_screen(uint16_t scr);
BOOL is_plc_file_save_screen(uint16_t scr);
extern BOOL is_start_plcfile_watch;          // a manual PLC-file read or write may start
extern BOOL is_entry_change_plcfile_screen;  // the PLC-file screen has been entered

// ---- data logging ---------------------------------------------------------------------
STATUS kill_data_log_message();
STATUS start_data_logging_timers();
extern BOOL make_data_log_pow_file;          // the power-on log file is being made

// ---- SD card ----------------------------------------------------------------------------
STATUS kill_sd_reading_msg();
STATUS send_sd_error_device(int flag);
STATUS send_init_sd_error_device();
STATUS check_sd_free_space();


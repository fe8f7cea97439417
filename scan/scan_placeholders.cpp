// PLACEHOLDERS: stand-ins for scan-runtime services that are not built yet.
// They do nothing visible; each is removed when the real service lands.
#include "kernel/screen_links.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "scan/scanning.h"

BOOL input_data_change_screen = FALSE;
STATUS init_keyboard_doc() { return OK; }
STATUS init_key_screen() { return OK; }

uint8_t always_keyboard_num = 255;
uint16_t inputting = 0;
uint16_t inputted_data_buff_num = 0;
STATUS clear_over_keyboard() { return OK; }
STATUS set_over_err_key(uchar*) { return OK; }
// No data entry is starting.
uint16_t is_board_starting = 0;
uint16_t is_data_starting = 0;
uint16_t next_datapart_num = 0;

// PLACEHOLDERS of the scan runtime the screen change calls: no input runs.
BOOL is_first_device_reading = FALSE;
uchar* restore_data_addr = nullptr;
int act_mode = 0;
int board_part_num = 0;
int group_num = 0;
STATUS init_input_data_doc() { return OK; }
STATUS start_input_send_event() { return OK; }
uint8_t reverse_bit = 0;

// PLACEHOLDERS of the part handlers of the scan-function table: each entry
// they are given is left as it is, and nothing is drawn or written.
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "scan/scan_alarmlist.h"
#include "scan/scan_common.h"
#include "scan/scan_clock.h"
#include "scan/scan_bargraph.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_linegraph.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_flowdisplay.h"
#include "scan/scan_basic_com.h"
#include "scan/scan_custom_parts.h"
#include "scan/scan_lang.h"
#include "scan/scan_sound_play.h"
#include "scan/scan_data_logging.h"
#include "scan/scan_wrdev.h"
#include "scan/scan_backlight.h"
#include "scan/scan_cursor.h"

STATUS input_data_push(uchar*) { return OK; }
STATUS reflect_touch_data(uchar*) { return OK; }
STATUS on_trig_touch(uchar*) { return OK; }
STATUS check_plc_clock_value(uchar*) { return OK; }
STATUS check_bargraph_value(uchar*) { return OK; }
STATUS input_data_com(uchar*) { return OK; }
STATUS check_flowdisplay_device(uchar*) { return OK; }
STATUS check_basic_com_word_value(uchar*) { return OK; }
STATUS check_basic_com_bit_value(uchar*) { return OK; }
STATUS check_lang_value(uchar*) { return OK; }
STATUS check_sound_device(uchar*) { return OK; }
STATUS check_data_log_high_trig(uchar*) { return OK; }
STATUS check_data_log_end_trig(uchar*) { return OK; }
STATUS check_data_log_sd_trig(uchar*) { return OK; }
STATUS check_data_log_ctrl_device(uchar*) { return OK; }
STATUS check_data_log_sd_stop(uchar*) { return OK; }
STATUS reflect_input_key(uchar*) { return OK; }
STATUS reflect_input_esc(uchar*) { return OK; }
STATUS reflect_input_ent(uchar*) { return OK; }
STATUS on_trig_ent(uchar*) { return OK; }
STATUS start_input_core(uchar*) { return OK; }
STATUS change_group_data(uchar*) { return OK; }
STATUS change_group_board(uchar*) { return OK; }
STATUS wrdev_cancel_momentary(uchar*) { return OK; }
STATUS wrdev_check_screen(uchar*) { return OK; }
STATUS wrdev_compare_joken1(uchar*) { return OK; }
STATUS wrdev_compare_joken2(uchar*) { return OK; }
STATUS check_backlight(uchar*) { return OK; }
STATUS draw_flowdisplay_device(uchar*) { return OK; }
STATUS operate_cursor(uchar*) { return OK; }
STATUS check_clock_display(uchar*) { return OK; }
STATUS check_system_time(uchar*) { return OK; }
STATUS draw_clock(uchar*) { return OK; }
STATUS draw_bargraph(uchar*) { return OK; }
STATUS draw_inputting_data(uchar*) { return OK; }
STATUS reflect_inputted_data(uchar*) { return OK; }
STATUS on_trigger(uchar*) { return OK; }
STATUS reflect_group_etc(uchar*) { return OK; }
STATUS init_wakeup_esc(uchar*) { return OK; }
STATUS draw_flowdisplay_chgscreen(uchar*) { return OK; }
STATUS play_sound_data(uchar*) { return OK; }
STATUS set_keyboard_rect(uchar*) { return OK; }
STATUS check_data_log_smp_trig(uchar*) { return OK; }
STATUS check_data_log_smp_end(uchar*) { return OK; }

// PLACEHOLDERS of the keyboard screen binding: no keyboard screen has been
// opened for a data entry.
#include "scan/keyboard_screen.h"
BOOL is_board_scr() { return FALSE; }
uchar* get_addr_dataparts() { return nullptr; }
uint8_t get_bank_index_dataparts() { return 0; }

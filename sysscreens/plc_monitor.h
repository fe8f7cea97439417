// PLC monitor state other subsystems read.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// The monitor screen being moved to; 0xFFFF none.
extern WORD plc_moni_next_scr;
// The PLC monitor has a telegram for the PLC waiting to go through the
// tool link's pass-through.
BOOL is_req_moni_den_send();
// The waiting telegram into buff (room for PLC_SEND_BUFF_SIZE bytes) and
// its length; 0, or -1 when there is none.
int get_through_monitor_denbun(uint8_t* buff, int* len);
// The PLC's answer to the monitor's telegram.
void recv_through_monitor_response(const uint8_t* buff, int len);
// The monitor's telegram got no answer in time.
void timeout_through_monitor();
// The monitor goes on with a further telegram.
BOOL is_req_moni_continue();

// While set (PLC monitor), internal-device writes do not ask the screens to
// refresh.
extern BOOL is_moni_no_update;

// Drawing state of the PLC monitor.
typedef enum _MONI_DRAW_STAT : int32_t {
    STAT_MONI_DRAW_NORMAL = 0,
    STAT_MONI_DENBUN_RESET = 1,  // a redraw was asked
    STAT_MONI_DENBUN_WAIT = 2,   // its read cycle runs
    STAT_MONI_SHOW_SCREEN = 3,   // a read cycle is complete
} MONI_DRAW_STAT;
extern MONI_DRAW_STAT moni_draw_stat;

// The built-in PLC monitor serves the selected PLC and its screen exists.
BOOL is_plc_monitor();
// Changes to the monitor screen 0xE500 and starts the monitor.
int change_plc_monitor_screen();
// On the monitor's screens: a switch's placeholder bit becomes the device
// of its monitor row.
void change_monitor_switch_dev(PLC_DEVICE* dev);

// ---- password and forced-I/O state the SD-PLC message builders read ----

// The monitor's view of the connected PLC's program password: it has one,
// of eight characters, of 32 characters.
extern BOOL is_plc_set_pass;
extern BOOL is_plc_8digit;
extern BOOL is_plc_32digit;

// State of one forced I/O entry (32-bit).
typedef enum _FORCED_STATUS : int32_t {
    FORCED_OFF = 0,
    FORCED_ON = 1,
    FORCED_FREE = 2,
    FORCED_NONE = 3,  // state not known
    FORCED_ADD = 4,   // empty slot
} FORCED_STATUS;

typedef struct _FORCED_DEVICE {
    PLC_DEVICE dev;
    FORCED_STATUS stat;
} PACKED FORCED_DEVICE;
static_assert(sizeof(FORCED_DEVICE) == sizeof(PLC_DEVICE) + 4);

constexpr int FORCED_DEVICE_MAX = 16;
typedef struct _FORCED_BITS {
    uint8_t forced_num;  // entries in use
    FORCED_DEVICE forced_device[FORCED_DEVICE_MAX];
} PACKED FORCED_BITS;
static_assert(sizeof(FORCED_BITS) == 1 + FORCED_DEVICE_MAX * sizeof(FORCED_DEVICE));

// The forced I/O list of the PLC monitor.
extern FORCED_BITS forced_bits;

// ---- password text helpers (also used by the SD-PLC password unlock) ----

// Every space within the first length characters becomes '0'. 0.
int spc_to_zero(int length, char* text);
// When the text starts with fill bytes 0x01, the rest moves to the front
// and the end is filled with spaces, all within length characters. 0.
int right_to_left_01_space(int length, char* text);

// ---- the monitor model: device kinds, address forms, display styles ----
//
// Kinds are what the monitor screens show and keep in their kind words;
// type codes are the PLC_DEVICE type byte toward the driver. Bit addresses
// of X, Y, R and L are kept in display form (word digits as hexadecimal
// digits, then the bit digit: bit 9 of word 902 is 0x9029) and computed in
// linear form (word * 16 + bit). Main loop only.

typedef enum _DATA_TYPE : int32_t {
    DT_DEVICE = 0,
    LD_DEVICE = 1,
    SV_DEVICE = 2,
    EV_DEVICE = 3,
    FL_DEVICE = 4,
    WGR_DEVICE = 5,
    GDT_DEVICE = 6,
    WX_DEVICE = 7,
    WY_DEVICE = 8,
    WR_DEVICE = 9,
    WL_DEVICE = 10,
    T_DEVICE = 11,
    C_DEVICE = 12,
    X_DEVICE = 13,
    Y_DEVICE = 14,
    R_DEVICE = 15,
    L_DEVICE = 16,
    ADD_DEVICE = 17,  // an empty list row, offered for adding
} DATA_TYPE;

typedef enum _STYLE_FORMAT : int32_t {
    US1_STYLE = 0,
    S1_STYLE = 1,
    US2_STYLE = 2,
    S2_STYLE = 3,
    H1_STYLE = 4,
    H2_STYLE = 5,
    BIN_STYLE = 6,
    ASC_STYLE = 7,
    BC1_STYLE = 8,
    BC2_STYLE = 9,
    NO_STYLE = 10,   // a bit-device row
    ADD_STYLE = 11,  // an unused entry-monitor row
} STYLE_FORMAT;

// Type codes of the monitor's own status devices.
constexpr uint8_t MONI_TYPE_STATUS_WORD = 44;  // the PLC's status word
constexpr uint8_t MONI_TYPE_SYSREG = 45;       // a system register
// The bit R telling that the PLC executes forced I/O (R9029).
constexpr uint32_t MONI_FORCED_FLAG_ADDR = 14441;

// The monitor's 4-byte system-menu words (0xAF area); 2-byte ones go
// through sysmenu_word / set_sysmenu_word (sysscreens/sysmenu.h).
DWORD get_moni_dword(DWORD addr);
void set_moni_dword(DWORD addr, DWORD v);

// Kind to type code; any other kind gives 38 (DT).
uint8_t change_plc_mon_datatype(int kind);
// Type code to kind; any other code gives 0 (DT).
int change_plc_mon_datatype_for_machine(uint8_t code);
// A type code with a size field (bit 5 or 6) is a word device.
constexpr bool is_moni_word_code(uint8_t code) { return (code & 0x60) != 0; }
// X, Y, R and L: kinds whose addresses are in display form.
constexpr bool is_moni_bit_hex_kind(int kind) { return kind >= X_DEVICE && kind <= L_DEVICE; }
// Highest and lowest address the address keys accept for a kind (display
// form for X, Y, R, L; 0 for any kind above 16); the data type code (129).
int get_devaddr_max_min(int kind, DWORD* max, DWORD* min);
// Display form to linear form and back.
DWORD conv_bit_addr_dec(DWORD v);
DWORD get_bit_addr_hex(DWORD linear);
// The address is usable with the kind of the device-setting screen
// (word 232): an X, Y, R or L address needs decimal word digits.
BOOL is_valid_bit_addr(DWORD addr);

// Value size in bytes, data type code of the value formatting and display
// digits of a style.
int get_devsize_from_styleval(int style);
int get_devtype_from_styleval(int style);
int get_devdigit_from_styleval(int style);
// The system-register screen's style (0 binary, 1 decimal, 2 hexadecimal)
// as a common style.
int change_style_sysreg2common(int style);

// Shared-memory address of a unit's slot, bank and word address.
constexpr DWORD create_share_memory_addr(DWORD slot, DWORD bank, DWORD addr) {
    return slot << 20 | bank << 12 | addr;
}
// Word 298 from words 198-200.
void create_share_memory_index_dev();

// The step between two easy-monitor rows of a kind and style: 1 or 2 for
// word kinds by the value size, 8 for T and C and 8 bits for X, Y, R, L;
// 0 for a style in neither size class.
int get_easy_moni_step(int kind, int style);
// Moves an address by delta (bits in linear form for X, Y, R, L, whose
// address is in display form in and out), wrapping past the kind's maximum
// or below 0.
DWORD move_moni_devaddr(DWORD addr, int kind, long delta);
// Rows 0 to MONI_ROWS-1 of the easy monitor from row 0's address.
void update_all_devaddr_easy_moni(DWORD addr, int kind, int style);

// Rows shown at a time on the easy, entry and forced monitors.
constexpr int MONI_ROWS = PANEL_MODEL == MODEL_QV310 ? 1 : 3;
// The entry monitor's first shown position after paging down or up;
// the same position when the page cannot move.
int get_entry_list_index_down(int index, int entry_num);
int get_entry_list_index_up(int index);
// The forced monitor's first shown position after scrolling.
int get_forced_list_index_down(int index, int forced_num);
int get_forced_list_index_up(int index);

// ---- monitor records ----

typedef struct _MONITOR_DEVICE {
    PLC_DEVICE m_dev;
    STYLE_FORMAT style_format;
} PACKED MONITOR_DEVICE;
static_assert(sizeof(MONITOR_DEVICE) == sizeof(PLC_DEVICE) + 4);

constexpr int ENTRY_DEVICE_MAX = 32;
typedef struct _ENTRY_MONITOR {
    uint8_t entry_num;  // entries in use
    MONITOR_DEVICE entry_device[ENTRY_DEVICE_MAX];
} PACKED ENTRY_MONITOR;
static_assert(sizeof(ENTRY_MONITOR) == 1 + ENTRY_DEVICE_MAX * sizeof(MONITOR_DEVICE));

extern ENTRY_MONITOR entry_monitor;
extern uint8_t entry_list_index;
extern uint8_t forced_list_index;
extern WORD plc_moni_back_scr;
extern BOOL is_plc_opend;

// Words of the monitor screens' index table.
typedef struct _MONI_INDEX_ENTRY {
    uint8_t no;
    WORD word;   // word of the 0xAF area holding the address
    uint8_t bytes;
} MONI_INDEX_ENTRY;
constexpr int PLC_MONITOR_INDEX_NUM = 18;
extern const MONI_INDEX_ENTRY plc_monitor_index[PLC_MONITOR_INDEX_NUM];

// A device of the selected PLC (driver slot and station; QV350 slot 0 and
// station 238).
PLC_DEVICE make_moni_device(uint8_t type_code, DWORD addr);
// Any entry of the forced list in use is forced on, off or free.
BOOL get_forced_status_qv();
// Every entry of the forced list in use becomes not known.
void clear_forced_status();
// The same, and the shown forced rows' status words too.
void set_forced_status_free();

// Start-up: monitor drawing and error state cleared.
STATUS init_plc_monitor_init_app();

// ---- the monitor setting file ----

// Fills the monitor's words and lists from the stored setting, or from
// the defaults when there is none.
void init_plc_monitor_device();
// Stores the monitor's setting when it differs from the stored one.
// 0 saved or unchanged, -1 failed.
int setsave_plc_monitor_setting();
// Empties the forced list, and shows the forced rows.
void init_moni_dev_forcebit_list_firsttime();
void init_moni_dev_forcebit_dev_firsttime();

// ---- the monitor screens ----

// The device being edited: the row's address word while the device-setting
// screen is open.
extern PLC_DEVICE set_device_dev;
// The screen the device-setting screen was opened from, by the word of
// set_device_dev: 0xE508 easy, 0xE50A entry, 0xE50B forced, else 0xE500.
WORD get_before_dev_mon_screen();
// A PLC communication error (class 0) or a retry is pending.
BOOL is_moni_plc_error_pending();
// The row (0-7) whose device is being set.
extern uint8_t setting_dev_list_index;
// The index devices (address words of the 0xAF area from first_word,
// stride apart) of the shown rows are read again.
void mark_moni_rows_changed(DWORD first_word, int stride);
// The easy monitor's rows from row 0's address, and a new read cycle.
void set_all_devaddr_easy_moni(DWORD addr, int kind, int style);
// Open the value keyboard (0xE506) or the bit keys (0xE507) for a PLC
// device: its current value into the keyboard's words, set_device_dev the
// device, back to the current screen afterwards. -1 (nothing done) while
// a PLC communication error or a class-11 error is pending, else 0.
int change_plc_monitor_keyboard(const PLC_DEVICE* dev, int style);
int change_plc_monitor_bitkey(const PLC_DEVICE* dev);
// The keyboard for an easy or entry row (0-7), or for the system register
// with a common style (binary opens the bit keys).
int change_moni_key_from_easy(int row);
int change_moni_key_from_entry(int row);
int change_moni_key_from_sysreg(int style);
// The value entered on the value keyboard (4 bytes, little-endian) goes
// to set_device_dev with the byte count and data type of the display
// style in word 300; the screen the keyboard was opened from comes back.
void write_moni_keyboard_value(const uchar* v);
// An address typed on the device-setting screen lies within the range of
// the kind in word 232 and, for X, Y, R and L, has decimal word digits.
bool is_moni_devaddr_ok(DWORD addr);
// Entering the monitor menu: the data and the command slot start afresh,
// no screen to return to.
void init_plc_monitor();
// Start-up hook of the monitor's data; it has nothing to do.
void init_plc_monitor_data();

// ---- the monitor's command slot ----

// An answer handler: result 0 good, the PLC's error code, 128 block check
// wrong, 255 no answer in time; the checked answer and its length.
typedef void (*MONI_RECV_FUNC)(uint8_t result, const uint8_t* answer, uint16_t len);
// Room of the password text of commands 5, 6 and 8.
constexpr size_t MONI_PASSWORD_STRING_BYTES = 65;

// The monitor side of the SD-PLC transfer reset (the menu's wake-up).
void init_plc_monitor_com_mng_use();
// Both slot flags cleared (on entering the monitor).
void init_plc_monitor_com_mng();
// Puts a command and its answer handler into the slot; for commands 5, 6
// and 8 data is the password text (65 bytes), for 15 the program area (one
// byte). A command queued while another waits replaces it.
void set_through_monitor_send(int command, const char* data, MONI_RECV_FUNC handler);
// The command waiting in the slot, 0 none.
int get_moni_denbun_command();
// An answer handler queues its follow-up to go at once.
void set_moni_continue();
// Raises error `code` in class 8 and shows it.
void raise_moni_error(uint16_t code);
// A command's failure as a class-8 error: 255 gives 0x00FF, 0 and 0x43
// nothing, any other the PLC's code.
void check_moni_com_error_show(uint8_t result);
// Raises class 8 with the code and shows it.
void raise_moni_error(uint16_t code);
// Clears the password text the slot keeps for commands 5, 6 and 8 (also
// done when their answer or time-out comes).
void wipe_moni_password_string();
// The slot still holds a password text.
BOOL is_moni_password_string_kept();

// The selected PLC's status word from the device cache; its RUN bit (0),
// its remote-mode-change bit (7); the PLC's forcing flag (R9029).
WORD set_rt_word();
BOOL get_run_status();
BOOL is_enable_rt_remote();
BOOL get_forced_status();
// The command a RUN (run TRUE) or PROG key sends for a status word: 10, 9,
// 0 when the PLC is already in that mode, -1 when the PLC does not let the
// panel change its mode (error 0x1027).
int get_mode_command(WORD status_word, BOOL run);
// Commands 10 (RUN), 9 (PROG) and 14 (clear the PLC's error).
void send_set_run();
void send_set_prog();
void send_clear_error();

// ---- the forced I/O monitor ----

// The screen the forced-monitor key opens: 0xE511 (release the PLC's
// forcing?) when only the PLC forces, 0xE512 (forget the panel's
// statuses?) when only the panel's list does, else 0xE50B.
WORD get_forced_open_screen(BOOL plc_forcing, BOOL panel_forcing);
// Command 11; on success the statuses are forgotten and 0xE50B opens.
void send_forced_release_ref();
// In PROG mode only Y, R and L devices may be forced: every entry of the
// list in use is one of them.
BOOL is_forced_list_prog_ok();

// ---- the entry monitor ----

// The shown rows from the entries at entry_list_index: address, kind (17
// for an unused entry) and style words.
void show_entry_moni_rows();
// The next list-scroll press is ignored once after a full redraw.
extern BOOL is_after_redraw;

// ---- the PLC password check ----

// Commands 1 and 2 (or the 4-digit check: 1, 15, 17), then the password
// input screen of a locked PLC or plc_moni_next_scr.
void send_check_status_password();
// Shows plc_moni_next_scr; on the way to a new password the password menu
// comes next.
void get_plc_moni_pass_screen();
// Characters of the longest password form.
constexpr size_t PLC_PASS_CHARS_MAX = 32;
// The password text the PLC is sent, from the entered characters (at least
// PLC_PASS_CHARS_MAX bytes), by the current input screen: 4 digits with
// spaces as zeros (0xE50C); 8 characters (0xE50D) or 32 characters (0xE513)
// moved left and written as upper-case hexadecimal digits, two per
// character, the 32 characters enciphered first with key (16 bytes) when
// one is given. text has MONI_PASSWORD_STRING_BYTES. 0, or -1 when the
// cipher failed (text is then left empty).
int create_pass_string(const char* entered, const uint8_t* key, char* text);
// Opens the PLC's password with the entered text: command 2 (are open
// attempts left?), then command 5, on 0xE513 after the PLC's key (command
// 18). A failed open clears the input with the error beep; a good one
// sounds the touch beep and goes on to plc_moni_next_scr.
void send_check_limit(const char* entered);
// Sets a new password from the entered text: on 0xE513 the PLC's key first
// (command 19, send_set_password_1st), then command 8 (send_set_password);
// a good answer sounds the touch beep, records the form of the input
// screen, closes the password (command 6) and shows plc_moni_next_scr.
void send_set_password_1st(const char* entered);
void send_set_password(const char* entered);
// The password input screens' entry (0xE50C, 0xE50D, 0xE513): opens with
// the entered text, or sets it on the way to a new password
// (plc_moni_next_scr 0xE505). Nothing on any other screen.
void enter_plc_monitor_password(const char* entered);
// Escape on those screens: back to plc_moni_back_scr.
void escape_plc_moni_pass_input();
// Forgets every copy of a PLC password the monitor holds: the entered
// texts, the PLC's key, the slot's password text and the system-menu
// password words (301-304). Called when a sequence ends and when the
// monitor is left.
void wipe_plc_monitor_secrets();
// Any of those still holds a byte of a password or key.
BOOL is_plc_monitor_secret_kept();

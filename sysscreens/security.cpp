// Operator security: the check of guarded parts, the current level and its
// output, the two timers, and the login and change-password screens.
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/write_device.h"
#include "store/basic_com.h"
#include "store/data_address.h"
#include "store/machine_config.h"

// Ties the operator's level in machine_info to the screens, timers and PLC output that depend on
// it. A login runs from wakeup_login_screen through enter_login_screen, which looks the typed
// password up, to set_send_security_level, which stores the level and starts or stops the logout
// timer. The password changes take their input from system-menu words, check it in a fixed order
// and end in a rewrite of the password file. init_security_set_screen_use finishes the leaving of
// these screens: it blanks their fields and drops the two is_display flags. Timer expiry is
// noticed only in check_security_timer, so that has to be called repeatedly.
BOOL is_display_login = FALSE;
BOOL is_display_change_password = FALSE;
// Where close_security_set_screen returns to. Each is stored only after the screen change was
// accepted, so a refused change leaves the earlier value alone.
uint16_t prev_screen_login = 0;
uint16_t prev_screen_change_password = 0;

namespace {

// Timer ids shared by the start, kill and check functions; a negative id means not running.
TIMER_ID security_logout = -1;
TIMER_ID security_cancel = -1;

// A login or change-password screen was shown since its fields were last
// cleared.
bool login_fields_shown = false;
bool change_fields_shown = false;

uint8_t pass_size_login = PASSWORD_LEN;
// How many characters at the right end of each field count. The values are stored as given;
// get_inputted_password limits them to the field length.
uint8_t pass_size_current = PASSWORD_LEN;
uint8_t pass_size_new = PASSWORD_LEN;
uint8_t pass_size_confirm = PASSWORD_LEN;

constexpr int ERR_CLASS_SECURITY = 10;
constexpr errcd_t ERR_SECURITY_REWRITE = 0xF000;
constexpr unsigned long MSG_TIME_LOGIN = 1500;
constexpr unsigned long MSG_TIME = 1800;
constexpr int FORMAT_WORD = 1;
constexpr int FORMAT_TEXT = 5;
constexpr int SYSMENU_WORDS = 0xAF;
constexpr int SYSMENU_BITS = 0x8E;

const SECURITY_CONFIG& config() { return machine_config.security_config; }

// Resets the caller's id as well, so a second kill of the same timer does nothing.
void kill(TIMER_ID* id) {
    if (*id >= 0) kill_timer(*id);
    *id = -1;
}

void start(TIMER_ID* id, uint8_t units) {
    // The old timer goes first: a start while one is running begins the full delay again and does
    // not lose the old id.
    kill(id);
    *id = start_expire_timer(TIMER_ONESHOT, TIMER_COUNT(units) * SECURITY_TIME_UNIT_MS);
    // A failed start reads the same as a timer that is not running.
    if (*id < 0) *id = -1;
}

// While this holds, check_security_timer leaves an expired timer in place and tests it again on a
// later call.
bool is_changing_screen() { return machine_info.screen_changing || is_post_change_screen(); }

void put_security_error() {
    err_code_table[ERR_CLASS_SECURITY] = ERR_SECURITY_REWRITE;
    // One bit per error class, counted from the top of the word: class 10 sets 0x8000 >> 10 =
    // 0x0020.
    alarming_error |= WORD(0x8000 >> ERR_CLASS_SECURITY);
    put_various_error();
}

// The messages close themselves when their time is up: a pop-up left up
// would take every later touch, so the operator could not type again.
void show_security_message_full_speed(uint16_t scr) {
    start_touch_occupied();
    // A refused password still counts as operator activity, so the logout and cancel delays begin
    // again.
    restart_security_timer();
    show_screen_message(MSG_TIME_LOGIN, scr, close_security_message);
}

void show_security_message_high_speed(uint16_t scr) {
    start_touch_occupied();
    restart_security_timer();
    show_screen_message(MSG_TIME, scr, hide_screen_message);
}

void refuse(uint16_t scr) {
    beep_x2();
    show_security_message_high_speed(scr);
}

// Waits for the key beep to end, so that an error beep straight after it, as in
// change_password_super, is heard on its own.
void touch_beep_wait() {
    beep_x1();
    wait_beep_off();
}

// The 8 bytes of a password field, normalised; `digits` of them count.
void get_inputted_password(DWORD word, uint8_t digits, BYTE out[PASSWORD_LEN]) {
    BYTE raw[PASSWORD_LEN] = {};
    get_dev_sysmenu(SYSMENU_WORDS, word, PASSWORD_LEN, FORMAT_TEXT, raw);
    // Without this limit PASSWORD_LEN - digits would go negative for a size above 8 and the copy
    // below would start before the field.
    if (digits == 0 || digits > PASSWORD_LEN) digits = PASSWORD_LEN;
    std::memset(out, ' ', PASSWORD_LEN);
    // Keeps the right-hand characters and leaves spaces before them. With digits = 4 the last four
    // bytes of raw land in out[4] to out[7]; normalize_password then moves them to the front and
    // fills the rest with NUL.
    std::memcpy(out + PASSWORD_LEN - digits, raw + PASSWORD_LEN - digits, digits);
    normalize_password(out);
    std::memset(raw, 0, sizeof raw);
}

// Expects a normalised password, in which an empty field is eight NUL bytes; a field of spaces
// would not count as blank here.
bool is_blank_password(const BYTE pass[PASSWORD_LEN]) {
    for (int i = 0; i < PASSWORD_LEN; ++i)
        if (pass[i] != 0) return false;
    return true;
}

void wipe(BYTE* p, size_t n) {
    // Writes through a volatile pointer have to be carried out, even though the buffer is not read
    // again.
    volatile BYTE* v = p;
    for (size_t i = 0; i < n; ++i) v[i] = 0;
}

WORD get_word(DWORD addr) {
    WORD v = 0;
    get_dev_sysmenu(SYSMENU_WORDS, addr, 2, FORMAT_WORD, &v);
    return v;
}

void set_word(DWORD addr, WORD v) { set_dev_sysmenu(SYSMENU_WORDS, addr, 2, FORMAT_WORD, &v); }

void set_bit(DWORD addr, BYTE v) { set_dev_sysmenu(SYSMENU_BITS, addr, 1, 0, &v); }

// The user number typed into word 177. A user number is one byte in the
// password file: a larger number names no user (cut to a byte it would name
// another one) and is refused with the error beep.
bool get_chosen_user(uint8_t* user) {
    // Tested as a full word before the cut to a byte: 256 would become user 0. On a refusal *user
    // is not written, so callers keep what they had put there.
    const WORD typed = get_word(SYSW_USER_NUM);
    if (typed > SECURITY_USER_NUM_MAX) {
        beep_x2();
        wait_beep_off();
        return false;
    }
    *user = uint8_t(typed);
    return true;
}

// Security on: a level above the operator's own is not the operator's to
// give or edit.
bool is_above_own_level(uint8_t level) {
    // The operator's own level still passes: at level 5, level 5 may be given and level 6 may not.
    // With security off no level is too high.
    return config().setting != 0 && level > machine_info.security_level;
}

// A change-password screen is left: the fields are not kept.
void end_change_password_mode() {
    clear_all_password();
    if (get_active_plc_driver() != nullptr) set_change_pass_flag(0);
    is_display_change_password = FALSE;
}

}  // namespace

// ---- check and level ----------------------------------------------------------------

uint8_t check_security_action(uint8_t level, uint8_t denied_action, uint8_t /*login_num*/) {
    // An equal level is enough: an operator at level 3 may use a level 3 part, and a part with
    // level 0 is open to everyone.
    if (config().setting == 0 || machine_info.security_level >= level) return SECURITY_ALLOWED;
    if (denied_action == 0) return SECURITY_DENIED;
    if (denied_action == 1) return SECURITY_DENIED_BEEP;
    // Every denied_action from 2 up asks for the login screen.
    return SECURITY_DENIED_LOGIN;
}

BOOL is_enabled_output_send() { return config().setting != 0 && config().output_level != 0 ? TRUE : FALSE; }

// Writes without asking whether the output is switched on; both callers here test
// is_enabled_output_send first.
int send_security_level(uint8_t level) {
    PLC_DEVICE dev = config().level_dev;
    WORD value = level;
    set_write_device_(&dev, 2, FORMAT_WORD, &value, FALSE, FALSE);
    return 0;
}

int set_send_security_level(uint8_t level) {
    // An unchanged level causes neither a PLC write nor a timer restart. A caller that needs a
    // fresh logout delay must start it itself, as enter_login_screen does.
    if (level == machine_info.security_level) return 0;
    if (is_enabled_output_send()) send_security_level(level);
    // Has to be stored before the timer call below, which starts nothing while the stored level is
    // still 0.
    machine_info.security_level = level;
    if (level != 0) {
        start_security_logout_timer();
    } else {
        kill_login_timer();
    }
    return 0;
}

// Puts 0 into the PLC device only; machine_info keeps its level.
STATUS send_init_security_level() {
    if (is_enabled_output_send()) send_security_level(0);
    return OK;
}

int logout_security() {
    // Cleared here because set_send_security_level handles only the level and returns early when
    // that is already 0.
    machine_info.login_user_num = SECURITY_NO_USER;
    return set_send_security_level(0);
}

// ---- timers -------------------------------------------------------------------------

int start_security_logout_timer() {
    // Nothing is started at level 0 or with a delay of 0, and a timer that already runs is then
    // left as it is.
    if (machine_info.security_level != 0 && config().logout_min != 0) start(&security_logout, config().logout_min);
    return 0;
}

int start_security_cancel_timer(uint8_t delay) {
    // A delay of 0 means the screen does not close by itself.
    if (delay != 0) start(&security_cancel, delay);
    return 0;
}

STATUS restart_security_timer() {
    // The logout delay restarts on whatever screen is shown; the cancel delay only on a login or
    // change-password screen, each with its own setting.
    start_security_logout_timer();
    const uint16_t scr = curr_screen.screen_no;
    if (is_login_screen(scr)) {
        start_security_cancel_timer(config().login_cancel_min);
    } else if (is_change_password_screen(scr)) {
        start_security_cancel_timer(config().change_cancel_min);
    }
    return OK;
}

int kill_login_timer() {
    kill(&security_logout);
    return 0;
}

int kill_cancel_timer() {
    kill(&security_cancel);
    return 0;
}

STATUS kill_security_timers() {
    kill_login_timer();
    kill_cancel_timer();
    return OK;
}

// Only forgets the ids and stops nothing. Running timers have to be ended with
// kill_security_timers, or their ids are lost.
STATUS init_security_timer() {
    security_logout = -1;
    security_cancel = -1;
    return OK;
}

STATUS init_security_timer_use() {
    kill_cancel_timer();
    return OK;
}

TIMER_ID get_security_logout_timer() { return security_logout; }
TIMER_ID get_security_cancel_timer() { return security_cancel; }

int check_security_timer() {
    // The cancel timer comes first, and its expiry ends the call, so a logout due at the same
    // moment waits for a later call.
    if (security_cancel >= 0 && !is_changing_screen() && is_expired_timer_no_restart(security_cancel)) {
        kill_cancel_timer();
        close_security_set_screen();
        return 0;
    }
    // The logout is put off while one of these windows is open. The timer id is kept, so an
    // expired timer takes effect once the window is left.
    if (is_display_login || is_display_change_password) return 0;
    if (security_logout < 0 || is_changing_screen()) return 0;
    const RUN_MODE mode = machine_info.run_mode;
    // In these modes the timer is dropped, not postponed: the level stays, and the delay has to be
    // started anew afterwards.
    if (mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_SHUKKA) {
        kill_login_timer();
        return 0;
    }
    if (!is_expired_timer_no_restart(security_logout)) return 0;
    kill_login_timer();
    // The same two steps as logout_security; the level change also reaches the PLC when its output
    // is on.
    machine_info.login_user_num = SECURITY_NO_USER;
    set_send_security_level(0);
    const uint16_t scr = curr_screen.screen_no;
    if (config().logout_screenchange != 0) {
        // The configured screen number is two bytes, low byte first: 0x34 and 0x12 give 0x1234.
        const uint16_t target = uint16_t(config().screen_no[1] | (config().screen_no[2] << 8));
        set_change_screen(target);
        // Only a target below 1024 takes the panel out of RUNMODE_SET_ENV; for other targets the
        // run mode stays.
        if (mode == RUNMODE_SET_ENV && target < 1024) set_run_mode(RUNMODE_REGULAR);
    } else if (is_keyboard_screen(scr) && get_prev_keyboard_screen() != 0) {
        // An open keyboard is left for its previous screen, so an entry begun under the old level
        // does not go on.
        set_change_screen(get_prev_keyboard_screen());
    } else {
        set_change_screen_halttask();
    }
    return 0;
}

STATUS init_security_ctrl() { return OK; }
STATUS init_security_module() { return OK; }

void set_pass_size_login(uint8_t n) { pass_size_login = n; }
void set_pass_size_current(uint8_t n) { pass_size_current = n; }
void set_pass_size_new(uint8_t n) { pass_size_new = n; }
void set_pass_size_confirm(uint8_t n) { pass_size_confirm = n; }

void clear_password(DWORD word) {
    // Eight bytes cover four words: clearing from 165 blanks 165 to 168 and stops just before the
    // new password at 169.
    const BYTE zeros[PASSWORD_LEN] = {};
    set_dev_sysmenu(SYSMENU_WORDS, word, PASSWORD_LEN, FORMAT_TEXT, zeros);
}
void clear_login_password() { clear_password(SYSW_LOGIN_PASS); }
void clear_current_password() { clear_password(SYSW_CURRENT_PASS); }
void clear_new_password() { clear_password(SYSW_NEW_PASS); }
void clear_confirm_password() { clear_password(SYSW_CONFIRM_PASS); }
// Covers the three change-password fields; the login field is cleared separately by
// clear_login_password.
void clear_all_password() {
    clear_current_password();
    clear_new_password();
    clear_confirm_password();
}

int wakeup_login_screen(uint8_t login_num) {
    if (is_display_login) return -1;
    // Only the low four bits select the screen, which keeps it within 0xE400 to 0xE40F: login
    // number 0x12 opens 0xE402.
    const uint16_t scr = uint16_t(SCREEN_LOGIN | (login_num & 0x0F));
    // Read before the change is requested, because curr_screen may name the login screen
    // afterwards.
    const uint16_t from = curr_screen.screen_no;
    if (set_change_screen(scr) != 0) return -1;
    prev_screen_login = from;
    // Login mode needs a screen that has an address. Without one the function still answers 0, but
    // sets no flag and starts no timer.
    if (get_screen_address(scr) != nullptr) {
        set_bit(SYSB_LOGIN_MODE, 1);
        clear_login_password();
        set_login_flag(1);
        is_display_login = TRUE;
        start_security_cancel_timer(config().login_cancel_min);
    }
    return 0;
}

int enter_login_screen(const BYTE* text) {
    BYTE pass[PASSWORD_LEN];
    // Works on a copy, so that normalising does not alter the caller's text.
    std::memcpy(pass, text, PASSWORD_LEN);
    normalize_password(pass);
    uint8_t level = 0;
    const uint16_t user = check_registration_password(pass, &level);
    wipe(pass, sizeof pass);
    // Cleared before the result is looked at, so the field is blank after a refused password as
    // well as after an accepted one.
    clear_login_password();
    if (user == SECURITY_NO_USER) {
        beep_x2();
        show_security_message_full_speed(MSG_PASS_NOT_REGISTERED);
        // A refused login leaves the current user and level as they were.
        return -1;
    }
    machine_info.login_user_num = user;
    if (level != machine_info.security_level) set_send_security_level(level);
    // Needed for a login at the same level, where set_send_security_level is not called and the
    // old delay would simply run on.
    start_security_logout_timer();
    close_security_set_screen();
    return 0;
}

int wakeup_change_password(uint16_t scr) {
    if (is_display_change_password) return -1;
    const uint16_t from = curr_screen.screen_no;
    init_user_num();
    init_user_level();
    clear_all_password();
    if (scr == SCREEN_USER_ADMIN) {
        // User 0's level; its stored password is not shown.
        uint8_t level = 1;
        BYTE pass[PASSWORD_LEN];
        get_userlevel_password(0, &level, pass);
        wipe(pass, sizeof pass);
        set_word(SYSW_USER_LEVEL, level);
    }
    set_bit(SYSB_LOGIN_MODE, 0);
    set_change_pass_flag(1);
    // The mode is entered before the screen change and taken back if the change is refused. The
    // return screen is stored only after success.
    is_display_change_password = TRUE;
    if (set_change_screen(scr) != 0) {
        set_change_pass_flag(0);
        is_display_change_password = FALSE;
        return -1;
    }
    prev_screen_change_password = from;
    start_security_cancel_timer(config().change_cancel_min);
    return 0;
}

int inputted_security_user(DWORD word) {
    if (word == SYSW_USER_NUM) {
        // The stored password is not shown: the fields start blank and the
        // level shows the user's own (1, as for an unknown user, when the
        // number names none).
        uint8_t level = 1;
        uint8_t user = 0;
        if (get_chosen_user(&user)) {
            BYTE pass[PASSWORD_LEN];
            get_userlevel_password(user, &level, pass);
            wipe(pass, sizeof pass);
        }
        // Also runs after a refused number, where the level is still the preset 1.
        set_word(SYSW_USER_LEVEL, level);
        // What was typed for the previous user number must not be applied to the new one.
        clear_new_password();
        clear_confirm_password();
    } else if (word == SYSW_NEW_PASS) {
        // A new password makes an earlier confirmation meaningless, so it has to be typed again.
        clear_confirm_password();
    }
    return 0;
}

int change_password_general() {
    BYTE cur[PASSWORD_LEN], neu[PASSWORD_LEN], conf[PASSWORD_LEN];
    get_inputted_password(SYSW_CURRENT_PASS, pass_size_current, cur);
    get_inputted_password(SYSW_NEW_PASS, pass_size_new, neu);
    get_inputted_password(SYSW_CONFIRM_PASS, pass_size_confirm, conf);
    int result = -1;
    uint8_t level = 0;
    // Comes before the comparison, because two blank fields are equal and would pass it.
    if (is_blank_password(neu)) {
        clear_all_password();
        refuse(MSG_NO_NEW_PASS);
    } else if (std::memcmp(neu, conf, PASSWORD_LEN) != 0) {
        clear_new_password();
        clear_confirm_password();
        refuse(MSG_PASS_DIFFERENT);
    } else if (machine_info.login_user_num == SECURITY_NO_USER ||
               check_registration_password(cur, &level) != machine_info.login_user_num) {
        // Also reached when nobody is logged in. That needs its own test: an unknown password
        // answers 0xFFFF, which equals the number for no user.
        clear_all_password();
        refuse(MSG_PASS_NOT_REGISTERED);
    } else if (check_registration_password(neu, &level) != SECURITY_NO_USER) {
        // A password identifies its user, so no two users may share one. The operator's present
        // password has an owner too and is refused as a new one.
        clear_new_password();
        clear_confirm_password();
        refuse(MSG_PASS_IN_USE);
    } else {
        touch_beep_wait();
        show_security_message_high_speed(MSG_PASS_CHANGED);
        // Blanks the screen fields only; the rewrite below uses the local copy.
        clear_all_password();
        // Level 0 keeps the stored level. The cut to a byte loses nothing, since the number for no
        // user was turned away above.
        result = set_new_password(uint8_t(machine_info.login_user_num), 0, neu);
        if (result != 0) put_security_error();
    }
    // Every branch ends here, so the three copies are wiped whatever the result.
    wipe(cur, sizeof cur);
    wipe(neu, sizeof neu);
    wipe(conf, sizeof conf);
    return result;
}

int change_password_super() {
    uint8_t user = 0;
    if (!get_chosen_user(&user)) {
        clear_new_password();
        clear_confirm_password();
        return -1;
    }
    BYTE neu[PASSWORD_LEN], conf[PASSWORD_LEN];
    get_inputted_password(SYSW_NEW_PASS, pass_size_new, neu);
    get_inputted_password(SYSW_CONFIRM_PASS, pass_size_confirm, conf);
    const WORD level_word = get_word(SYSW_USER_LEVEL);
    // The range test below uses the uncut word: 257 would be cut to level 1 and pass.
    const uint8_t level = uint8_t(level_word);
    uint8_t stored_level = 0;
    BYTE stored[PASSWORD_LEN];
    // Only existence and level matter at this point; the stored password is wiped at once and read
    // again if a level change needs it.
    const bool exists = get_userlevel_password(user, &stored_level, stored) == 0;
    wipe(stored, sizeof stored);
    // Both fields have to be blank. If only one is, the comparison further down refuses the input.
    const bool blank = is_blank_password(neu) && is_blank_password(conf);
    int result = -1;

    // Common exit from here on. It captures by reference, so it returns the value result has when
    // it is called.
    auto finish = [&] {
        wipe(neu, sizeof neu);
        wipe(conf, sizeof conf);
        clear_new_password();
        clear_confirm_password();
        return result;
    };

    if (level_word < 1 || level_word > SECURITY_LEVEL_MAX) {
        refuse(MSG_OWN_LEVEL);
        return finish();
    }
    // Blank fields with a changed level of an existing user change the level only.
    if (blank && !(exists && stored_level != level)) {
        refuse(MSG_NO_NEW_PASS);
        return finish();
    }
    if (!blank && std::memcmp(neu, conf, PASSWORD_LEN) != 0) {
        refuse(MSG_PASS_DIFFERENT);
        return finish();
    }
    // Operators may change their own password here but not their own level, which would no longer
    // match the level they are logged in with.
    if (user == machine_info.login_user_num && level != machine_info.security_level) {
        refuse(MSG_OWN_LEVEL);
        return finish();
    }
    // The stored level is tested too: otherwise an operator at level 5 could take a level 9 user
    // down to level 3.
    if (is_above_own_level(level) || (exists && is_above_own_level(stored_level))) {
        refuse(MSG_LEVEL_ABOVE_OWN);
        return finish();
    }
    if (blank) {
        touch_beep_wait();
        show_security_message_high_speed(MSG_LEVEL_CHANGED);
        BYTE pass[PASSWORD_LEN];
        get_userlevel_password(user, &stored_level, pass);
        // The rewrite always stores a password, so the present one is read back and written again
        // with the new level.
        result = set_new_password(user, level, pass);
        wipe(pass, sizeof pass);
        if (result != 0) put_security_error();
        return finish();
    }
    uint8_t owner_level = 0;
    const uint16_t owner = check_registration_password(neu, &owner_level);
    touch_beep_wait();
    // The user may already own this password, which is how a level change with the password
    // retyped gets through.
    if (owner != SECURITY_NO_USER && owner != user) {
        beep_x2();
        show_security_message_high_speed(MSG_PASS_IN_USE);
        return finish();
    }
    // Password and level are both as stored, so this counts as success without a rewrite.
    if (owner == user && owner_level == level) {
        result = 0;
        return finish();
    }
    if (exists) {
        // The password is the user's own, so the level must be what differs; the equal case has
        // returned above.
        if (owner == user) {
            show_security_message_high_speed(MSG_LEVEL_CHANGED);
        } else if (stored_level == level) {
            show_security_message_high_speed(MSG_PASS_CHANGED);
        } else {
            show_security_message_high_speed(MSG_PASS_LEVEL_CHANGED);
        }
        result = set_new_password(user, level, neu);
    } else {
        show_security_message_high_speed(MSG_USER_ADDED);
        result = add_new_password(user, level, neu);
    }
    if (result != 0) put_security_error();
    return finish();
}

int delete_password() {
    uint8_t user = 0;
    if (!get_chosen_user(&user)) return -1;
    // With nobody logged in the stored number is 0xFFFF, which no one-byte user number equals.
    if (user == machine_info.login_user_num) {
        refuse(MSG_CANNOT_DELETE_SELF);
        return -1;
    }
    uint8_t level = 0;
    BYTE pass[PASSWORD_LEN];
    const bool exists = get_userlevel_password(user, &level, pass) == 0;
    wipe(pass, sizeof pass);
    if (!exists) {
        beep_x2();
        wait_beep_off();
        return -1;
    }
    if (is_above_own_level(level)) {
        refuse(MSG_LEVEL_ABOVE_OWN);
        return -1;
    }
    touch_beep_wait();
    show_security_message_high_speed(MSG_USER_DELETED);
    int result = del_password(user);
    if (result != 0) put_security_error();
    // The fields are reset after a failed deletion too; the user number stays as typed.
    clear_new_password();
    clear_confirm_password();
    init_user_level();
    return result;
}

STATUS close_security_message() { return hide_screen_message(); }

int cancel_login_screen() {
    beep_x1();
    return close_security_set_screen();
}

int close_security_set_screen() {
    // Decided by the screen now shown: anything but a login screen goes back to the
    // change-password return screen. The flags and fields are left for
    // init_security_set_screen_use.
    const uint16_t target = is_login_screen(curr_screen.screen_no) ? prev_screen_login : prev_screen_change_password;
    set_change_screen(target);
    return 0;
}

// Resets the local flags only; the fields, the PLC flags and the timers are not touched.
STATUS init_security_set_screen() {
    is_display_login = FALSE;
    is_display_change_password = FALSE;
    login_fields_shown = false;
    change_fields_shown = false;
    return OK;
}

STATUS init_security_set_screen_use() {
    // Relies on curr_screen already naming the new screen: a flag still set while another screen
    // is shown means that its window has been left.
    const uint16_t scr = curr_screen.screen_no;
    // A password never stays in the fields once their screens are left, also
    // where those screens were reached by a plain screen change (a screen
    // switch, the PLC's screen number) and not opened as a login or
    // change-password window.
    if (is_login_screen(scr)) {
        login_fields_shown = true;
    } else {
        // Either sign is enough: the first covers login screens reached by a plain change, the
        // second a window opened by wakeup_login_screen.
        if (login_fields_shown || is_display_login) clear_login_password();
        login_fields_shown = false;
        if (is_display_login) {
            if (get_active_plc_driver() != nullptr) set_login_flag(0);
            is_display_login = FALSE;
        }
    }
    if (is_change_password_screen(scr)) {
        change_fields_shown = true;
    } else {
        if (is_display_change_password) {
            // Clears the fields itself, so the other branch is needed only for screens that were
            // not opened as a window.
            end_change_password_mode();
        } else if (change_fields_shown) {
            clear_all_password();
        }
        change_fields_shown = false;
    }
    return OK;
}

void init_user_num() { set_word(SYSW_USER_NUM, 0); }
// Level 1 is the lowest that change_password_super accepts, so the preset is a valid entry.
void init_user_level() { set_word(SYSW_USER_LEVEL, 1); }
WORD get_user_num() { return get_word(SYSW_USER_NUM); }
WORD get_user_level() { return get_word(SYSW_USER_LEVEL); }

// Login, own password and user administration through the system-menu
// words of their screens.
#include "security/device_fixture.h"

#include <sys/stat.h>

#include "graphics/screen_message.h"
#include "kernel/buzzer.h"

#include <functional>

namespace {

// Drives login, the change of the own password and user administration as their screens do: a test
// fills system-menu words, calls the action, then checks its result, the fields, the login state
// or, through stored(), the security file. The change and delete actions take no arguments, so the
// words must be filled before the call. Each test starts on screen 12 with security on and these
// three users, whose levels 3, 5 and 9 decide who may edit whom. Number 3 is left free for the
// test that adds a user.
const std::vector<TestUser> kUsers = {
    {1, "op", 3, "ab"},
    {2, "", 5, "boss"},
    {4, "eng", 9, "root99"},
};

// A cleared field is eight NUL bytes, not spaces. The length has to be given, since a string built
// from a plain literal would end at its first NUL.
const std::string kBlank(8, '\0');

class LoginTest : public DeviceSecurityTest {
protected:
    void SetUp() override {
        DeviceSecurityTest::SetUp();
        // The 6 goes into logout_min; the login test below relies on it when it expects a running
        // logout timer.
        security_on(6);
        start_with(security_file("Users", kUsers));
        // Screen 12 is the place a finished or cancelled login has to lead back to.
        curr_screen.screen_no = 12;
    }
    std::vector<BYTE> entered(const std::string& typed) { return field(typed); }
    // Logs in as a user as the login screen would.
    void login_as(const std::string& pass) {
        std::vector<BYTE> f = field(pass);
        // A failing ASSERT leaves just this helper, not the test that called it, so the test then
        // goes on without the login.
        ASSERT_EQ(enter_login_screen(f.data()), 0);
    }
};

TEST_F(LoginTest, GuardedPartOpensTheLoginScreenOfItsNumber) {
    // Static, so that the registered address stays valid after the test body has returned.
    static BYTE record[64] = {};
    set_screen_address(0xE403, record);
    EXPECT_EQ(check_security_action(4, 2, 3), SECURITY_DENIED_LOGIN);
    // The argument picks the screen: 3 opens 0xE403 here, and 0 opens 0xE400 in the cancel timer
    // test.
    ASSERT_EQ(wakeup_login_screen(3), 0);
    EXPECT_EQ(curr_screen.screen_no, 0xE403);
    EXPECT_EQ(prev_screen_login, 12);
    EXPECT_TRUE(is_display_login);
    // The login screen is already showing, so a second request is refused.
    EXPECT_EQ(wakeup_login_screen(3), -1);
}

TEST_F(LoginTest, PasswordRightOrLeftAlignedLogsIn) {
    for (const std::string typed : {"      ab", "ab"}) {
        // The first turn leaves user 1 logged in. Without this reset the second spelling could
        // pass on the results of the first.
        machine_info.security_level = 0;
        machine_info.login_user_num = SECURITY_NO_USER;
        // The screen is not opened through wakeup_login_screen here, so the screen to return to is
        // set by hand.
        prev_screen_login = 12;
        curr_screen.screen_no = 0xE400;
        // The password itself is passed as an argument below; the word is filled so that its
        // clearing can be seen.
        type_into(SYSW_LOGIN_PASS, typed);
        std::vector<BYTE> f = field(typed);
        ASSERT_EQ(enter_login_screen(f.data()), 0) << typed;
        EXPECT_EQ(machine_info.login_user_num, 1);
        EXPECT_EQ(machine_info.security_level, 3);
        EXPECT_EQ(level_out(), 3);
        EXPECT_EQ(curr_screen.screen_no, 12);
        EXPECT_EQ(field_text(SYSW_LOGIN_PASS), kBlank);
        EXPECT_NE(get_security_logout_timer(), -1);
    }
}

TEST_F(LoginTest, UnknownPasswordIsRefusedAndItsFieldCleared) {
    curr_screen.screen_no = 0xE400;
    type_into(SYSW_LOGIN_PASS, "wrong");
    std::vector<BYTE> f = field("wrong");
    EXPECT_EQ(enter_login_screen(f.data()), -1);
    EXPECT_EQ(machine_info.security_level, 0);
    EXPECT_EQ(curr_screen.screen_no, 0xE400);
    EXPECT_EQ(field_text(SYSW_LOGIN_PASS), kBlank);
}

// A refusal's message closes itself when its time is up (else it would
// take every later touch): the login message after 1500 ms, the others
// after 1800 ms.
TEST_F(LoginTest, RefusalMessagesCloseWhenTheirTimeIsUp) {
    struct Refusal {
        std::function<void()> act;
        uint16_t message;
        TIMER_COUNT ms;
    };
    const std::vector<Refusal> refusals = {
        {[&] {
             curr_screen.screen_no = 0xE400;
             std::vector<BYTE> f = field("wrong");
             EXPECT_EQ(enter_login_screen(f.data()), -1);
         },
         MSG_PASS_NOT_REGISTERED, 1500},
        {[&] {
             // No new password has been typed in this test, which is the reason for this refusal.
             curr_screen.screen_no = SCREEN_OWN_PASSWORD;
             EXPECT_EQ(change_password_general(), -1);
         },
         MSG_NO_NEW_PASS, 1800},
    };
    for (const Refusal& r : refusals) {
        init_screen_message();
        r.act();
        ASSERT_TRUE(is_show_screen_message);
        EXPECT_EQ(screen_message_num, r.message);
        // Checks both sides of the limit: for 1500 the message must still show 1499 counts after
        // the refusal and be gone at 1500.
        app_timer_cnt = app_timer_cnt + r.ms - 1;
        check_screen_msg_timer();
        EXPECT_TRUE(is_show_screen_message) << "before its time";
        app_timer_cnt = app_timer_cnt + 1;
        check_screen_msg_timer();
        EXPECT_FALSE(is_show_screen_message) << std::hex << r.message;
    }
}

struct OwnCase {
    const char* name;
    std::string current, neu, confirm;
    int result;
    // new_cleared covers the confirm field as well. The current password has its own flag because
    // Differ and TakenByOther leave it standing while the other cases clear it.
    bool current_cleared, new_cleared;
    std::string pass_after;  // the password that logs user 1 in afterwards
};

class OwnPassword : public LoginTest, public ::testing::WithParamInterface<OwnCase> {};

TEST_P(OwnPassword, RefusalsClearTheirFieldsAndSuccessClearsAll) {
    const OwnCase& c = GetParam();
    login_as("ab");
    type_into(SYSW_CURRENT_PASS, c.current);
    type_into(SYSW_NEW_PASS, c.neu);
    type_into(SYSW_CONFIRM_PASS, c.confirm);
    EXPECT_EQ(change_password_general(), c.result);
    // Comparing blankness with the flag also catches a field that was cleared but should have kept
    // its text.
    EXPECT_EQ(field_text(SYSW_CURRENT_PASS) == kBlank, c.current_cleared);
    EXPECT_EQ(field_text(SYSW_NEW_PASS) == kBlank, c.new_cleared);
    EXPECT_EQ(field_text(SYSW_CONFIRM_PASS) == kBlank, c.new_cleared);
    std::vector<BYTE> p = field(c.pass_after);
    // The lookup is called directly, not through the login screen, so the typed field is
    // normalized here first. The lookup returns the user number, hence the expected 1.
    normalize_password(p.data());
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(p.data(), &level), 1);
}

// WrongCurrent types "boss", a registered password, but that of user 2 while user 1 is logged in;
// TakenByOther asks for the same one as the new password. After each refusal "ab" must still find
// user 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnPassword,
    ::testing::Values(OwnCase{"NoNew", "ab", "", "", -1, true, true, "ab"},
                      OwnCase{"Differ", "ab", "new1", "new2", -1, false, true, "ab"},
                      OwnCase{"WrongCurrent", "boss", "new1", "new1", -1, true, true, "ab"},
                      OwnCase{"TakenByOther", "ab", "boss", "boss", -1, false, true, "ab"},
                      OwnCase{"Changed", "ab", "new1", "new1", 0, true, true, "new1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginTest, AdministratorCannotChangeTheOwnLevel) {
    login_as("root99");
    put_word(SYSW_USER_NUM, 4);
    // User 4 is the one logged in, with level 9. The password typed is the present one, so the
    // level is all that would change.
    put_word(SYSW_USER_LEVEL, 5);
    type_into(SYSW_NEW_PASS, "root99");
    type_into(SYSW_CONFIRM_PASS, "root99");
    EXPECT_EQ(change_password_super(), -1);
    EXPECT_EQ(stored(), security_file("Users", kUsers));
    // The own password with the own level is allowed.
    put_word(SYSW_USER_LEVEL, 9);
    type_into(SYSW_NEW_PASS, "n3w");
    type_into(SYSW_CONFIRM_PASS, "n3w");
    EXPECT_EQ(change_password_super(), 0);
    std::vector<TestUser> expected = kUsers;
    // Index 2 is the third entry, user number 4.
    expected[2].pass = "n3w";
    EXPECT_EQ(stored(), security_file("Users", expected));
}

TEST_F(LoginTest, UpdateWithoutChangeWritesNothing) {
    login_as("root99");
    put_word(SYSW_USER_NUM, 1);
    put_word(SYSW_USER_LEVEL, 3);
    type_into(SYSW_NEW_PASS, "ab");
    type_into(SYSW_CONFIRM_PASS, "ab");
    // The contents cannot tell an untouched file from one replaced by an identical copy, so the
    // inode numbers are compared too.
    struct stat before {};
    ASSERT_EQ(::stat(root.path(kSecurityFile).c_str(), &before), 0);
    EXPECT_EQ(change_password_super(), 0);
    struct stat after {};
    ASSERT_EQ(::stat(root.path(kSecurityFile).c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(stored(), security_file("Users", kUsers));
}

TEST_F(LoginTest, AddingAUserAndChangingOnlyALevelWithBlankFields) {
    login_as("root99");
    // No user has number 3 yet, so the update adds one instead of changing one.
    put_word(SYSW_USER_NUM, 3);
    put_word(SYSW_USER_LEVEL, 2);
    type_into(SYSW_NEW_PASS, "three");
    type_into(SYSW_CONFIRM_PASS, "three");
    ASSERT_EQ(change_password_super(), 0);
    EXPECT_EQ(field_text(SYSW_NEW_PASS), kBlank);
    EXPECT_EQ(field_text(SYSW_CONFIRM_PASS), kBlank);
    // The user's data is loaded on choosing the user; the fields stay blank.
    put_word(SYSW_USER_NUM, 2);
    inputted_security_user(SYSW_USER_NUM);
    EXPECT_EQ(word(SYSW_USER_LEVEL), 5);
    EXPECT_EQ(field_text(SYSW_NEW_PASS), kBlank);
    // With both password fields blank the update keeps the password: user 2 goes from level 5 to 8
    // and still has "boss".
    put_word(SYSW_USER_LEVEL, 8);
    ASSERT_EQ(change_password_super(), 0);
    // User 3 is expected between 2 and 4: the file is in order of number, not of adding.
    std::vector<TestUser> expected = {kUsers[0], {2, "", 8, "boss"}, {3, "", 2, "three"}, kUsers[2]};
    EXPECT_EQ(stored(), security_file("Users", expected));
}

TEST_F(LoginTest, LevelAboveTheOwnCannotBeGivenNorItsUserEdited) {
    login_as("boss");  // level 5
    put_word(SYSW_USER_NUM, 3);
    // One above the level of the logged-in user, so the lowest level that must be refused.
    put_word(SYSW_USER_LEVEL, 6);
    type_into(SYSW_NEW_PASS, "x");
    type_into(SYSW_CONFIRM_PASS, "x");
    EXPECT_EQ(change_password_super(), -1);
    put_word(SYSW_USER_NUM, 4);  // level 9
    // Level 2 is below the own level 5; what blocks the edit and the delete is the level 9 that
    // user 4 already has.
    put_word(SYSW_USER_LEVEL, 2);
    type_into(SYSW_NEW_PASS, "x");
    type_into(SYSW_CONFIRM_PASS, "x");
    EXPECT_EQ(change_password_super(), -1);
    EXPECT_EQ(delete_password(), -1);
    EXPECT_EQ(stored(), security_file("Users", kUsers));
}

TEST_F(LoginTest, DeletingSelfOrAnUnknownUserIsRefused) {
    login_as("root99");
    put_word(SYSW_USER_NUM, 4);
    EXPECT_EQ(delete_password(), -1);
    put_word(SYSW_USER_NUM, 7);
    EXPECT_EQ(delete_password(), -1);
    put_word(SYSW_USER_NUM, 2);
    EXPECT_EQ(delete_password(), 0);
    EXPECT_EQ(stored(), security_file("Users", {kUsers[0], kUsers[2]}));
    // The number word still names the deleted user, so the level shown is the 1 of an unknown
    // user.
    EXPECT_EQ(word(SYSW_USER_LEVEL), 1);
}

// Word 177 holds 16 bits, a user number one byte: 258 would name user 2
// if it were cut. A number above 255 names nobody: choosing it shows the
// level of an unknown user (1), UPDATE and DEL are refused with the error
// beep, and the file stays as it was.
TEST_F(LoginTest, UserNumberAbove255IsRefusedAndChangesNothing) {
    login_as("root99");
    // Switches the buzzer value off first, so that a beep left from an earlier step cannot count
    // for this one.
    auto error_beep = [](const std::function<void()>& act) {
        buzzer_on_msec = BEEP_KIND_OFF;
        act();
        return buzzer_on_msec == BEEP_KIND_DOUBLE;
    };
    // Cut to one byte, 256 would become 0 and 0xFFFF would become 255.
    for (WORD typed : {WORD(258), WORD(256), WORD(0xFFFF)}) {
        SCOPED_TRACE(typed);
        put_word(SYSW_USER_NUM, typed);
        EXPECT_TRUE(error_beep([] { inputted_security_user(SYSW_USER_NUM); }));
        EXPECT_EQ(word(SYSW_USER_LEVEL), 1);
        // Level and password are filled in as for a valid update, which leaves the number as the
        // reason for refusal. They are typed again each turn because the refusal blanks the
        // fields.
        put_word(SYSW_USER_LEVEL, 2);
        type_into(SYSW_NEW_PASS, "x");
        type_into(SYSW_CONFIRM_PASS, "x");
        EXPECT_TRUE(error_beep([] { EXPECT_EQ(change_password_super(), -1); }));
        EXPECT_EQ(field_text(SYSW_NEW_PASS), kBlank);
        EXPECT_TRUE(error_beep([] { EXPECT_EQ(delete_password(), -1); }));
        EXPECT_EQ(stored(), security_file("Users", kUsers));
    }
    buzzer_on_msec = BEEP_KIND_OFF;
    // The highest number is a user number like any other.
    put_word(SYSW_USER_NUM, 255);
    put_word(SYSW_USER_LEVEL, 2);
    type_into(SYSW_NEW_PASS, "top");
    type_into(SYSW_CONFIRM_PASS, "top");
    ASSERT_EQ(change_password_super(), 0);
    std::vector<TestUser> expected = kUsers;
    expected.push_back({255, "", 2, "top"});
    EXPECT_EQ(stored(), security_file("Users", expected));
    // The number word still holds 255, so this deletes the user just added and the file is back at
    // its first state.
    EXPECT_EQ(delete_password(), 0);
    EXPECT_EQ(stored(), security_file("Users", kUsers));
}

TEST_F(LoginTest, LeavingTheScreensClearsThePasswordFields) {
    curr_screen.screen_no = 12;
    ASSERT_EQ(wakeup_change_password(SCREEN_OWN_PASSWORD), 0);
    EXPECT_EQ(curr_screen.screen_no, SCREEN_OWN_PASSWORD);
    type_into(SYSW_CURRENT_PASS, "ab");
    type_into(SYSW_NEW_PASS, "zz");
    // Leaving is imitated by setting the number by hand; the next call finds another screen
    // current and has to clear the fields.
    curr_screen.screen_no = 12;
    init_security_set_screen_use();
    EXPECT_FALSE(is_display_change_password);
    EXPECT_EQ(field_text(SYSW_CURRENT_PASS), kBlank);
    EXPECT_EQ(field_text(SYSW_NEW_PASS), kBlank);
}

TEST_F(LoginTest, CancelTimerClosesTheLoginScreen) {
    static BYTE record[64] = {};
    set_screen_address(0xE400, record);
    // A setting of 2 is expected to last 20000 counts from 1000: at 20999 the login screen still
    // stands, at 21000 it gives way to screen 12.
    machine_config.security_config.login_cancel_min = 2;
    ASSERT_EQ(wakeup_login_screen(0), 0);
    // Kept and set again around init_change_screen, so that the login screen is the current one
    // whatever that call does to the number.
    const uint16_t shown = curr_screen.screen_no;
    init_change_screen();  // the change has been made
    curr_screen.screen_no = shown;
    app_timer_cnt = 1000 + 19999;
    check_security_timer();
    EXPECT_EQ(curr_screen.screen_no, 0xE400);
    app_timer_cnt = 1000 + 20000;
    check_security_timer();
    EXPECT_EQ(curr_screen.screen_no, 12);
}

}  // namespace

namespace {

// Login and change-password screens reached by a plain screen change (the
// PLC's screen number, a screen switch), not opened as their windows: what
// their fields hold is cleared all the same once they are left.
TEST_F(LoginTest, FieldsOfScreensReachedByAPlainChangeAreClearedWhenLeft) {
    struct Road {
        uint16_t screen;
        std::vector<DWORD> fields;
    };
    const Road roads[] = {
        {0xE402, {SYSW_LOGIN_PASS}},
        {SCREEN_OWN_PASSWORD, {SYSW_CURRENT_PASS, SYSW_NEW_PASS, SYSW_CONFIRM_PASS}},
        {0xE30A, {SYSW_NEW_PASS, SYSW_CONFIRM_PASS}},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.screen);
        curr_screen.screen_no = r.screen;
        // Called once while the screen is current and again on screen 12. No wakeup function runs
        // in this test, so these calls alone must notice the visit and clear the fields.
        init_security_set_screen_use();
        for (DWORD f : r.fields) type_into(f, "ab");
        curr_screen.screen_no = 12;
        init_security_set_screen_use();
        for (DWORD f : r.fields) EXPECT_EQ(field_text(f), kBlank) << f;
        EXPECT_FALSE(is_display_login);
        EXPECT_FALSE(is_display_change_password);
    }
}

}  // namespace

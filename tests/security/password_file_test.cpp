// The operator password file: look-ups, and the rewrites compared byte for
// byte with files worked out from the format.
#include "security/security_fixture.h"

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/data_sector.h"

namespace {

// The numbers 1, 3 and 5 leave room for a new user before, between and after them. The texts have
// different lengths, one of them empty, and the last password fills all 8 bytes, so it has no
// padding.
const std::vector<TestUser> kThreeUsers = {
    {1, "first", 3, "ab"},
    {3, "", 5, "secret"},
    {5, "last one", 15, "12345678"},
};

// Pads with zero bytes up to the 8 of a stored password, so "ab" becomes 'a', 'b' and six zeros.
// The copy has no bound of its own: s may hold at most 8 characters.
std::vector<BYTE> pass_of(const std::string& s) {
    std::vector<BYTE> p(8, 0);
    std::copy(s.begin(), s.end(), p.begin());
    return p;
}

TEST_F(SecurityTest, PasswordTypedRightOrLeftAlignedFindsTheSameUser) {
    start_with(security_file("T", kThreeUsers));
    for (const std::string typed : {"      ab", "ab      ", "   ab   "}) {
        std::vector<BYTE> p(typed.begin(), typed.end());
        // Works in place on the 8 typed bytes. The look-up on the next lines gets the normalized
        // form, in which the position of the blanks no longer matters.
        normalize_password(p.data());
        uint8_t level = 0;
        EXPECT_EQ(check_registration_password(p.data(), &level), 1) << typed;
        EXPECT_EQ(level, 3) << typed;
    }
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(pass_of("nobody").data(), &level), SECURITY_NO_USER);
}

TEST_F(SecurityTest, SamePasswordOfTwoUsersGivesTheFirstInFileOrder) {
    // The levels differ, so the level returned shows which of the two records was matched: 4
    // belongs to user 2, 9 to user 7.
    start_with(security_file("", {{2, "", 4, "pw"}, {7, "", 9, "pw"}}));
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(pass_of("pw").data(), &level), 2);
    EXPECT_EQ(level, 4);
}

TEST_F(SecurityTest, UserWithLevelOutsideOneToFifteenNeverLogsIn) {
    // 0 and 16 lie just outside the range. Each password is typed correctly, so only the level can
    // refuse it, and user 3 behind them shows that the search goes on past such records.
    start_with(security_file("", {{1, "", 0, "zero"}, {2, "", 16, "big"}, {3, "", 15, "ok"}}));
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(pass_of("zero").data(), &level), SECURITY_NO_USER);
    EXPECT_EQ(check_registration_password(pass_of("big").data(), &level), SECURITY_NO_USER);
    EXPECT_EQ(check_registration_password(pass_of("ok").data(), &level), 3);
}

TEST_F(SecurityTest, CountBeyondTheFileEndStopsTheWalk) {
    std::vector<uint8_t> f = security_file("", {{1, "", 2, "a"}});
    // Offset 58 is the last byte before the first record: a file without users is 59 bytes plus
    // one closing byte.
    f[58] = 200;  // the count claims 200 users; one record is there
    start_with(f);
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(pass_of("a").data(), &level), 1);
    // User 9 is not in the file, so this search has to run past the only record and end at the
    // file's end, not at the claimed count.
    EXPECT_EQ(get_security_userdata_addr(9), nullptr);
}

TEST_F(SecurityTest, UserLevelAndPasswordOfKnownAndUnknownUsers) {
    start_with(security_file("T", kThreeUsers));
    uint8_t level = 0;
    BYTE pass[8];
    EXPECT_EQ(get_userlevel_password(3, &level, pass), 0);
    EXPECT_EQ(level, 5);
    EXPECT_EQ(std::vector<BYTE>(pass, pass + 8), pass_of("secret"));
    // An unknown user still has both outputs written: level 1 and eight zero bytes replace the 5
    // and "secret" left by the call before.
    EXPECT_EQ(get_userlevel_password(7, &level, pass), -1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(std::vector<BYTE>(pass, pass + 8), std::vector<BYTE>(8, 0));
}

TEST_F(SecurityTest, MissingFileRefusesEveryLookUp) {
    start();
    uint8_t level = 0;
    EXPECT_EQ(check_registration_password(pass_of("ab").data(), &level), SECURITY_NO_USER);
    // Adding a user needs an existing file; without one the call fails.
    EXPECT_EQ(add_new_password(1, 1, pass_of("x").data()), -1);
}

// The order lists the user numbers expected in the file after the add, the new one included.
struct AddCase {
    uint8_t user;
    std::vector<uint8_t> order;
};

class AddUser : public SecurityTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddUser, NewRecordGoesInUserOrder) {
    start_with(security_file("Title", kThreeUsers));
    ASSERT_EQ(add_new_password(GetParam().user, 7, pass_of("new").data()), 0);
    // The expected file is built from the order: the new user gets an empty text and level 7, the
    // others are taken over unchanged.
    std::vector<TestUser> expected;
    for (uint8_t n : GetParam().order) {
        if (n == GetParam().user) {
            expected.push_back({n, "", 7, "new"});
        } else {
            for (const TestUser& u : kThreeUsers)
                if (u.num == n) expected.push_back(u);
        }
    }
    EXPECT_EQ(stored(), security_file("Title", expected));
    EXPECT_FALSE(root.exists(std::string(kSecurityFile) + "-WORK"));
    uint8_t level = 0;
    // There is no restart between the add and this look-up, so the look-up data must follow the
    // rewrite at once.
    EXPECT_EQ(check_registration_password(pass_of("new").data(), &level), GetParam().user);
}

// The new record goes between two others, in front of the first (0 is a valid user number) and
// behind the last.
INSTANTIATE_TEST_SUITE_P(Positions, AddUser,
                         ::testing::Values(AddCase{4, {1, 3, 4, 5}}, AddCase{0, {0, 1, 3, 5}},
                                           AddCase{9, {1, 3, 5, 9}}));

TEST_F(SecurityTest, ChangingOnlyTheLevelOfTheLastUserKeepsLengthAndComment) {
    start_with(security_file("T", kThreeUsers));
    // The password passed is the one already stored, so only the level changes, from 15 to 9.
    ASSERT_EQ(set_new_password(5, 9, pass_of("12345678").data()), 0);
    std::vector<TestUser> expected = kThreeUsers;
    expected[2].level = 9;
    EXPECT_EQ(stored(), security_file("T", expected));
}

TEST_F(SecurityTest, ChangingAPasswordWithLevelZeroKeepsTheStoredLevel) {
    start_with(security_file("T", kThreeUsers));
    ASSERT_EQ(set_new_password(1, 0, pass_of("zz").data()), 0);
    std::vector<TestUser> expected = kThreeUsers;
    expected[0].pass = "zz";
    EXPECT_EQ(stored(), security_file("T", expected));
}

TEST_F(SecurityTest, DeletingUsers) {
    start_with(security_file("T", kThreeUsers));
    // Takes the middle record first, then the last, then the only one left, which ends in a file
    // without users.
    ASSERT_EQ(del_password(3), 0);
    EXPECT_EQ(stored(), security_file("T", {kThreeUsers[0], kThreeUsers[2]}));
    ASSERT_EQ(del_password(5), 0);
    ASSERT_EQ(del_password(1), 0);
    const std::vector<uint8_t> empty = stored();
    EXPECT_EQ(empty.size(), 59u + 1u);
    EXPECT_EQ(empty, security_file("T", {}));
    EXPECT_EQ(del_password(1), -1);
}

TEST_F(SecurityTest, RewrittenFileIsReadableByItsOwnerOnly) {
    start_with(security_file("T", kThreeUsers));
    ASSERT_EQ(add_new_password(2, 2, pass_of("p").data()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.path(kSecurityFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecurityTest, FileLargerThanOneBlockIsWrittenInSeveralBlocks) {
    std::vector<TestUser> users;
    // The texts alone give 254 x 244 = 61976 bytes; the other bytes of the records carry the file
    // over 64000. Numbers start at 0, so users[100] is user 100.
    for (int i = 0; i < 254; ++i) users.push_back({uint8_t(i), std::string(244, char('a' + i % 26)), 2, "u" + std::to_string(i)});
    const std::vector<uint8_t> before = security_file("", users);
    ASSERT_GT(before.size(), 64000u);
    start_with(before);
    ASSERT_EQ(set_new_password(100, 0, pass_of("changed").data()), 0);
    users[100].pass = "changed";
    EXPECT_EQ(stored(), security_file("", users));
}

TEST_F(SecurityTest, LeftoverWorkFileIsRemovedAtStart) {
    // Has to exist before start_with, whose start-up does the removal.
    root.write_file(std::string(kSecurityFile) + "-WORK", {1, 2, 3});
    start_with(security_file("T", kThreeUsers));
    EXPECT_FALSE(root.exists(std::string(kSecurityFile) + "-WORK"));
}

// A rewrite killed after its work file is complete and before the rename
// leaves the old file; the next start removes the work file.
TEST_F(SecurityTest, KilledBetweenWorkFileAndRenameKeepsTheOldFile) {
    const std::vector<uint8_t> old = security_file("T", kThreeUsers);
    start_with(old);
    const std::vector<uint8_t> next = security_file("T", {kThreeUsers[0]});
    // The child gets a copy of the started store and shares the files under the root, so its death
    // leaves the parent's memory untouched.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        set_writefile_first_flg(1);
        set_writefile_location_code(LOCATION_USER);
        set_writefile_filecode(FILECODE_BASE);
        set_writefile_src_num(FILENUM_SECURITY);
        SECTOR_MNG mng{};
        init_sector_info(&mng, get_security_data_address_num(0));
        // _exit ends the child without running the test program's exit handlers. Codes 3 and 4 are
        // normal exits, so WIFSIGNALED below fails the test for both.
        if (write_from_file(&mng, next.data(), uint32_t(next.size()), BLOCK_SINGLE) != 0) _exit(3);
        ::raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(stored(), old);
    // Must be compared before start(), which removes the work file.
    EXPECT_EQ(root.read_file(std::string(kSecurityFile) + "-WORK"), next);
    // Not start_with, which would write the password file anew and hide what the kill left.
    start();
    EXPECT_FALSE(root.exists(std::string(kSecurityFile) + "-WORK"));
    uint8_t level = 0;
    // User 3 is in the old file but not in the new one, so finding "secret" proves that the old
    // file is in use.
    EXPECT_EQ(check_registration_password(pass_of("secret").data(), &level), 3);
}

}  // namespace

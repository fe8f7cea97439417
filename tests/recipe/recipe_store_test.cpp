// The recipe store: look-ups, the three block edits, the PC-tool write
// with its usage limit, power cuts during an edit and malformed files.
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "store_fixture.h"

using namespace recipetest;

namespace {

// Two items: an unsigned 16-bit and a signed 32-bit value.
std::vector<Item> two_items() { return {{"speed", US16, reg(10), 2}, {"count", S32, reg(20), 4}}; }

std::vector<Block> blocks_of(std::initializer_list<uint8_t> numbers) {
    std::vector<Block> out;
    for (uint8_t n : numbers) out.push_back({n, "b" + std::to_string(n), {uint32_t(n) * 100u, 0x10000u + n}});
    return out;
}

std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> table_with(uint32_t v0, uint32_t v1) {
    std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> t{};
    t[0].value = v0;
    t[1].value = v1;
    return t;
}

}  // namespace

TEST_F(RecipeStoreTest, EmptyAreaAnswersOneForEveryFile) {
    boot();
    EXPECT_EQ(is_exist_recipe_data(), 0);
    for (int f : {0, 5, 99}) EXPECT_EQ(check_exist_recipe_file(f, -1, 0), RECIPE_ERR_NO_FILE) << f;
    EXPECT_EQ(get_recipe_file_address(0), nullptr);
}

TEST_F(RecipeStoreTest, FilesAreFoundByStepping) {
    const auto f3 = recipe_file(3, two_items(), blocks_of({1}));
    const auto f5 = recipe_file(5, two_items(), blocks_of({1, 2}), "second");
    const auto f7 = recipe_file(7, two_items(), blocks_of({4}));
    put(3, f3);
    put(5, f5);
    put(7, f7);
    boot();
    EXPECT_EQ(get_recipe_area_used(), f3.size() + f5.size() + f7.size());
    EXPECT_EQ(get_recipe_usage(), f3.size() + f5.size() + f7.size());
    ASSERT_NE(get_recipe_file_address(5), nullptr);
    EXPECT_EQ(get_recipe_file_address(5) - get_recipe_file_address(3), long(f3.size()));
    EXPECT_EQ(in_area(5), f5);
    EXPECT_EQ(get_recipe_file_address(4), nullptr);
    EXPECT_EQ(check_exist_recipe_file(5, 2, 0), 0);
    EXPECT_EQ(check_exist_recipe_file(5, 3, 0), RECIPE_ERR_NO_BLOCK);
    EXPECT_EQ(check_exist_recipe_file(3, 1, 1), RECIPE_ERR_NO_BLOCK);  // the only block
    EXPECT_EQ(check_exist_recipe_file(4, -1, 0), RECIPE_ERR_NO_FILE);

    // Block addresses: mode 0 the first value, mode 1 the record and its length.
    BYTE* file = get_recipe_file_address(5);
    uint32_t size = 0;
    BYTE* rec = get_recipe_block_address(file, 2, 1, &size);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(size, 2u + 2u + 2u + 4u);  // number, name length, "b2", values
    EXPECT_EQ(rec[0], 2);
    EXPECT_EQ(get_recipe_block_address(file, 2, 0, nullptr), rec + 4);
    EXPECT_EQ(get_recipe_block_address(get_recipe_file_address(3), 1, 1, &size), nullptr);

    std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> t{};
    ASSERT_EQ(get_recipe_table(5, 2, t.data()), 2);
    EXPECT_EQ(t[0].value, 200u);
    EXPECT_EQ(t[1].value, 0x10002u);
    EXPECT_EQ(t[1].data_type, S32);
    EXPECT_EQ(t[1].ref_bytes, 4);
}

TEST_F(RecipeStoreTest, RewriteChangesOnlyTheBlocksValues) {
    put(3, recipe_file(3, two_items(), blocks_of({1, 3, 7})));
    put(5, recipe_file(5, two_items(), blocks_of({2})));
    boot();
    const auto t = table_with(0xBEEF, 0xFFFFFFFE);
    ASSERT_EQ(set_recipe_table(3, 3, t.data(), 2), 0);
    auto blocks = blocks_of({1, 3, 7});
    blocks[1].values = {0xBEEF, 0xFFFFFFFE};
    const auto expect = recipe_file(3, two_items(), blocks);
    EXPECT_EQ(stored(3), expect);
    EXPECT_EQ(in_area(3), expect);
    EXPECT_EQ(in_area(5), recipe_file(5, two_items(), blocks_of({2})));
}

TEST_F(RecipeStoreTest, AddedBlocksGoInBlockNumberOrderWithAnEmptyName) {
    const auto items = two_items();
    struct Case {
        uint8_t added;
        std::vector<uint8_t> order;
    };
    for (const Case& c : {Case{4, {1, 3, 4, 7}}, Case{9, {1, 3, 7, 9}}, Case{0, {0, 1, 3, 7}}}) {
        SCOPED_TRACE(int(c.added));
        put(2, recipe_file(2, items, blocks_of({5})));
        put(3, recipe_file(3, items, blocks_of({1, 3, 7})));
        put(4, recipe_file(4, items, blocks_of({8})));
        boot();
        const uint32_t before = get_recipe_usage();
        const auto t = table_with(0x1234, 0x89ABCDEF);
        ASSERT_EQ(set_recipe_table(3, c.added, t.data(), 2), 0);
        std::vector<Block> expect;
        for (uint8_t n : c.order) {
            if (n == c.added)
                expect.push_back({n, "", {0x1234, 0x89ABCDEF}});
            else
                expect.push_back(blocks_of({n})[0]);
        }
        const auto file = recipe_file(3, items, expect);
        EXPECT_EQ(stored(3), file);
        EXPECT_EQ(in_area(3), file);
        EXPECT_EQ(in_area(4), recipe_file(4, items, blocks_of({8})));
        EXPECT_EQ(get_recipe_usage(), before + 2 + 2 + 4);
        EXPECT_EQ(get_recipe_area_used(), before + 8);
    }
}

TEST_F(RecipeStoreTest, DeletingABlockShortensTheFileAndTheOnlyBlockStays) {
    put(3, recipe_file(3, two_items(), blocks_of({1, 3, 7})));
    put(6, recipe_file(6, two_items(), blocks_of({2})));
    boot();
    const uint32_t before = get_recipe_usage();
    ASSERT_EQ(delete_recipe_file(3, 3), 0);
    EXPECT_EQ(stored(3), recipe_file(3, two_items(), blocks_of({1, 7})));
    EXPECT_EQ(in_area(3), recipe_file(3, two_items(), blocks_of({1, 7})));
    EXPECT_EQ(get_recipe_usage(), before - (2 + 2 + 6));

    const auto only = stored(6);
    EXPECT_EQ(delete_recipe_file(6, 2), RECIPE_ERR_NO_BLOCK);
    EXPECT_EQ(delete_recipe_file(3, 5), RECIPE_ERR_NO_BLOCK);
    EXPECT_EQ(stored(6), only);
}

TEST_F(RecipeStoreTest, AnAdditionPastTheEditLimitGivesThreeAndChangesNothing) {
    // 65,530 bytes in use; a new block record of 2 + 2 + 4 = 8 bytes does
    // not fit the 65,535 bytes an edit allows.
    const auto items = two_items();
    const auto small = recipe_file(1, items, blocks_of({1}));
    put(0, filler(0, 65530 - uint32_t(small.size())));
    put(1, small);
    boot();
    ASSERT_EQ(get_recipe_area_used(), 65530u);
    const auto t = table_with(1, 2);
    EXPECT_EQ(set_recipe_table(1, 2, t.data(), 2), RECIPE_ERR_NO_ROOM);
    EXPECT_EQ(stored(1), small);
    EXPECT_EQ(in_area(1), small);
    EXPECT_EQ(get_recipe_usage(), 65530u);
    // A rewrite of the same size works where the staging area holds the
    // image (the host's); the target's is smaller (see below).
    if (get_mmap_length(MMAP_ID_GENERAL_WORK) >= 65530) {
        EXPECT_EQ(set_recipe_table(1, 1, t.data(), 2), 0);
    }
}

TEST_F(RecipeStoreTest, AnImageLargerThanTheStagingAreaGivesThree) {
    const int32_t staging = get_mmap_length(MMAP_ID_GENERAL_WORK);
    if (staging >= 65530) GTEST_SKIP() << "the staging area holds every image an edit may build";
    // One byte more than the general work area holds: even a rewrite is
    // refused before anything is written.
    const auto small = recipe_file(1, two_items(), blocks_of({1}));
    put(0, filler(0, uint32_t(staging) + 1 - uint32_t(small.size())));
    put(1, small);
    boot();
    ASSERT_EQ(get_recipe_area_used(), uint32_t(staging) + 1);
    const auto t = table_with(3, 4);
    EXPECT_EQ(set_recipe_table(1, 1, t.data(), 2), RECIPE_ERR_NO_ROOM);
    EXPECT_EQ(stored(1), small);
    EXPECT_EQ(in_area(1), small);
    // One byte less fits.
    put(0, filler(0, uint32_t(staging) - 1 - uint32_t(small.size())));
    boot();
    EXPECT_EQ(set_recipe_table(1, 1, t.data(), 2), 0);
}

TEST_F(RecipeStoreTest, ImagesLargerThanTheWorkAreaAreRefused) {
    if constexpr (RECIPE_USAGE_MAX <= RECIPE_WORK_MAX) GTEST_SKIP() << "the store is no larger than the work area";
    // 70,000 bytes stored: the edit of any block would rebuild a larger
    // image than the work area holds.
    const auto small = recipe_file(1, two_items(), blocks_of({1}));
    put(0, filler(0, 40000));
    put(2, filler(2, 30000 - uint32_t(small.size())));
    put(1, small);
    boot();
    const auto t = table_with(7, 8);
    EXPECT_EQ(set_recipe_table(1, 1, t.data(), 2), RECIPE_ERR_NO_ROOM);
    EXPECT_EQ(stored(1), small);
    EXPECT_EQ(in_area(1), small);
}

TEST_F(RecipeStoreTest, TheUsageLimitCountsTheReplacedFile) {
    // 100,000 bytes in use (40,000 on QV350, whose limit is 65,536): a new
    // file of 40,000 bytes passes the limit, a replacement of a 40,000-byte
    // file by another of the same size does not.
    put(0, filler(0, 40000));
    uint32_t in_use = 40000;
    if constexpr (RECIPE_USAGE_MAX > 0x10000) {
        put(1, filler(1, 40000));
        put(2, filler(2, 20000));
        in_use = 100000;
    }
    boot();
    ASSERT_EQ(get_recipe_usage(), in_use);
    ASSERT_EQ(init_write_file_from(), OK);
    auto send = [&](const std::vector<uint8_t>& file) {
        set_write_file_from(file.data(), uint32_t(file.size()), BLOCK_FIRST | BLOCK_LAST);
        return write_file_from();
    };
    EXPECT_NE(send(filler(5, 40000)), OK);
    EXPECT_FALSE(root.exists(recipe_path(5)));
    EXPECT_EQ(get_recipe_usage(), in_use);
    const auto replacement = filler(0, 40000);
    auto changed = replacement;
    changed[30] ^= 0x55;
    EXPECT_EQ(send(changed), OK);
    EXPECT_EQ(stored(0), changed);
    EXPECT_EQ(get_recipe_usage(), in_use);
}

TEST_F(RecipeStoreTest, AFileSentInPiecesReplacesTheOldOneOnlyWhenComplete) {
    const auto old_file = recipe_file(4, two_items(), blocks_of({1}));
    const auto new_file = recipe_file(4, two_items(), blocks_of({1, 2, 3}));
    put(4, old_file);
    boot();
    ASSERT_EQ(init_write_file_from(), OK);
    set_write_file_from(new_file.data(), 20, BLOCK_FIRST);
    ASSERT_EQ(write_file_from(), OK);
    EXPECT_EQ(stored(4), old_file);  // not yet
    set_write_file_from(new_file.data() + 20, uint32_t(new_file.size() - 20), BLOCK_LAST);
    ASSERT_EQ(write_file_from(), OK);
    EXPECT_EQ(stored(4), new_file);
    EXPECT_EQ(get_recipe_usage(), new_file.size());
    // The area takes it over at the next start.
    EXPECT_EQ(in_area(4), old_file);
    boot();
    EXPECT_EQ(in_area(4), new_file);
    // A first piece shorter than a file head is a file error.
    EXPECT_EQ(write_recipe_data(new_file.data(), 13, 0x03), RECIPE_ERR_FILE);
}

// The process dies during an edit: after the new file is synced beside the
// old one (stage 1), or after the rename (stage 2).
TEST_F(RecipeStoreTest, APowerCutDuringAnEditLeavesTheOldOrTheNewFile) {
    const auto items = two_items();
    const auto old_file = recipe_file(3, items, blocks_of({1, 7}));
    const auto other = recipe_file(8, items, blocks_of({2}));
    std::vector<Block> added = blocks_of({1, 7});
    added.insert(added.begin() + 1, Block{4, "", {0x4444, 0x5555}});
    const auto new_file = recipe_file(3, items, added);
    for (int stage : {1, 2}) {
        SCOPED_TRACE(stage);
        put(3, old_file);
        put(8, other);
        boot();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            static int cut_at;
            cut_at = stage;
            recipe_write_hook = [](int s) {
                if (s == cut_at) _exit(0);
            };
            const auto t = table_with(0x4444, 0x5555);
            set_recipe_table(3, 4, t.data(), 2);
            _exit(1);  // the edit ended without reaching the cut
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        boot();
        EXPECT_EQ(stored(3), stage == 1 ? old_file : new_file);
        EXPECT_EQ(in_area(3), stage == 1 ? old_file : new_file);
        EXPECT_EQ(in_area(8), other);
        EXPECT_FALSE(root.exists(recipe_path(3) + "-PART"));
        EXPECT_EQ(get_recipe_usage(), stored(3).size() + other.size());
        EXPECT_EQ(get_recipe_area_used(), get_recipe_usage());
    }
}

TEST_F(RecipeStoreTest, MalformedFilesAreRefusedWithNine) {
    const auto items = two_items();
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<Case> cases;
    {
        // 101 items.
        std::vector<Item> many(101, Item{"i", US16, reg(0), 2});
        cases.push_back({"item count above 100", recipe_file(1, many, {})});
    }
    {
        // The block count claims a block more than the file holds.
        auto f = recipe_file(1, items, blocks_of({1, 2}));
        const size_t count_at = f.size() - 2 * (2 + 2 + 6) - 1;
        ASSERT_EQ(f[count_at], 2);
        f[count_at] = 3;
        cases.push_back({"block past the file", f});
    }
    {
        // A name length pointing past the file.
        auto f = recipe_file(1, items, blocks_of({1}));
        f[f.size() - 6 - 3] = 200;
        cases.push_back({"name past the file", f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(1, c.file);
        boot();
        EXPECT_EQ(check_exist_recipe_file(1, 1, 0), RECIPE_ERR_FILE);
        std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> t{};
        EXPECT_EQ(get_recipe_table(1, 1, t.data()), 0);
        const auto v = table_with(1, 2);
        EXPECT_EQ(set_recipe_table(1, 1, v.data(), 2), RECIPE_ERR_FILE);
        EXPECT_EQ(delete_recipe_file(1, 1), RECIPE_ERR_FILE);
        EXPECT_EQ(stored(1), c.file);
    }
}

TEST_F(RecipeStoreTest, AFileWhoseLengthPassesTheAreaEndsTheWalk) {
    const auto first = recipe_file(1, two_items(), blocks_of({1}));
    put(1, first);
    boot();
    // A file head behind the first file in the area whose length reaches
    // past the area's end (as erased memory after a torn copy would).
    BYTE* area = get_recipe_file_address(1);
    ASSERT_NE(area, nullptr);
    BYTE* next = area + first.size();
    const auto second = recipe_file(2, two_items(), blocks_of({1}));
    std::copy(second.begin(), second.end(), next);
    next[0] = 0x7F;  // file length: 2 GB
    EXPECT_EQ(get_recipe_file_address(2), nullptr);
    EXPECT_EQ(check_exist_recipe_file(2, 1, 0), RECIPE_ERR_FILE);
    EXPECT_EQ(check_exist_recipe_file(1, 1, 0), 0);
}

// Unknown item types carry no device and no value: the walk and the parser
// agree, and an edit keeps the item.
TEST_F(RecipeStoreTest, ItemsOfOtherTypesHaveNoDeviceAndNoValue) {
    std::vector<Item> items = {{"a", US16, reg(1), 2}, {"note", 7, {}, 0}, {"b", HEX32, reg(2), 4}};
    put(2, recipe_file(2, items, {{1, "", {5, 6}}, {3, "x", {7, 8}}}));
    boot();
    std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> t{};
    ASSERT_EQ(get_recipe_table(2, 3, t.data()), 3);
    EXPECT_EQ(t[0].value, 7u);
    EXPECT_EQ(t[1].value, 0u);
    EXPECT_EQ(t[2].value, 8u);
    t[0].value = 0xAAAA;
    t[2].value = 0xBBBBCCCC;
    ASSERT_EQ(set_recipe_table(2, 2, t.data(), 3), 0);
    EXPECT_EQ(stored(2), recipe_file(2, items, {{1, "", {5, 6}}, {2, "", {0xAAAA, 0xBBBBCCCC}}, {3, "x", {7, 8}}}));
}

// The bitmap decompressor: the seed, the token rules, the ring and its
// spill area, chunking, LZ4 blocks made by liblz4, and refusal of corrupt
// or truncated streams.
#include "bitmap_fixtures.h"
#include "graphics/unpack_bmp.h"

#include <gtest/gtest.h>

#include <random>

using namespace bitmap_fixtures;

namespace {

constexpr int N = UNPACK_RING_SIZE;

// Output expected from a stream of literal tokens carrying `data`.
Bytes literal_tokens(const Bytes& data) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += 128) {
        const size_t n = std::min<size_t>(128, data.size() - i);
        out.push_back(uchar(n - 1));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    return out;
}

Bytes counting_bytes(size_t n, int salt) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uchar(i * 7 + size_t(salt) + (i >> 8));
    return b;
}

TEST(Unpack, SeedRuns) {
    struct Run {
        int first, last;
        uchar value;
    } runs[] = {{0, 7, 0x11},     {8, 15, 0xCC},    {16, 23, 0x33},   {24, 31, 0x99},
                {32, 39, 0x66},   {40, 47, 0x0F},   {48, 55, 0xF0},   {56, 63, 0xCC},
                {64, 79, 0x55},   {80, 95, 0x88},   {96, 111, 0x44},  {112, 127, 0x22},
                {128, 191, 0x00}, {192, 255, 0xFF}};
    for (const Run& r : runs)
        for (int i = r.first; i <= r.last; ++i) ASSERT_EQ(RefWindowInit[size_t(i)], r.value) << i;
    init_unpacktbl();
    EXPECT_EQ(unpk_worktblptr, 256);
    EXPECT_EQ(0, std::memcmp(unpk_worktbl, RefWindowInit.data(), 256));
}

TEST(Unpack, WindowSizesOfTheModel) {
#if PANEL_RGB565
    EXPECT_EQ(UNPACK_RING_SIZE, 57472);
    EXPECT_EQ(UNPACK_WINDOW_SIZE, 57600);
#else
    EXPECT_EQ(UNPACK_RING_SIZE, 63872);
    EXPECT_EQ(UNPACK_WINDOW_SIZE, 64000);
#endif
}

TEST(Unpack, TokenRules) {
    struct Case {
        const char* name;
        Bytes stream;
        Bytes want;
    };
    Bytes repeat = {0x7E};
    repeat.insert(repeat.end(), 128, 0x7E);
    repeat.push_back(0x33);
    Bytes seed_tail(RefWindowInit.end() - 3, RefWindowInit.end());
    const Case cases[] = {
        // Distance 256 at the first position reads the seed from its start.
        {"reference into the seed", {0x87, 0x00, 0x5A}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x5A}},
        // Distance 1 repeats the byte just written.
        {"distance one", {0x00, 0x7E, 0xFF, 0xFF, 0x33}, repeat},
        {"literals", {0x02, 1, 2, 3, 0x00, 4}, {1, 2, 3, 4}},
        // o = 253: three bytes back from the first position: the seed's end.
        {"seed end", {0x82, 253, 0x01}, {seed_tail[0], seed_tail[1], seed_tail[2], 0x01}},
        // Distance 2, length 5: an overlapping copy alternates.
        {"overlap", {0x01, 0xA, 0xB, 0x84, 254, 0xC}, {0xA, 0xB, 0xA, 0xB, 0xA, 0xB, 0xA, 0xC}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stored s(c.stream);
        Bytes out;
        uchar* after = nullptr;
        ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(c.want.size()), UNPACK_MODE_OWN, &out, &after));
        EXPECT_EQ(out, c.want);
        EXPECT_EQ(after, s.end());
    }
}

TEST(Unpack, LiteralEndingAtTheRingEndWrapsThePosition) {
    // 256 seed bytes plus runs of 128 fill the ring exactly.
    ASSERT_EQ((N - 256) % 128, 0);
    Bytes data = counting_bytes(size_t(N - 256), 1);
    Bytes more = {9, 8, 7, 6, 5};
    Bytes stream = literal_tokens(data);
    Bytes tail = literal_tokens(more);
    stream.insert(stream.end(), tail.begin(), tail.end());
    Stored s(stream);
    init_unpacktbl();
    uchar* pos = s.data();
    uchar* chunk = nullptr;
    const DWORD expected = DWORD(data.size() + more.size());
    int32_t n = unpack_bmp(&pos, &chunk, expected, UNPACK_MODE_OWN, s.end());
    ASSERT_EQ(n, int32_t(data.size()));
    EXPECT_EQ(chunk, unpk_worktbl + 256);
    EXPECT_EQ(0, std::memcmp(chunk, data.data(), data.size()));
    EXPECT_EQ(unpk_worktblptr, 0);
    n = unpack_bmp(&pos, &chunk, DWORD(more.size()), UNPACK_MODE_OWN, s.end());
    ASSERT_EQ(n, int32_t(more.size()));
    EXPECT_EQ(chunk, unpk_worktbl);
    EXPECT_EQ(Bytes(chunk, chunk + n), more);
    EXPECT_EQ(pos, s.end());
}

TEST(Unpack, LiteralOverTheRingEndComesBackWholeThenReferencesReachBehindIt) {
    // Runs up to 40 bytes before the ring's end, then a 100-byte run: 60
    // bytes land in the spill area and at the ring's start.
    Bytes lead = counting_bytes(size_t(N - 40 - 256), 2);
    Bytes run = counting_bytes(100, 3);
    Bytes stream = literal_tokens(lead);
    Bytes t = literal_tokens(run);
    stream.insert(stream.end(), t.begin(), t.end());
    // Then distance 256: the bytes 256 behind position 60 lie before the
    // ring's end.
    stream.insert(stream.end(), {0x87, 0x00, 0xEE});
    Stored s(stream);
    Bytes whole = lead;
    whole.insert(whole.end(), run.begin(), run.end());
    Bytes ref(whole.end() - 256, whole.end() - 248);
    ref.push_back(0xEE);

    init_unpacktbl();
    uchar* pos = s.data();
    uchar* chunk = nullptr;
    const DWORD expected = DWORD(whole.size() + ref.size());
    int32_t n = unpack_bmp(&pos, &chunk, expected, UNPACK_MODE_OWN, s.end());
    ASSERT_EQ(n, int32_t(whole.size()));
    EXPECT_EQ(0, std::memcmp(chunk, whole.data(), whole.size()));  // contiguous
    EXPECT_EQ(unpk_worktblptr, 60);
    EXPECT_EQ(0, std::memcmp(unpk_worktbl, run.data() + 40, 60));
    n = unpack_bmp(&pos, &chunk, DWORD(ref.size()), UNPACK_MODE_OWN, s.end());
    ASSERT_EQ(n, int32_t(ref.size()));
    EXPECT_EQ(chunk, unpk_worktbl + 60);
    EXPECT_EQ(Bytes(chunk, chunk + n), ref);
}

TEST(Unpack, ChunkLongerThanAskedShowsACorruptStream) {
    Stored s(literal_tokens(counting_bytes(128, 4)));
    init_unpacktbl();
    uchar* pos = s.data();
    uchar* chunk = nullptr;
    EXPECT_EQ(unpack_bmp(&pos, &chunk, 10, UNPACK_MODE_OWN, s.end()), 128);
    Bytes out;
    EXPECT_FALSE(unpack_all(s.data(), s.end(), 10, UNPACK_MODE_OWN, &out));
}

TEST(Unpack, RoundTripsInBothSchemes) {
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes noise(100000);
    for (auto& b : noise) b = uchar(rng());
    Bytes runs;
    for (int i = 0; i < 3000; ++i) runs.insert(runs.end(), size_t(rng() % 200 + 1), uchar(rng()));
    Bytes mixed = counting_bytes(70000, 5);
    for (size_t i = 0; i < mixed.size(); i += 97) std::fill_n(mixed.begin() + long(i), 40, uchar(i));
    const Case cases[] = {
        {"one byte", {0x42}},
        {"a ring's worth", counting_bytes(size_t(N - 256), 6)},
        {"one past the ring", counting_bytes(size_t(N - 255), 6)},
        {"noise", noise},
        {"runs", runs},
        {"mixed", mixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            Stored s(own_pack(c.data));
            Bytes out;
            uchar* after = nullptr;
            std::vector<size_t> chunks;
            ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(c.data.size()), UNPACK_MODE_OWN, &out,
                                   &after, &chunks));
            EXPECT_EQ(out, c.data);
            EXPECT_EQ(after, s.end());
            for (size_t k : chunks) EXPECT_LE(k, size_t(UNPACK_CHUNK_LIMIT + 129));
            if (c.data.size() > size_t(N)) {
                EXPECT_GT(chunks.size(), 1u);
            }
        }
        {
            Stored s(lz4_pack(c.data));
            Bytes out;
            uchar* after = nullptr;
            ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(c.data.size()), UNPACK_MODE_LZ4, &out,
                                   &after));
            EXPECT_EQ(out, c.data);
            EXPECT_EQ(after, s.data());  // LZ4 mode leaves the position alone
        }
    }
}

TEST(Unpack, TruncatedOrCorruptStreamsAreRefused) {
    Bytes data = counting_bytes(5000, 8);
    Bytes own = own_pack(data);
    Bytes lz4 = lz4_pack(data);
    Bytes out;
    // Own scheme cut inside a token and at a token boundary short of the
    // expected length.
    for (size_t cut : {own.size() - 1, own.size() / 2, size_t(1)}) {
        SCOPED_TRACE(cut);
        Stored s(Bytes(own.begin(), own.begin() + long(cut)));
        EXPECT_FALSE(unpack_all(s.data(), s.end(), DWORD(data.size()), UNPACK_MODE_OWN, &out));
    }
    // LZ4: truncated, a damaged token, and a block that is simply too
    // short for what the bitmap needs.
    {
        Stored s(Bytes(lz4.begin(), lz4.begin() + long(lz4.size() / 2)));
        EXPECT_FALSE(unpack_all(s.data(), s.end(), DWORD(data.size()), UNPACK_MODE_LZ4, &out));
    }
    {
        Bytes bad = lz4;
        bad[0] = 0xFF;
        bad[1] = 0xFF;
        Stored s(bad);
        EXPECT_FALSE(unpack_all(s.data(), s.end(), DWORD(data.size()), UNPACK_MODE_LZ4, &out));
    }
    {
        Stored s(lz4_pack(Bytes(100, 1)));
        EXPECT_FALSE(unpack_all(s.data(), s.end(), 5000, UNPACK_MODE_LZ4, &out));
    }
    // Empty input and nothing asked.
    {
        Stored s(Bytes{0x00, 0x01});
        uchar* pos = s.data();
        uchar* chunk = nullptr;
        EXPECT_EQ(unpack_bmp(&pos, &chunk, 1, UNPACK_MODE_OWN, s.data()), -1);
        EXPECT_EQ(unpack_bmp(&pos, &chunk, 0, UNPACK_MODE_OWN, s.end()), -1);
        EXPECT_EQ(unpack_bmp(&pos, &chunk, 0, UNPACK_MODE_LZ4, s.end()), -1);
    }
}

TEST(Unpack, Lz4BlockEndsWhereItsOutputDoes) {
    // A hand-made block: 4 literals "abcd", a match of 8 bytes at distance
    // 4, then the final 5 literals "VWXYZ": "abcd" "abcdabcd" "VWXYZ". The
    // stored data goes on after it (the next bitmap); the block alone is
    // decoded.
    const Bytes block = {0x44, 'a', 'b', 'c', 'd', 0x04, 0x00, 0x50, 'V', 'W', 'X', 'Y', 'Z'};
    const Bytes want = {'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'a', 'b', 'c', 'd', 'V', 'W', 'X', 'Y', 'Z'};
    Bytes stored = block;
    stored.insert(stored.end(), {0xF0, 0xFF, 0xFF, 0x00, 0x11});
    Bytes out;
    {
        Stored s(stored);
        ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(want.size()), UNPACK_MODE_LZ4, &out));
        EXPECT_EQ(out, want);
    }
    // The same block stored alone, ending at the end of the stored data.
    {
        Stored s(block);
        ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(want.size()), UNPACK_MODE_LZ4, &out));
        EXPECT_EQ(out, want);
    }
    // Headers that cannot belong to a block of that output: a distance
    // reaching before the output's start, and literals running past the
    // stored data.
    Bytes far = block;
    far[5] = 0x05;
    Bytes cut(block.begin(), block.end() - 1);
    for (const Bytes& bad : {far, cut}) {
        Stored s(bad);
        EXPECT_FALSE(unpack_all(s.data(), s.end(), DWORD(want.size()), UNPACK_MODE_LZ4, &out));
    }
    // A bitmap smaller than the block's output gets its own bytes: decoding
    // stops at the bitmap's size, inside the final literals and inside the
    // match.
    for (size_t size : {want.size() - 1, size_t(10)}) {
        SCOPED_TRACE(size);
        Stored s(block);
        ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(size), UNPACK_MODE_LZ4, &out));
        EXPECT_EQ(out, Bytes(want.begin(), want.begin() + long(size)));
    }
}

TEST(Unpack, Lz4BlockReplacedInPlaceIsDecodedAnew) {
    // Other data written where a block was drawn from before (not
    // registered anew) is decoded as it now stands.
    const Bytes a = counting_bytes(3000, 1), b(3000, 0x37);
    const Bytes za = lz4_pack(a), zb = lz4_pack(b);
    ASSERT_NE(za.size(), zb.size());
    Bytes area(std::max(za.size(), zb.size()) + 16, 0);
    std::copy(za.begin(), za.end(), area.begin());
    Stored s(area);
    Bytes out;
    ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(a.size()), UNPACK_MODE_LZ4, &out));
    EXPECT_EQ(out, a);
    std::copy(zb.begin(), zb.end(), s.data());
    ASSERT_TRUE(unpack_all(s.data(), s.end(), DWORD(b.size()), UNPACK_MODE_LZ4, &out));
    EXPECT_EQ(out, b);
}

TEST(Unpack, Lz4ClaimBeyondAnyBlockIsRefusedBeforeAllocating) {
    // Eight stored bytes cannot stand for a megabyte.
    Stored s(Bytes(8, 0x1F));
    uchar* pos = s.data();
    uchar* chunk = reinterpret_cast<uchar*>(&pos);
    EXPECT_EQ(unpack_bmp(&pos, &chunk, 1u << 20, UNPACK_MODE_LZ4, s.end()), -1);
    EXPECT_EQ(chunk, nullptr);
}

TEST(Unpack, CopyMemoryGoesForwardByteByByte) {
    uchar buf[8] = {5, 0, 0, 0, 0, 0, 0, 9};
    copy_memory(buf + 1, buf, 6);
    EXPECT_EQ(Bytes(buf, buf + 8), (Bytes{5, 5, 5, 5, 5, 5, 5, 9}));
    copy_memory(buf, buf + 7, 0);
    EXPECT_EQ(buf[0], 5);
}

}  // namespace

// Recipe data files built byte by byte from their format, and a root with
// the data folders whose recipe area is loaded as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/data_file_bytes.h"
#include "support/test_root.h"

namespace recipetest {

// Value types and their widths in a block.
constexpr uint8_t US16 = 1, HEX16 = 2, S16 = 17, BCD4 = 32;
constexpr uint8_t BCD8 = 16, HEX32 = 18, US32 = 129, S32 = 145;

struct Item {
    std::string name;
    uint8_t type = US16;
    FileDev dev;
    int8_t bytes = 2;
};
struct Block {
    uint8_t number = 0;
    std::string name;
    std::vector<uint32_t> values;  // one per item with a value type
};

inline int width(uint8_t type) {
    switch (type) {
    case US16: case HEX16: case S16: case BCD4: return 2;
    case BCD8: case HEX32: case US32: case S32: return 4;
    default: return 0;
    }
}


// The whole data file: head (both lengths, location 2, code 0x20, number),
// 8 head bytes, title, item records, block records.
inline std::vector<uint8_t> recipe_file(uint32_t number, const std::vector<Item>& items,
                                        const std::vector<Block>& blocks, const std::string& title = "recipe") {
    std::vector<uint8_t> body(8, 0);
    body.push_back(uint8_t(title.size()));
    body.insert(body.end(), title.begin(), title.end());
    body.push_back(0);
    body.push_back(uint8_t(items.size()));
    for (const Item& it : items) {
        body.push_back(uint8_t(it.name.size()));
        body.insert(body.end(), it.name.begin(), it.name.end());
        body.push_back(it.type);
        body.push_back(0);
        body.push_back(uint8_t(it.bytes));
        if (width(it.type) != 0) {
            const auto d = dev_bytes(it.dev);
            body.insert(body.end(), d.begin(), d.end());
        }
    }
    body.push_back(uint8_t(blocks.size()));
    for (const Block& b : blocks) {
        body.push_back(b.number);
        body.push_back(uint8_t(b.name.size()));
        body.insert(body.end(), b.name.begin(), b.name.end());
        size_t v = 0;
        for (const Item& it : items) {
            if (width(it.type) == 0) continue;
            put_be(body, v < b.values.size() ? b.values[v] : 0, width(it.type));
            ++v;
        }
    }
    return data_file_bytes(0x20, number, body);
}

// An internal word register (type 0xA6) in either device form.
inline FileDev reg(uint32_t addr) { return FileDev{0, 0, 0, 0xA6, addr}; }

inline std::string recipe_path(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "/qv/data/user/02-20-00%06X", number);
    return name;
}

// A recipe file of exactly `size` bytes with no items: block names fill it.
inline std::vector<uint8_t> filler(uint32_t number, uint32_t size) {
    // 14 head + 8 + title (1 + T + 1) + item count + block count.
    std::vector<Block> blocks;
    uint32_t used = 14 + 8 + 2 + 1 + 1;
    while (size - used > 2 + 255 + 255) {
        blocks.push_back({uint8_t(blocks.size()), std::string(255, 'x'), {}});
        used += 2 + 255;
    }
    uint32_t rest = size - used;  // filled by one more block and the title
    const uint32_t name = rest > 257 ? 255 : rest - 2;
    blocks.push_back({uint8_t(blocks.size()), std::string(name, 'y'), {}});
    rest -= 2 + name;
    EXPECT_LE(blocks.size(), 255u);
    auto f = recipe_file(number, {}, blocks, std::string(rest, 't'));
    EXPECT_EQ(f.size(), size);
    return f;
}

}  // namespace recipetest

// A data file as the panel stores it, for tests and harnesses: the 14-byte
// head (the length after the first word, the length after the second, the
// location 2, the file's code, its number; multi-byte fields big-endian)
// followed by the body. Free of the test framework, so that the fuzzing
// build takes it too.
#pragma once

#include <cstdint>
#include <vector>

// The low `n` bytes of `v`, most significant first.
inline void put_be(std::vector<uint8_t>& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> data_file_bytes(uint8_t code, uint32_t number, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> f;
    const uint32_t total = uint32_t(14 + body.size());
    put_be(f, total - 4, 4);
    put_be(f, total - 8, 4);
    f.push_back(2);
    f.push_back(code);
    put_be(f, number, 4);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

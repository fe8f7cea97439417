#include "drivers/drv_common.h"

// 1 when the first n bytes differ, 0 when they are the same.
extern "C" int _memcomp(const uint8_t* s1, const uint8_t* s2, int n) {
    for (int i = 0; i < n; ++i)
        if (s1[i] != s2[i]) return 1;
    return 0;
}

extern "C" uint8_t* _memcopy(uint8_t* s1, const uint8_t* s2, int n) {
    for (int i = 0; i < n; ++i) s1[i] = s2[i];
    return s1;
}

// The first c in s, or the terminating NUL when s holds no c.
extern "C" const char* _strchar(const char* s, int c) {
    while (*s != 0 && *s != static_cast<char>(c)) ++s;
    return s;
}

namespace drv {

int hex_value(uint8_t c) {
    if (c > 0x60) return c - 0x57;
    if (c > 0x40) return c - 0x37;
    if (c > 0x2F) return c - 0x30;
    return 0;
}

namespace {
int expected_chars = -1;
}  // namespace

void set_expected_answer(int chars) { __atomic_store_n(&expected_chars, chars, __ATOMIC_RELAXED); }
int get_expected_answer() { return __atomic_load_n(&expected_chars, __ATOMIC_RELAXED); }

}  // namespace drv

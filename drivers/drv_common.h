// Byte helpers every plug-in exports beside its slots. The panel's own
// code looks them up by name, so they keep C linkage and the names the
// panel asks for.
#pragma once

#include <cstdint>

extern "C" {
int _memcomp(const uint8_t* s1, const uint8_t* s2, int n);
uint8_t* _memcopy(uint8_t* s1, const uint8_t* s2, int n);
const char* _strchar(const char* s, int c);
}

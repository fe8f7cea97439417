// Scan-function table: every scan-table entry names its handler by a 16-bit
// function code. Codes 0x00-0xB1 (the part handlers) are found by direct
// index; the system-screen codes 0x1001-0x11BF by a search that ends at
// the row without a handler. Main-loop thread only (the walk and the task
// table).
#pragma once

#include <array>
#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"

// A handler takes the address of its entry (the first byte of its head)
// and returns a status.
typedef STATUS (*SCAN_FUNCTION)(uchar* entry);

typedef struct _SCAN_FUNC {
    uint16_t code;
    SCAN_FUNCTION func;
} SCAN_FUNC;

// Last code found by direct index (row n holds code n up to here).
inline constexpr uint16_t SCAN_FUNC_DIRECT_LAST = 0xB1;
// Code of the row that ends the search; it has no handler.
inline constexpr uint16_t SCAN_FUNC_END = 0x7FFF;
// 178 part rows, 207 system-screen rows (206 in the QV350 build, which has
// no 0x1159) and the end row.
inline constexpr int SCAN_FUNC_ROWS = PANEL_MODEL == MODEL_QV350 ? 385 : 386;

extern const std::array<SCAN_FUNC, SCAN_FUNC_ROWS> scan_func;

// Handler of the codes no part uses: "Dummy function called.FunCode = %x"
// with the entry's code. 0.
STATUS scan_dummy(uchar* entry);

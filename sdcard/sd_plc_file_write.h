// Writing of an uploaded PLC program, its comments and registers to the PLC
// folder through one 32,768-byte buffer. Main loop only.
#pragma once

#include <cstdint>

// A place for size bytes (at most 32,768) in the buffer, flushed first when
// fewer bytes are free; null when the flush failed or no file is open. The
// bytes reach the file at the next flush.
uint8_t* get_buffer_plc_file(uint32_t size);

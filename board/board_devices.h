// Host board: stand-ins for the panel's own devices.
//
// The pattern every device stand-in follows:
//  - Its state is one file at the device's own panel path mapped below the
//    board root ("/dev/gpio", "/dev/mtd0", "/dev/fb0", ...). Devices that
//    are plain files on the board already (sysfs controls, "/dev/shm")
//    need no stand-in: their paths simply map below the root.
//  - The file has a fixed binary layout, described in the stand-in's header,
//    with multi-byte fields little-endian. Every field is read and written
//    with positioned I/O (pread/pwrite), one call per field, so the panel,
//    the tools and the tests can touch the same file at the same time
//    without sharing a file position or seeing a half-written field.
//  - board_<dev>_create() writes the default state (a normal start with
//    nothing pressed or failing); board_create_devices() runs all of them
//    and is what mkroot and the test fixtures call.
//  - The panel side reaches a character device through small calls named
//    after what it does on the board (board_gpio_open/ioctl/close take the
//    board's request codes). A stand-in that keeps a descriptor open reopens
//    it when board_root_generation() changed.
//  - Tools and tests drive the inputs and read the outputs through host
//    calls of the same stand-in (board_gpio_set_line, ...), never by
//    poking the file layout themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/board_models.h"

// Creates the state file of a stand-in at a panel path (folders included)
// with `size` bytes of `fill`. An existing file is left as it is unless
// `replace` is set. Returns true when the file exists with that size
// afterwards.
bool board_create_state_file(std::string_view panel_path, size_t size, uint8_t fill, bool replace);

// Reads or writes `len` bytes at `offset` of a stand-in's state file in one
// positioned call. Return true only when all bytes moved.
bool board_read_state(std::string_view panel_path, size_t offset, void* data, size_t len);
bool board_write_state(std::string_view panel_path, size_t offset, const void* data, size_t len);

// Creates every device stand-in of the model with its default state. With
// `replace` the existing state (backup memory included) is thrown away.
bool board_create_devices(const BOARD_MODEL& model, bool replace);

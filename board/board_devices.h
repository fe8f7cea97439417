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
//  - A descriptor the panel holds on a small state file also maps the file
//    shared (board_device_read/write/count): the devices the panel polls
//    every millisecond or every main-loop pass (touch ADC, power-good and
//    DIP-switch lines, RTC) then cost no system call per sample, while the
//    tools and tests keep their positioned I/O on the same file (the kernel
//    keeps one copy of each page, so both see the same bytes).
//  - Tools and tests drive the inputs and read the outputs through host
//    calls of the same stand-in (board_gpio_set_line, ...), never by
//    poking the file layout themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_models.h"

// Creates the state file of a stand-in at a panel path (folders included)
// with `size` bytes of `fill`. An existing file is left as it is, whatever
// the panel wrote into it, unless `replace` is set; one of another size
// cannot be the device's state and is made anew on its own (and noted, see
// board_take_state_notes). Returns true when the file exists with that size
// afterwards.
bool board_create_state_file(std::string_view panel_path, size_t size, uint8_t fill, bool replace);

// What creating the stand-ins found and did about files it could not keep:
// the panel path, and what was wrong ("has 100 bytes, not 131072: made
// anew", "is not a file"). `failed` when the file could not be made.
struct BOARD_STATE_NOTE {
    std::string panel_path;
    std::string what;
    bool failed;
};
// The notes since the last call (and forgets them).
std::vector<BOARD_STATE_NOTE> board_take_state_notes();

// Reads or writes `len` bytes at `offset` of a stand-in's state file in one
// positioned call. Return true only when all bytes moved.
bool board_read_state(std::string_view panel_path, size_t offset, void* data, size_t len);
bool board_write_state(std::string_view panel_path, size_t offset, const void* data, size_t len);

// Creates a state file that holds `size` zero bytes without taking the room
// (a sparse file), for stand-ins of large devices such as the eMMC. With
// `replace` an existing file is zeroed in place.
bool board_create_sparse_file(std::string_view panel_path, size_t size, bool replace);

// Descriptors the panel keeps open on a stand-in. board_open_device opens a
// panel path below the root and remembers it; board_refresh_device, called
// by a stand-in before it uses such a descriptor, reopens the path under the
// current root onto the same descriptor number when the root changed since
// (tests give every case its own root; the panel keeps its descriptors for
// the life of the process). board_close_device forgets and closes it.
// A path that is no stand-in (a real device) is opened as it is and never
// refreshed.
int board_open_device(std::string_view panel_path, int flags);
void board_refresh_device(int fd);
int board_close_device(int fd);

// A descriptor that refers to a stand-in's state file (a regular file), not
// to a real device. Answered from memory for descriptors opened through
// board_open_device.
bool board_is_stand_in(int fd);

// Field access through a descriptor from board_open_device: through the
// shared mapping of its state file when the field lies inside it, else
// with pread/pwrite. Fields of 2, 4 or 8 bytes at their natural alignment
// are moved in one access. Return true only when all bytes moved (errno
// set otherwise).
bool board_device_read(int fd, size_t offset, void* data, size_t len);
bool board_device_write(int fd, size_t offset, const void* data, size_t len);
// Adds one to the little-endian 32-bit counter at `offset`.
bool board_device_count(int fd, size_t offset);

// Creates every device stand-in of the model with its default state. With
// `replace` the existing state (backup memory included) is thrown away.
bool board_create_devices(const BOARD_MODEL& model, bool replace);

// The panel path of the first stand-in of the model that the root lacks or
// that is not a file of its device's size; "" when every one is usable.
std::string board_find_unusable_device(const BOARD_MODEL& model);

// The panel path of the first folder or stand-in of a usable root that the
// panel cannot write (another user's root, a read-only one), with the
// reason in *error; "" when it can write them all.
std::string board_find_unwritable_path(const BOARD_MODEL& model, int* error);

// File in the root folder (not a panel path) that names the model mkroot
// prepared the root for: the tools need no --model, and panelapp of another
// model names the root's.
constexpr std::string_view ROOT_MODEL_FILE = ".board-model";
bool write_root_model(const std::string& root, const BOARD_MODEL& model);
// The model name recorded in a root ("" when none is).
std::string read_root_model(const std::string& root);

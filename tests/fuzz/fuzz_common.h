// Shared by the fuzz harnesses: a scratch board root for the process, the
// driver plug-ins of this build loaded by name, a stored data file made
// from the input, the panel's memory and scan tables laid out, a mounted
// card, the walks several decoder harnesses make alike, and md5sum
// answered in-process. What is here is the same in every harness that
// calls it; what a harness does its own way stays in the harness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drivers/plc_driver.h"
#include "kernel/types.h"
#include "recipe/recipe_data.h"
#include "toolcom/tool_frame.h"

// A fresh temporary folder made the board root for the rest of the run,
// with the panel's data folders; its path. The folder lies in /dev/shm
// (memory) where there is one, else in /tmp.
const std::string& fuzz_root();
// Writes bytes to a panel path below the fuzz root (folders made; nothing
// is written where a folder cannot be made).
void fuzz_write_file(const std::string& panel_path, const uint8_t* data, size_t size);
// Removes everything in a panel folder below the fuzz root (the folder stays).
void fuzz_clear_folder(const std::string& panel_path);

// The set-up of the harnesses that serve panel-memory requests: signals
// blocked (the timer threads signal), the fuzz root, standard output
// dropped, the board's devices, the memory map and the machine, and the
// panel's internal areas (internal words, history, system-menu words and
// bits) registered in the device value cache with their read requests.
void fuzz_start_panel_memory();

// Frames bytes as the tool port's receive thread frames them, one at a
// time into the receive buffer; at every step that ends a frame (complete
// or refused) calls on_frame with its status, kind and length, then starts
// the next frame. A frame that fills the buffer without an end is dropped.
void fuzz_frame_tool_bytes(const uint8_t* data, size_t size,
                           const std::function<void(RCV_STATUS st, uint8_t kind, uint32_t len)>& on_frame);

// A plug-in of the QV310/QV320 interface built beside this harness, or null.
const PLC_DRIVER* fuzz_load_plugin(const char* name);
// Every shipped plug-in with a few requests of its protocol (reads, a
// write, and what its frames need: link tokens, the C-mode bit write), so
// that its answer check knows what an answer must hold; loaded on the first
// call (a plug-in that does not load has a null drv).
struct FUZZ_PLUGIN {
    const char* name;
    std::vector<std::string> requests;
    const PLC_DRIVER* drv = nullptr;
};
std::vector<FUZZ_PLUGIN>& fuzz_plugins();

// The input as a stored data file: a heap block of exactly its size (a read
// past it is an AddressSanitizer error) whose header's two length words
// state that size, as the loader of the data image guarantees. Null for an
// input shorter than a file header.
std::unique_ptr<uint8_t[]> fuzz_stored_file(const uint8_t* data, size_t size);

// The board's devices, the memory map, a cleared machine configuration,
// the machine information and the scan tables, as the start-up lays them
// out (frame buffer too with `fb`).
void fuzz_start_panel(bool fb);
// The scan table as the start-up leaves it, so that what one input
// appended does not fill the table for the next.
void fuzz_clear_scantable();
// fuzz_start_panel with a frame buffer, then the canvases, the current
// screen and the task table: the panel the compilers of screen data (screen,
// flowing display, write device, system menu) run in.
void fuzz_start_compiler();
// Whether the scan table from the segment at `from` is a chain of whole
// entries (each at least 6 bytes, inside the table) closed by the end mark:
// what every compile must leave, whatever it was fed.
bool fuzz_segment_ends(const uchar* from);
// Aborts unless a compile into the watch segment answered 0 or -1 and left
// that segment closed (or the table full, where nothing more was written).
void fuzz_check_watch_compile(int result);

// The input as a stored file (fuzz_stored_file) handed to `decode` with
// the device work cleared, as before every compile or decode on the panel;
// nothing for an input shorter than a file header. Returns libFuzzer's 0.
int fuzz_decode_stored(const uint8_t* data, size_t size, const std::function<void(uchar* file)>& decode);
// The input's first byte (what it picks is the harness's) and the rest as a
// stored file, handed to `decode` as fuzz_decode_stored does; nothing for
// an empty input.
int fuzz_decode_picked(const uint8_t* data, size_t size, const std::function<void(uint8_t how, uchar* file)>& decode);
// The recipe item table the recipe and PLC-file decoders fill, as the jobs
// keep one: a global of exactly RECIPE_TABLE_MAX rows, so that a row
// written past it is an AddressSanitizer error in every harness alike.
extern RECIPE_TABLE fuzz_recipe_table[RECIPE_TABLE_MAX];

// The data-logging setting of a stored file decoded into cleared logging
// areas, as the start-up decodes it, so that nothing of the last input is
// mistaken for this one's.
void fuzz_load_logging(const uchar* file);
// The device names of an area's logged devices, walked as the logging
// start-up reads them (each name read to its end, so that a length the file
// states is followed all the way).
void fuzz_walk_logging_names(int area);
// The data-logging setting forgotten: nothing of a file may outlive it.
void fuzz_forget_logging();

// A PLC-file setting's head parsed, then every window of rows a job walks
// decoded into fuzz_recipe_table; aborts where a count leaves its range.
// The head's row count (-1 or 0 for a refused file).
int fuzz_walk_plcfile_rows(const uchar* file);

// Standard output to /dev/null (the card code's messages), the SD driver
// and file layer started and the card created and mounted, as a panel with
// a card in its slot has it.
void fuzz_mount_card();
// A name from the input made plain for a file of the card: no '/', not "."
// or "..", never empty, at most 40 characters; so that whatever the input,
// its files stay inside the folder the harness fills.
std::string fuzz_plain_name(const uint8_t* p, size_t n);
// The card harnesses' input is a list of records split at 0x00 bytes, a
// file each with its name up to a 0x01 byte. The next record, from `*at`
// (at most `size`) up to the next 0x00 or the end; `*at` moves past its 0x00.
std::span<const uint8_t> fuzz_next_record(const uint8_t* data, size_t size, size_t* at);
// The file of a record: its name up to the first 0x01 byte (made plain)
// and the bytes after that byte (none where there is no 0x01).
struct FUZZ_FILE {
    std::string name;
    std::span<const uint8_t> bytes;
};
FUZZ_FILE fuzz_split_file(std::span<const uint8_t> rec);

// board_run answers "md5sum FILE" in-process, with the text md5sum prints;
// every other program goes to the real runner. A run of the real md5sum
// costs a process start per input.
void fuzz_md5sum_in_process();

// The harness entry points (libFuzzer's names).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

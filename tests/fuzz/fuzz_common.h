// Shared by the fuzz harnesses: a scratch board root for the process, the
// driver plug-ins of this build loaded by name, a stored data file made
// from the input, the panel's memory and scan tables laid out, and md5sum
// answered in-process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/plc_driver.h"

// A fresh temporary folder made the board root for the rest of the run,
// with the panel's data folders; its path. The folder lies in /dev/shm
// (memory) where there is one, else in /tmp.
const std::string& fuzz_root();
// Writes bytes to a panel path below the fuzz root (folders made; nothing
// is written where a folder cannot be made).
void fuzz_write_file(const std::string& panel_path, const uint8_t* data, size_t size);
// Removes everything in a panel folder below the fuzz root (the folder stays).
void fuzz_clear_folder(const std::string& panel_path);

// A plug-in of the QV310/QV320 interface built beside this harness, or null.
const PLC_DRIVER* fuzz_load_plugin(const char* name);

// The input as a stored data file: a heap block of exactly its size (a read
// past it is an AddressSanitizer error) whose header's two length words
// state that size, as the loader of the data image guarantees. Null for an
// input shorter than a file header.
std::unique_ptr<uint8_t[]> fuzz_stored_file(const uint8_t* data, size_t size);

// The board's devices, the memory map, a cleared machine configuration,
// the machine information and the scan tables, as the start-up lays them
// out (frame buffer too with `fb`).
void fuzz_start_panel(bool fb);

// board_run answers "md5sum FILE" in-process, with the text md5sum prints;
// every other program goes to the real runner. A run of the real md5sum
// costs a process start per input.
void fuzz_md5sum_in_process();

// The harness entry points (libFuzzer's names).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

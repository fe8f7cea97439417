// Shared by the fuzz harnesses: a scratch board root for the process, and
// the driver plug-ins of this build loaded by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/plc_driver.h"

// A fresh temporary folder made the board root for the rest of the run,
// with the panel's data folders; its path.
const std::string& fuzz_root();
// Writes bytes to a panel path below the fuzz root (folders made).
void fuzz_write_file(const std::string& panel_path, const uint8_t* data, size_t size);

// A plug-in of the QV310/QV320 interface built beside this harness, or null.
const PLC_DRIVER* fuzz_load_plugin(const char* name);

// The harness entry points (libFuzzer's names).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

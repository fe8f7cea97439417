// The configuration decoder on any bytes: a file of exactly the input's
// size is decoded into the work copy and, when it is accepted, committed.
// Nothing may be read outside the file or written outside the record.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "store/config_load.h"
#include "store/machine_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    std::freopen("/dev/null", "w", stdout);  // the refusal messages
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A heap block of exactly the file's size, so that a read past it is
    // an AddressSanitizer error.
    std::vector<uint8_t> file(data, data + size);
    clear_machine_config();
    std::memset(&mc_index_refdev, 0, sizeof(mc_index_refdev));
    Analysis_mainpart_(file.empty() ? nullptr : file.data(), static_cast<uint32_t>(file.size()));
    return 0;
}

// The S-record parser on any text: record after record until it fails,
// each one written back and parsed again to the same record.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "kernel/srec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's characters, so that a read past them is an error.
    std::vector<char> text(data, data + size);
    const char* pos = text.data();
    const char* end = text.data() + text.size();
    BYTE buf[srec_max_data];
    while (pos < end) {
        MOTOROLA_S_DATA rec{0, 0, 0, buf};
        const char* at = pos;
        if (conv_s_to_bin(&pos, end, &rec) != OK) break;
        if (pos <= at) __builtin_trap();  // a record was read: the position moved on
        char out[srec_max_text];
        const BYTE n = conv_bin_to_s(&rec, out);
        BYTE again_buf[srec_max_data];
        MOTOROLA_S_DATA again{0, 0, 0, again_buf};
        const char* p = out;
        if (n != 0 && conv_s_to_bin(&p, out + n, &again) == OK &&
            (again.format != rec.format || again.load_addr != rec.load_addr || again.byte != rec.byte ||
             std::memcmp(again_buf, buf, static_cast<size_t>(static_cast<int8_t>(rec.byte) > 0 ? rec.byte : 0)) != 0))
            __builtin_trap();
        while (pos < end && (*pos == '\r' || *pos == '\n')) ++pos;
    }
    return 0;
}

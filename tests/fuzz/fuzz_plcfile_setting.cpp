// The PLC-file setting decoder on any bytes: the input is a stored setting
// file (code 0x21); its head is parsed, then every window of 100 rows a job
// walks and the device name and comment of the first and last rows (into a
// buffer of the size the CSV writer gives, and into one of a single byte). Whatever the
// bytes, the decoders stay inside the file, fill at most the 100 rows of
// the table and never write past the text buffer.
//
// Seeds: PLC-file settings written in the format (make_seeds).
#include <cstdlib>
#include <memory>

#include "fuzz_common.h"
#include "compiler/analysis_recipe.h"
#include "recipe/plc_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_stored(data, size, [](const uchar* f) {
        const int rows = fuzz_walk_plcfile_rows(f);
        // Exactly the buffer's size: a write past it is an AddressSanitizer error.
        constexpr size_t text_bytes = 4096;
        std::unique_ptr<char[]> text(new char[text_bytes]);
        std::unique_ptr<char[]> one(new char[1]);
        // The texts of the first rows, the last ones and the numbers just
        // outside: each look-up walks the rows from the start, so every row
        // of a 4096-row setting would make one input cost seconds.
        for (int n = -1; n <= rows; n = (n >= 8 && n < rows - 2) ? rows - 2 : n + 1) {
            if (Get_plcfile_dev_letter(f, nullptr, n, text.get(), text_bytes) > int(text_bytes)) std::abort();
            if (Get_plcfile_comment(f, nullptr, n, text.get(), text_bytes) > int(text_bytes)) std::abort();
            if (Get_plcfile_dev_letter(f, nullptr, n, one.get(), 1) > 1) std::abort();
            if (Get_plcfile_comment(f, nullptr, n, one.get(), 1) > 1) std::abort();
        }
        plcfile_info = {};
    });
}

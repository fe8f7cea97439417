// The recipe-file decoder on any bytes: the input is a stored recipe file
// (code 0x20); its items are decoded with the values of every block number
// a recipe job can ask for (0-99) and of one that is not stored. Whatever
// the bytes, the decoder stays inside the file and fills at most the 100
// rows of the table.
//
// Seeds: recipe files written in the format (make_seeds).
#include <cstdlib>

#include "fuzz_common.h"
#include "compiler/analysis_recipe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz_decode_stored(data, size, [](const uchar* file) {
        for (int block = 0; block <= 100; ++block) {
            const int n = Analysis_recipe(file, int16_t(block), fuzz_recipe_table);
            if (n < -1 || n > RECIPE_TABLE_MAX) std::abort();
            if (n < 0) break;  // the items did not fit: every block is refused alike
        }
        Analysis_recipe(file, -1, fuzz_recipe_table);
    });
}

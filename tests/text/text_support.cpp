#include "text_support.h"

#include "store/own_config.h"

BYTE* test_font_file = nullptr;

// The double-byte font file's fixed area comes from the stored files in
// the panel; this program does not link them (see CMakeLists.txt).
BYTE* get_font_data_address() { return test_font_file; }

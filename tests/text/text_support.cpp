#include "text_support.h"

BYTE* test_font_file = nullptr;
int test_updated_flag = 0;

extern "C" {
BYTE* __wrap__Z21get_font_data_addressv() { return test_font_file; }
int __wrap__Z16get_updated_flagv() { return test_updated_flag; }
}

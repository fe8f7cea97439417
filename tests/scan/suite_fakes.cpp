// What this suite's handlers need beyond the shared scan fakes: the data
// image their bitmaps are addressed in (none: the lamp tests give their
// pictures as image offsets and only record them); the landscape screen
// comes from the shared compiler fakes.
#include "store/data_file.h"
#include "store/machine_config.h"

BYTE* malloc_area1 = nullptr;

// The kernel's utilities (linked for the packed-BCD arithmetic of the
// switch actions) report failed calls; this suite has no compiler fakes
// to take them, so they go to put_message here.
#include <cstring>

#include "kernel/message.h"
int put_call_error(const char* call, const char* func, int line, const char* label, int err, int spaces) {
    return put_message("%s%s func = [%s] Line = [%d] %s = [%s]", call, spaces == 1 ? "" : " ", func, line, label,
                       std::strerror(err));
}

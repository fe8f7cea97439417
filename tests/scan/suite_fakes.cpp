// What this suite's handlers need beyond the shared scan fakes: the data
// image their bitmaps are addressed in (none: the lamp tests give their
// pictures as image offsets and only record them) and a landscape screen
// for the rectangle geometry.
#include "store/data_file.h"
#include "store/machine_config.h"

BYTE* malloc_area1 = nullptr;
BOOL is_vertical() { return FALSE; }

// What this suite's handlers need beyond the shared scan fakes: the data
// image their bitmaps are addressed in (none: the lamp tests give their
// pictures as image offsets and only record them); the landscape screen
// comes from the shared compiler fakes.
#include "store/data_file.h"
#include "store/machine_config.h"

BYTE* malloc_area1 = nullptr;

// Storing incoming data files block by block.
#pragma once

#include "kernel/types.h"

STATUS init_write_file_from();

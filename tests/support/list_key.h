// A switch part (code 34) whose action sends a list code to a list part
// (10 line up, 26 page up, 42 line down, 58 page down, 74 acknowledge or
// take, 90 guidance, 106 delete): the shared builder of
// scansupport/screen_parts.h, a momentary press area at LCD (left, top),
// width x height.
#pragma once

#include "scansupport/screen_parts.h"

using screenfile::list_key_part;

// Scan entries of a data part (value watcher, index reads, reversal,
// drawing, input), built while a screen is compiled.
#pragma once

#include <cstdint>

// Index-referenced data parts of the current screen, counted while it is
// compiled.
extern int16_t No_Datapart_UseIndexRef;

// Index-device reads and the error bits of index reads and data inputs.
#pragma once

// Clears every error bit of both sets (at start and at every screen change).
void clear_index_refdev_err();

// Watch segment of the scan table built from the configuration.
#pragma once

// Builds the segment; the result is always null, read as success.
void* MachineconfToScantable();

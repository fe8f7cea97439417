// Splash pictures in the raw eMMC areas.
#pragma once

// Copies the default splash picture over the active splash area; 0, or -1
// when memory, the read or the write fails.
int image_splash_def_write();

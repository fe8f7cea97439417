// PLACEHOLDERS of the firmware subsystem, removed when the real code lands.
// They do nothing and report failure; nothing here is the feature.
#include "firmware/splash.h"

// PLACEHOLDER: the splash areas are not built yet; nothing is written.
int image_splash_def_write() { return -1; }

// Graphics services the configuration code calls that are not built yet;
// their stand-in definitions are in graphics_placeholders.cpp.
#pragma once

void set_default_icon_rect(void);           // battery icon place for the orientation

// Wait icon, drawn frame by frame while stored data are deleted.
int draw_wait_icon(void);
int erase_wait_icon(void);

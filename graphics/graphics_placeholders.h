// Graphics services the configuration code calls that are not built yet;
// their stand-in definitions are in graphics_placeholders.cpp.
#pragma once

void set_default_icon_rect(void);           // battery icon place for the orientation

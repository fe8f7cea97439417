// Objects of the screen and data compiler that the configuration decoder
// sets and that are not built yet; their stand-in definitions are in
// compiler_placeholders.cpp.
#pragma once

// -1: the configuration's version has bit 15 set, so the next user screen
// is refused once; 0 otherwise.
extern int is_version_NG;

// Services of the device access and PLC communication side that are not
// built yet; their stand-in definitions are in plccom_placeholders.cpp.
#pragma once

// Loads a PLC driver file into the slot its name selects; 0 or -1.
int setup_plc_drv(const char* path);

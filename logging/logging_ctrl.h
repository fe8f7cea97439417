// Data logging's answers to the PLC-side devices: the logging control
// device (four words; for area k with g = k / 8 and b = k % 8, word 2g bit b
// stops the area, word 2g+1 bit b asks for a clear, bits 8 + b of the same
// words are the panel's writing and cleared answers), the device that
// stops all SD writing of data logging, and the sampling-complete notice of
// device-triggered areas. Called by the trigger watchers of
// scan/scan_data_logging (the stop device's release is the CSV module's,
// logging_csv.h); main-loop thread only.
#pragma once

#include "kernel/types.h"

// Reads the four control words from the device cache.
STATUS get_data_logging_ctrl_device();
// 1 (and the area marked stopping) when the control device is set and the
// area's stop bit is on.
BOOL is_stop_data_logging_watch(int area);
// 1 (and the mark cleared) when the area is marked stopping and its stop
// bit is off.
BOOL is_start_data_logging_watch(int area);
// 1 while the control device stops the area.
BOOL is_stopping_data_log(int area);
// A clear request (bit on, no clear in progress).
BOOL is_clear_data_logging_memory(int area);
// Clears the area and sets its cleared answer.
STATUS clear_data_logging_memory(int area);
// The clear request went off after a clear.
BOOL is_cleared_data_logging_memory(int area);
// Drops the cleared answer.
STATUS cleared_data_logging_memory(int area);
// Writes the area's changed answer bits.
STATUS update_data_logging_ctrl_device(int area);
// Writes 0 to the area's sampling-complete device.
STATUS data_logging_smp_comp_notice_off(int area);

// ---- the rest of the control device and the single output devices ----
// No area stopped, clearing or waiting for a clear (start-up).
STATUS init_data_logging_ctrl();
// The SD writer left the area: a clear that waited for it runs now.
STATUS check_clear_data_logging_memory(int area);
// The SD writer starts on the area: its writing bit on and written (NG when
// it was already on; OK without a control device).
STATUS set_data_logging_writing_area(int area);
// The writing bit off and written, with a changed cleared bit.
STATUS cancel_data_logging_writing_area(int area);
// The control device, the SD-writing device, and both, are PLC devices
// (their writes go through the PLC write queue).
BOOL is_plc_device_logging_control();
BOOL is_plc_device_sd_control_writing();
BOOL is_plc_device_data_logging();
// Writes the one-byte flag to the SD-writing device when it is configured.
STATUS set_sd_device_control_writing(int flag);
STATUS set_sd_device_control_writing_on();
STATUS set_sd_device_control_writing_off();
// Writes the one-byte flag to a device-trigger area's notice device.
STATUS data_logging_smp_comp_notice_on(int area, int flag);

// Factory self-test: two background jobs started from the shipping test
// screens. The test job checks the MRAM once, then every 300 ms the PLC
// serial port, the firmware version written by the test equipment (whose
// arrival passes the USB link), the SD card and (QV310, QV320) the
// Ethernet result the test equipment writes; the partition job prepares
// the data partition. Each item's result is a word of the system-menu
// device: 0 not yet tested, 1 failed, 2 passed.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Result words of the system-menu device.
inline constexpr uint32_t BGTEST_WORD_VERSION = 200;
inline constexpr uint32_t BGTEST_WORD_USB = 201;
inline constexpr uint32_t BGTEST_WORD_COM = 202;
inline constexpr uint32_t BGTEST_WORD_SD = 203;
inline constexpr uint32_t BGTEST_WORD_MRAM = 204;
inline constexpr uint32_t BGTEST_WORD_NAND = 205;
// Written by the test equipment; 1 means the Ethernet link passed.
inline constexpr uint32_t BGTEST_WORD_ETHER = 206;
inline constexpr uint16_t BGTEST_UNTESTED = 0;
inline constexpr uint16_t BGTEST_FAILED = 1;
inline constexpr uint16_t BGTEST_PASSED = 2;
// The panel-internal register (device type 0xA6) that takes the expected
// firmware version.
inline constexpr uint8_t BGTEST_VERSION_DEV_TYPE = 0xA6;
inline constexpr uint32_t BGTEST_VERSION_DEV_ADDR = 2047;
// Pause between the test job's passes.
inline constexpr uint32_t BGTEST_PASS_MS = 300;

// Starts both jobs once per run; later calls do nothing. Always 0.
int start_bgtest();
// Both factory background tests passed.
extern "C" BOOL is_background_test_complete();
// Clears words 200-204 and the version word; word 205 is 2 when the data
// partition is already mounted and sound, else 0.
void init_bgtest_dev();
// One status request to the PLC with the test settings, on the line
// handed over for it: 0 answered, -1 otherwise.
int com_port_test();
// Checks the version word: a non-zero value passes the USB link, and the
// version when it equals the panel's firmware version.
void version_test(BOOL* usb_ok, BOOL* version_ok);
// The two jobs (run by start_bgtest in their own threads).
void* do_bgtest(void* arg);
void* do_nand_init(void* arg);

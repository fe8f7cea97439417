// Fixture of the host-run suite: panelapp started as a process on a root
// that mkroot prepared, driven and read back through the host tools
// (panelsim, fbdump) and the root's stand-in files, with a ZB PLC
// simulator on the serial line when a test needs one.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/test_root.h"

// The ZB unit the panel addresses on the serial line: the serial station
// is unit 0 on QV310/QV320; QV350 takes the unit of the device reference,
// which the configuration of place_zb_config gives as 1.
constexpr uint8_t kZbUnit = kOldForm ? 1 : 0;

// What a tool run printed and how it ended.
struct ToolRun {
    int status = -1;  // as waitpid gives it
    std::string out;  // standard output and standard error
};

// Runs a program of this build (under the target's emulator in a cross
// build) and waits for it.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args);

// An RGB picture as fbdump writes it.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top down
    bool bright(int x, int y) const {
        const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
        return p[0] > 128 && p[1] > 128 && p[2] > 128;
    }
    // Where the bright pixels lie, for a failure message.
    std::string bright_box() const;
};

// A PNG file as fbdump writes it (8-bit RGB, no filters); false for
// anything else.
bool read_png(const std::string& path, Picture* pic);

class HostRun : public ::testing::Test {
protected:
    TestRoot root;
    pid_t pid = -1;

    void SetUp() override;
    void TearDown() override;

    // The root as `mkroot --model <this model> --root DIR` lays it out.
    void make_root();
    // A machine configuration with the ZB PLC (model 6) on the serial port,
    // unit 1, the basic-communication word area at D100 and bit area at
    // R200, `retries` retries of `wait_sec` seconds each and the display
    // option `disp`; and the shipped ZB driver as driver file 0.
    void place_zb_config(uint8_t retries = 1, uint8_t wait_sec = 1, uint8_t disp = 2);
    // The MC-protocol PLC (model 42) on the serial port, station 0, 9600 8O1,
    // with the basic-communication word area at D0 and the bit area in the
    // word device D10; and the shipped MC-protocol driver as driver file 0.
    void place_melq_config();
    // QV310/QV320: the ZB PLC (model 6) as model slot 1, the Ethernet
    // port's, with one station (1, unit 1) at 127.0.0.1:`port` over TCP or
    // UDP (`method`), no model on the serial port, the basic-communication
    // word area at the station's D100 and bit area at its R200; and the
    // shipped ZB driver as driver file 1.
    void place_zb_ether_config(uint8_t method, uint16_t port);
    // A shipped driver plug-in (its file name in the build's driver folder
    // of this model's interface) as driver file `slot` (0 by default).
    void place_driver(const char* file, int slot = 0);
    // The serial node "/dev/ttymxc0" as a link to a pseudo-terminal slave.
    void link_serial(const std::string& slave);

    // Starts panelapp on the root with the start-up trace and -p 0 (the
    // first serial node); its output goes to "/panelapp.log" of the root.
    void start_panel(const std::vector<std::string>& extra = {});
    // Waits (at most ms) until the trace shows the step.
    bool wait_step(const std::string& step, int ms = 30000);
    // Waits (at most ms) until the output holds the text.
    bool wait_output(const std::string& text, int ms = 30000);
    std::string output() const;
    // Sends sig and waits (at most ms) for the end; the waitpid status, or
    // -1 when panelapp did not end in time (it is then killed, and the
    // test fails with what each of its threads was doing). An ending
    // panel takes its port threads down; on cores shared with busy loops
    // and other test programs it was seen to need more than 30 s.
    int stop_panel(int sig, int ms = 120000);
    // Each thread of the process: its name, its state and the kernel
    // function it waits in, one line each (for a panel that does not end).
    static std::string thread_states(pid_t pid);

    // What the LCD shows, through fbdump (run on a copy of the frame
    // memory, so that the picture is of exactly the frame memory read; a
    // frame memory the same as at the last dump gives the last picture
    // without running fbdump again: a test that waits for a picture reads
    // the LCD hundreds of times, and most reads find it unchanged).
    bool dump_screen(Picture* pic);
    // The error box in LCD coordinates (landscape: the top right 96 x 32).
    bool error_box_shown();
    // panelsim with these words after --root DIR.
    ToolRun panelsim(const std::vector<std::string>& words);

private:
    std::string dumped_fb_;  // the frame memory of the last dump
    Picture dumped_;         // and fbdump's picture of it
};

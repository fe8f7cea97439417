// Shared set-up of the read-road tests: the device-table fixture's areas,
// a line that records every telegram handed to the serial port, a driver in
// slot 0 with a small answer format of its own, a hand-driven clock, and
// stand-ins for the request sources the scheduler chooses between.
//
// The test driver's answers: '!' and four hexadecimal digits per item
// (most significant first); "E" and four digits is a PLC error answer with
// that code; any other first character fails the frame check.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../devtable/fixture.h"
#include "plccom/device_table.h"

namespace road {

struct Fakes {
    std::vector<std::string> sent;                   // telegrams handed to the serial port
    std::function<void()> line;                      // puts plc_send_buff on a line when set
    std::vector<std::pair<uint16_t, int>> errors;    // put_plc_error(code, category)
    int speed_changes = 0;                           // retry_plc_connect
    int redraws = 0;                                 // chgscr_for_redraw
    std::vector<std::pair<int, int>> graph_draw;     // set_linegraph_do_draw(part, flag)
    // Request sources.
    std::string write_text = "WRITE";
    bool write_queued = false;                       // is_exist_write_device
    int creates = 0;                                 // create_write_denbun
    bool recipe = false;
    std::string recipe_text = "RECIPE";
    bool refer = false;                              // a one-shot read is queued
    READ_DENBUN* refer_entry = nullptr;              // the entry find_refer_denbun borrows
    // One-to-many station states of the addressed station.
    bool station_waiting = false;
    bool station_retrying = false;
    int set_waits = 0;                               // set_com_error_status_wait
    int retry_timers = 0;                            // start_retry_timer
    // Driver answers.
    errcd_t long_timeout = 0;                        // slot 11 query 4
};
extern Fakes fk;

class RoadTest : public devtest::DevTableTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the test over (for tables of cases).
    void fresh() {
        TearDown();
        SetUp();
    }
    // Advances the panel's millisecond clock.
    void advance(uint32_t ms);
    // Publishes a frame as a port thread does.
    void answer(const std::string& frame, uint8_t kind = 1);
    // One pass of the main loop's line service: the answer first, then the
    // next request. The device-change result of the pass.
    int pass();
    // Registers D-kind word ranges and builds the read table.
    void build(const std::vector<std::pair<uint32_t, int>>& ranges);
    std::string entry_text(const READ_DENBUN* d) { return devtest::req_text(d); }
    // The request of the screen's section that starts at a D address.
    READ_DENBUN* entry_at(uint32_t addr) {
        for (READ_DENBUN* d = dentbl_local; d != nullptr && d < dentbl_end; ++d)
            if (d->dev_tbl.bgn_addr == addr) return d;
        ADD_FAILURE() << "no request at " << addr;
        return dentbl_local;
    }
    uint16_t value_of(uint32_t addr);
};

// Word device kind used throughout.
constexpr uint8_t D = 0x26;

}  // namespace road

// The line tests of a plug-in against its PLC simulator on a
// pseudo-terminal: the simulator of the station, the plug-in, a packet, the
// panel's end of the line (opened by the suite's SetUp, which knows the
// line's character format), the port settings kept and put back, and one
// exchange of a telegram.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

#include "drvsupport/line_exchange.h"

template <class SIM, class PACKET = TestPacket, class BASE = ::testing::Test>
class PluginOnPty : public BASE {
protected:
    // follow_on: the plug-in sends the write of a bit write on by itself
    // after its read is answered (see exchange_on_line).
    PluginOnPty(int station, const char* plugin, bool follow_on)
        : sim(station), drv(plugin), follow_on_(follow_on) {}

    SIM sim;
    DrvPlugin drv;
    std::unique_ptr<PACKET> packet_ = std::make_unique<PACKET>();
    PACKET& tp = *packet_;
    PLC_CONFIG saved = plc_com_config;
    int fd = -1;

    // The simulator serves on a pseudo-terminal whose other end is opened
    // raw, for a plug-in whose line is eight bits without parity.
    void open_raw_pty() {
        std::string path;
        ASSERT_GE(sim.open_pty(&path), 0);
        fd = open_raw_line(path);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        sim.stop();
        if (fd >= 0) close(fd);
        plc_com_config = saved;
    }

    LineResult exchange(const uint8_t* text, int len, int wait_ms = 3000) {
        return exchange_on_line(drv, tp, fd, text, len, wait_ms, follow_on_);
    }
    // The request the plug-in builds for a read range or a write record,
    // exchanged; the build must succeed.
    template <class RANGE>
    LineResult send_read(RANGE rd) {
        uint8_t text[64];
        int n = drv.read(&rd, text);
        EXPECT_GT(n, 0);
        return exchange(text, n);
    }
    template <class RECORD>
    LineResult send_write(RECORD w) {
        uint8_t text[160];
        int n = drv.write(&w, text);
        EXPECT_GT(n, 0);
        return exchange(text, n);
    }

private:
    bool follow_on_;
};

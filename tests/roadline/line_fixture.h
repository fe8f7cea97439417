// Fixture of the line suite: a fresh root with the real memory map and
// backup memory, the shipped ZB plug-in loaded from the root, the serial
// port opened on a pseudo-terminal whose other end the ZB PLC simulator
// serves, and the panel's clock driven by hand. A "pass" is what the main
// loop does for the line on each turn: take an answer, then send.
#pragma once

#include <string>
#include <vector>

#include "plcport/port_fixture.h"
#include "plccom/plc_device.h"
#include "zbsim.h"

class LineTest : public PortTest {
protected:
    zbsim::Simulator sim{0};

    void SetUp() override;
    void TearDown() override;

    // One turn of the main loop's line service; the device-change result.
    int pass();
    // Waits until the port thread has published a frame for the main loop,
    // then runs a pass. Fails the test when nothing arrives.
    int exchange();
    // Exchanges until cond holds (at most `limit` exchanges).
    bool exchange_until(const std::function<bool()>& cond, int limit = 40);
    // Advances the panel's millisecond clock.
    void advance(uint32_t ms);
    // Waits until the simulator has seen n requests in all.
    bool seen(size_t n) {
        return eventually([&] { return sim.requests().size() >= n; });
    }

    // Registers a PLC device range (bytes) for cyclic reading.
    void watch(uint8_t type, uint32_t addr, int bytes);
    // Builds the read requests of everything registered.
    void build_reads();
    uint16_t cached(uint8_t type, uint32_t addr);
};

// The ZB data register kind, word access.
inline constexpr uint8_t D = 0x26;

// A ZB device reference on the serial station.
PLC_DEVICE zb_device(uint8_t type, uint32_t addr);
// A request or answer text as the ZB protocol frames it: '%', the body,
// the block check (exclusive-or of every character before it, two
// upper-case hexadecimal digits) and CR.
std::string zb_frame(const std::string& body);

// The slave protocols in-process: a fresh root with the memory map, backup
// memory and device cache holding the panel's internal areas, the serial
// station current with a configurable PLC model, a fake driver whose send
// slot records every telegram put on the line, and the timers on a
// hand-driven clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "support/fake_drivers.h"
#include "support/test_root.h"

namespace memtest {

// calc_bcc over the text as two upper-case hexadecimal digits.
std::string bcc(const std::string& s);
// "?" + unit + command + data + BCC + CR.
std::string frame(const std::string& unit, const std::string& cmd, const std::string& data);
// The error reply for unit and code.
std::string nak(const std::string& unit, int code);
// The write reply.
std::string ack(const std::string& unit, const std::string& cmd);

}  // namespace memtest

class MemcomTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The PLC model of the serial station (slot 0), and its port kind.
    void set_plc_model(uint8_t model);
    // The panel's millisecond clock reads `ms` now.
    void at(uint64_t ms);

    // A request on the PLC port (kind 6): served, then the reply path run
    // once; what went on the line (empty for no reply).
    std::string ask(const std::string& req);
    // Publishes a PLC-port frame of `kind` without serving it.
    void publish(const std::string& bytes, uint8_t kind);
    // Telegrams the send slot put on the line since the last call, joined.
    std::string sent();
    // Runs `what` once inside the next send, after the telegram is on the
    // line: what the port thread does when the master answers at once.
    void on_next_send(std::function<void()> what);

    // Panel memory through the value cache.
    uint16_t reg(uint32_t addr);
    void set_reg(uint32_t addr, uint16_t v);
    uint16_t relay(uint32_t word);
    void set_relay(uint32_t word, uint16_t v);
    uint16_t hist(uint32_t word);
    // The little-endian word at byte `pos` of the backup memory chip.
    uint16_t mram_word(int pos);

    // The class-4 error is pending with that code.
    bool slave_error(int code);
    bool no_slave_error();

private:
    fakedrv::DriverTable drivers_;
};

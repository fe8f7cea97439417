// Shared set-up of the link tests: a link on unit 3 with a word link
// device, a small in-process driver in slot 0, a hand-driven clock, and
// records of what the link queued, raised and showed.
#pragma once

#include <string>
#include <vector>

#include "plccom/link_ctrl.h"
#include "support/test_root.h"

namespace linktest {

// A queued bit write: word index and bit index from the link device, value.
struct BitWrite {
    int word;
    int bit;
    int flag;
    bool operator==(const BitWrite&) const = default;
};
// A queued word write: device address, byte count, the bytes.
struct WordWrite {
    uint32_t addr;
    int bytes;
    std::vector<uint8_t> value;
    bool internal;
};

struct Records {
    std::vector<BitWrite> bits;
    std::vector<WordWrite> words;
    int put_various = 0;      // put_various_error calls
    int cleared_class3 = 0;   // clear_various_error(3) calls
    int notices = 0;          // draw_sw_disable
    int notice_clears = 0;    // clear_sw_disable
    int attaches = 0;         // attach_plc_com
};
extern Records rec;

constexpr uint32_t LINK_ADDR = 1000;
constexpr uint8_t WORD_D = 0x26;  // word access, kind 6

class LinkTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void advance(uint32_t ms);
    // The members, running, PLC-occupied and occupying words.
    void words(uint32_t w0, uint32_t w1 = 0, uint32_t w2 = 0, uint32_t w3 = 0);
    // The token as sent.
    std::string token_text() const;
    // Puts a link message in the drivers' token backup buffer.
    void heard(const std::string& text);
};

// The block check of a text: the exclusive-or of its bytes as two
// upper-case hexadecimal digits.
std::string bcc(const std::string& s);
// A token as the link builds it.
std::string make_token(int dst, int src, char status, char version, uint32_t w0, uint32_t w1, uint32_t w2,
                       uint32_t w3);

}  // namespace linktest

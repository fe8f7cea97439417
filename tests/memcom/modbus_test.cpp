// The Modbus RTU slave core and its reply path: CRC, every function, the
// exceptions and their order, broadcasts, other stations and damaged
// frames. Requests and replies are worked out by hand from the standard.
#include <string>
#include <vector>

#include "kernel/machine_info.h"
#include "memcom/memcom_fixture.h"
#include "plcutil/plcutil.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The standard CRC-16 of Modbus, bit by bit (independent of the panel's
// table form), appended low byte first.
Bytes with_crc(Bytes b) {
    // The register starts at all ones. Each byte is folded into the low half and shifted out over
    // eight steps, and a 1 leaving at the bottom applies the reflected polynomial 0xA001.
    uint16_t crc = 0xFFFF;
    for (uint8_t x : b) {
        crc ^= x;
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
}

// Address and quantity go high byte first. For functions 0x05 and 0x06, q carries the value
// instead. Without data the result also serves as the expected reply to a write, which repeats
// these first six bytes. The byte count is taken from data.size(), so a wrong count is made by
// passing too much data.
Bytes req(uint8_t addr, uint8_t fc, uint16_t a, uint16_t q, const Bytes& data = {}, bool count = false) {
    Bytes b{addr, fc, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), static_cast<uint8_t>(q >> 8),
            static_cast<uint8_t>(q)};
    if (count) b.push_back(static_cast<uint8_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return with_crc(b);
}

// Built from iterators because frames contain zero bytes, at which a C string would end.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// Adds the Modbus route to the fixture: frames are published as kind 7 and served by their own
// function, but leave through the same check_memcom_send as the "?" replies, so both protocols can
// be mixed in one test.
class ModbusTest : public MemcomTest {
protected:
    // A request through the PLC port (kind 7) and the reply path.
    Bytes modbus(const Bytes& r) {
        publish(str(r), 7);
        process_modbus_rtu_com();
        check_memcom_send();
        const std::string s = sent();
        return Bytes(s.begin(), s.end());
    }
    Bytes exception(uint8_t addr, uint8_t fc, uint8_t code) {
        // An exception reply is five bytes: the station, the function with its top bit set (0x03
        // becomes 0x83), the code and the CRC.
        return with_crc({addr, static_cast<uint8_t>(fc | 0x80), code});
    }
};

TEST_F(ModbusTest, CrcOfTheStandardExample) {
    // Read 10 holding registers of slave 1: the CRC bytes are C5 CD.
    uint8_t m[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    // The array has two spare bytes for the CRC; the return value is the length including them.
    EXPECT_EQ(add_crc_code(m, 6), 8);
    EXPECT_EQ(m[6], 0xC5);
    EXPECT_EQ(m[7], 0xCD);
    EXPECT_TRUE(is_valid_crc_val(m, 8));
    m[7] ^= 0x01;
    EXPECT_FALSE(is_valid_crc_val(m, 8));
}

TEST_F(ModbusTest, Exceptions) {
    // A start outside the area gives code 2, while a valid start whose range runs past the end
    // gives 3: register 2048 against 2 registers at 2047. The largest quantities follow from the
    // one-byte count in the reply: 127 registers are 254 bytes and 2040 coils are 255, and one
    // more of either would need 256.
    const struct {
        const char* what;
        Bytes r;
        uint8_t code;  // 0: answered normally
    } cases[] = {
        {"function 0x02", req(1, 0x02, 0, 1), 1},
        {"function 0x2B", req(1, 0x2B, 0, 1), 1},
        {"0x03 of 128", req(1, 0x03, 0, 128), 3},
        {"0x03 of 127", req(1, 0x03, 0, 127), 0},
        {"0x04 of 128", req(1, 0x04, 0, 128), 3},
        {"0x01 of 2041", req(1, 0x01, 0, 2041), 3},
        {"0x01 of 2040", req(1, 0x01, 0, 2040), 0},
        {"0x03 at 2047 of 1", req(1, 0x03, 2047, 1), 0},
        {"0x03 at 2047 of 2", req(1, 0x03, 2047, 2), 3},
        {"0x03 at 2048", req(1, 0x03, 2048, 1), 2},
        {"0x03 at 9080 of 8", req(1, 0x03, 9080, 8), 2},
        {"0x01 at coil 4096", req(1, 0x01, 4096, 1), 2},
        {"0x01 past coil 4095", req(1, 0x01, 4095, 2), 3},
        {"0x05 value 0x1234", req(1, 0x05, 0, 0x1234), 3},
        {"0x05 at coil 4096", req(1, 0x05, 4096, 0xFF00), 2},
        {"0x06 at 2048", req(1, 0x06, 2048, 1), 2},
        {"0x06 into the clock, value 7", req(1, 0x06, 9080, 7), 0},
        {"0x06 into the clock, value 8", req(1, 0x06, 9080, 8), 2},
        {"0x10 count byte not 2 q", req(1, 0x10, 0, 2, {0, 1, 0, 2, 0, 3}, true), 3},
        {"0x0F count byte too large", req(1, 0x0F, 0, 8, {0xFF, 0x00}, true), 3},
        {"0x03 one byte too long", with_crc({1, 3, 0, 0, 0, 1, 0}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes got = modbus(c.r);
        if (c.code != 0) {
            EXPECT_EQ(got, exception(1, c.r[1], c.code));
            EXPECT_TRUE(slave_error(c.code));
        } else {
            // Five bytes is also the length of an exception, so it is the unchanged function code
            // that proves a normal answer.
            ASSERT_GE(got.size(), 5u);
            EXPECT_EQ(got[1], c.r[1]);
            EXPECT_TRUE(no_slave_error());
        }
    }
}

TEST_F(ModbusTest, ReadsOfRegistersCoilsAndTheClock) {
    set_reg(10, 0x1234);
    set_reg(11, 0xABCD);
    EXPECT_EQ(modbus(req(1, 0x03, 10, 2)), with_crc({1, 3, 4, 0x12, 0x34, 0xAB, 0xCD}));
    // Function 0x04 reads the same registers as 0x03.
    EXPECT_EQ(modbus(req(1, 0x04, 11, 1)), with_crc({1, 4, 2, 0xAB, 0xCD}));
    EXPECT_EQ(modbus(req(1, 0x03, 10, 0)), with_crc({1, 3, 0})) << "quantity 0: byte count 0";

    // Coils 16-25: relay word 1 all set, word 2 bit 0 set (coil 32 not read).
    set_relay(1, 0xFFFF);
    set_relay(2, 0x0001);
    // Ten coils take two bytes. The second holds coils 24 and 25 as 0x03, and its unused bits are
    // 0 although the relays behind them are set.
    EXPECT_EQ(modbus(req(1, 0x01, 16, 10)), with_crc({1, 1, 2, 0xFF, 0x03}));
    // The range crosses a word border: coils 30 and 31 end relay word 1, 32 is bit 0 of word 2 and
    // 33 is off, giving binary 0111.
    EXPECT_EQ(modbus(req(1, 0x01, 30, 4)), with_crc({1, 1, 1, 0x07})) << "coils 30-33";

    // The clock is held in plain decimal and sent as BCD, one value per register, so 56 seconds
    // arrive as 0x56.
    machine_info.systime = DATETIME{56, 34, 12, 15, 3, 24, 5};
    EXPECT_EQ(modbus(req(1, 0x03, 9080, 7)),
              with_crc({1, 3, 14, 0, 0x56, 0, 0x34, 0, 0x12, 0, 0x15, 0, 0x03, 0, 0x24, 0, 0x05}));
}

TEST_F(ModbusTest, Writes) {
    EXPECT_EQ(modbus(req(1, 0x06, 100, 0xBEEF)), req(1, 0x06, 100, 0xBEEF));
    EXPECT_EQ(reg(100), 0xBEEF);
    // The reply to 0x10 repeats the address and quantity but not the data.
    EXPECT_EQ(modbus(req(1, 0x10, 200, 2, {0x12, 0x34, 0x56, 0x78}, true)), req(1, 0x10, 200, 2));
    EXPECT_EQ(reg(200), 0x1234);
    EXPECT_EQ(reg(201), 0x5678);

    // 0x05 on coil 17 sets bit 1 of relay word 1, and clears it again.
    EXPECT_EQ(modbus(req(1, 0x05, 17, 0xFF00)), req(1, 0x05, 17, 0xFF00));
    EXPECT_EQ(relay(1), 0x0002);
    EXPECT_EQ(modbus(req(1, 0x05, 17, 0x0000)), req(1, 0x05, 17, 0x0000));
    EXPECT_EQ(relay(1), 0x0000);

    // Clock window writes are accepted and change nothing.
    const DATETIME before = machine_info.systime;
    EXPECT_EQ(modbus(req(1, 0x10, 9080, 2, {0, 1, 0, 2}, true)), req(1, 0x10, 9080, 2));
    EXPECT_EQ(modbus(req(1, 0x06, 9081, 3)), req(1, 0x06, 9081, 3));
    // Seconds and minutes are compared because the two writes aimed at words 9080 and 9081.
    EXPECT_EQ(machine_info.systime.tm_sec, before.tm_sec);
    EXPECT_EQ(machine_info.systime.tm_min, before.tm_min);
}

TEST_F(ModbusTest, ThreeHundredCoilsChangeExactlyTheirRange) {
    // Coils 5-304 from 38 data bytes, alternating 1 and 0 from coil 5;
    // first byte low.
    for (uint32_t w = 0; w < 21; ++w) set_relay(w, 0);
    // 0x55 has bits 0, 2, 4 and 6 set. 38 bytes hold 304 bits for 300 coils, and two of the four
    // spare bits are 1, so a write that ignored the quantity would switch on coils 305 and 307.
    Bytes data(38, 0x55);
    ASSERT_EQ(modbus(req(1, 0x0F, 5, 300, data, true)), req(1, 0x0F, 5, 300));
    for (int c = 0; c < 336; ++c) {
        const bool on = ((relay(static_cast<uint32_t>(c / 16)) >> (c % 16)) & 1) != 0;
        // The range starts at bit 5 of word 0 and ends at bit 0 of word 19, so coils sharing a
        // word with either end must stay off.
        const bool want = c >= 5 && c < 305 && (c - 5) % 2 == 0;
        EXPECT_EQ(on, want) << "coil " << c;
    }
}

TEST_F(ModbusTest, BroadcastIsCarriedOutWithoutAReply) {
    EXPECT_TRUE(modbus(req(0, 0x06, 300, 0x4242)).empty());
    EXPECT_EQ(reg(300), 0x4242);
    // No reply is due, so the frame and the processing flag must be released without one.
    EXPECT_EQ(plc_take_received(), 0);
    EXPECT_EQ(plc_rcv_processing, 0);
    // A failing broadcast still shows its error, silently.
    EXPECT_TRUE(modbus(req(0, 0x02, 0, 1)).empty());
    EXPECT_TRUE(slave_error(1));
}

TEST_F(ModbusTest, OtherStationsAndDamagedFramesAreIgnored) {
    set_reg(300, 7);
    EXPECT_TRUE(modbus(req(2, 0x06, 300, 9)).empty()) << "another station";
    // An unsupported function sent to another station raises no error here, so the station must be
    // told apart before the function is judged.
    EXPECT_TRUE(modbus(req(2, 0x02, 0, 1)).empty());
    EXPECT_EQ(reg(300), 7);
    EXPECT_TRUE(no_slave_error());

    // Steps of 7 through the 64 bits hit each of the eight bytes at least once. Bit 0 turns
    // address 1 into broadcast address 0, which would be carried out if the CRC were not checked.
    for (int bit = 0; bit < 8 * 8; bit += 7) {
        Bytes r = req(1, 0x06, 300, 9);
        r[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_TRUE(modbus(r).empty()) << "bit " << bit;
    }
    EXPECT_EQ(reg(300), 7);
    EXPECT_TRUE(no_slave_error());
    EXPECT_TRUE(modbus({1, 3}).empty()) << "too short for a CRC";
    EXPECT_EQ(plc_take_received(), 0);
}

TEST_F(ModbusTest, RelayBitWrittenByTheGeneralProtocolIsACoil) {
    using namespace memtest;
    EXPECT_EQ(ask(frame("01", "SRW", "00221")), ack("01", "SRW"));  // relay bit 0x22 = coil 34
    // Coil 34 is third in a read from 32, hence bit 2, or 0x04.
    EXPECT_EQ(modbus(req(1, 0x01, 32, 4)), with_crc({1, 1, 1, 0x04}));
    // Coil 47 is 2 * 16 + 15, bit F of relay word 2; together with bit 2 the word becomes 0x8004.
    EXPECT_EQ(modbus(req(1, 0x05, 47, 0xFF00)), req(1, 0x05, 47, 0xFF00));
    EXPECT_EQ(ask(frame("01", "SRR", "002F")), frame("01", "SRR", "01"));
    EXPECT_EQ(ask(frame("01", "WRR", "00020001")), frame("01", "WRR", "8004"));
}

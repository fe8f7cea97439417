// In-process stand-in drivers for the panel's driver table, shared by the
// suites that build request texts: one descriptor per slot, whose answers
// a test sets in `caps`, and whose request builders hand the record they
// were given, in whichever layout, to the suite's own text writers.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/plc_driver.h"
#include "plccom/plc_device.h"

namespace fakedrv {

// What the fake driver in a slot answers.
struct Caps {
    uint8_t words_per_frame = 4;
    uint8_t byte_order = 0;
    uint8_t word_order = 0;
    uint16_t q5 = 0;               // extended addressing
    uint16_t q6 = 0;               // takes the new layouts
    uint32_t only_bit_kinds = 0;   // bit k: kind k has no word form
    int write_len = -1;            // forced write text length; -1 the natural one
};
extern std::array<Caps, PLC_DRV_SLOTS> caps;

// A read range or a write record as a builder was given it. The layout is
// 'A' for the new one, 'B' for the old one, 'C' and 'D' for their V1_2
// forms.
struct Given {
    char layout;
    uint8_t dev_type;
    uint32_t bgn_addr;
    uint32_t end_addr;
    uint32_t dev_len;
    uint32_t dst_unit;
    int len;                       // a write's value length
};

// The suite's text writers; each answers the text's length, as a driver's
// builder does.
struct Writers {
    int (*read)(int slot, const Given& r, uint8_t* out);
    int (*write)(int slot, const Given& w, uint8_t* out);  // nullptr: no write builders
    bool only_bit;                 // the drivers answer which kinds have no word form
};

// Puts the fake driver of `slot`, as caps[slot] describes it, into the
// driver table.
void load_fake_driver(int slot, const Writers& writers);

// The descriptor of `slot`'s fake driver, for suites that put entries of
// their own into it after loading.
PLC_DRIVER& descriptor(int slot);

// A device reference: slot and station where the model has them (QV350:
// the station is the unit byte).
PLC_DEVICE device(uint8_t type, uint32_t addr, uint8_t slot = 0, uint16_t station = 0);

// The panel's driver table, active slot and table modes while a test runs
// on fake drivers.
class DriverTable {
public:
    // Saves them, empties the table, resets caps (with `words_per_frame`
    // for every slot), selects slot 0 with the modes off and loads slot 0's
    // fake driver.
    void install(uint8_t words_per_frame, const Writers& writers);
    // Puts back what install saved.
    void restore();

private:
    std::array<const PLC_DRIVER*, PLC_DRV_SLOTS> saved_{};
    int saved_idx_ = 0;
    BOOL saved_zb7_ = FALSE, saved_new_ = FALSE;
};

}  // namespace fakedrv

/*
 * Runs the handshake words that recipe and PLC-file jobs exchange with the PLC, working on one
 * four-word image, recipe_ctrl_value. A read fills words 0 to 2, the is_ tests judge those bits,
 * the complete, finish and set functions change the image, and nothing reaches the PLC until an
 * update function queues it. The error code must be in word 3 before a complete function runs,
 * because bit 15 is derived from it. Several setters also mark their bit, and only the PLC-file
 * write-back consults those marks.
 */
#include "recipe/recipe_ctrl.h"

#include "kernel/device_links.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

std::array<WORD, 4> recipe_ctrl_value{};

namespace {

// PLC-file write-back marks, one per bit the PLC-file jobs change.
struct ChangeMarks {
    BOOL error, write_off, read_off, continue_trans, write_end, read_end;
};
ChangeMarks marks{};

constexpr errcd_t SD_ERR_ACCESS = 0x1003;  // code 4: card absent or unreadable
constexpr errcd_t SD_ERR_WRITE = 0x1001;   // code 5: writing to the card failed

// True only when every bit of the mask is set.
bool has(WORD bits) { return (recipe_ctrl_value[0] & bits) == bits; }
// Request and done bits form a four-step handshake. For a write, word 0 = 0x0001 is started,
// 0x0101 is done but still requested (neither test holds), 0x0100 is finished and awaits
// acknowledgement, and 0 is idle.
BOOL started(WORD request, WORD done) { return has(request) && !has(done) ? TRUE : FALSE; }
BOOL finished(WORD request, WORD done) { return has(done) && !has(request) ? TRUE : FALSE; }

void put_bit(WORD bit, bool on) {
    if (on)
        recipe_ctrl_value[0] = WORD(recipe_ctrl_value[0] | bit);
    else
        recipe_ctrl_value[0] = WORD(recipe_ctrl_value[0] & ~bit);
}

// Bit 15 follows word 3 here, so a code left over from an earlier job would report this one as
// failed; jobs clear or set word 3 first.
void complete(WORD bit) {
    put_bit(bit, true);
    put_bit(RECIPE_CTRL_ERROR, recipe_ctrl_value[3] != 0);
}

// Reads into a local buffer, so a failed read leaves the image at its previous state. Word 3 is
// not fetched, which keeps the panel's own error code.
void read_ctrl(const PLC_DEVICE& dev) {
    WORD words[3] = {};
    if (get_device_value(&dev, words, 2, 3, 0x01) != OK) return;
    for (int i = 0; i < 3; ++i) recipe_ctrl_value[size_t(i)] = words[i];
}

PLC_DEVICE word_of(const PLC_DEVICE& org, uint32_t n) {
    PLC_DEVICE d = org;
    set_dev_addr(&d, get_dev_addr(&org) + n);
    return d;
}

void write_word(const PLC_DEVICE& org, int n) {
    PLC_DEVICE d = word_of(org, uint32_t(n));
    WORD v = recipe_ctrl_value[size_t(n)];
    set_write_device_(&d, 2, 0, &v, FALSE, FALSE);
}

// Sends a single bit rather than word 0, so request bits the PLC has changed since the last read
// are not overwritten from the image.
void write_bit(const PLC_DEVICE& org, int bit) {
    set_write_bit_device_(&org, 0, bit, uint8_t((recipe_ctrl_value[0] >> bit) & 1u), FALSE);
}

}  // namespace

void init_recipe_ctrl() {
    recipe_ctrl_value = {};
    marks = {};
}

void get_recipe_ctrl_device() { read_ctrl(machine_config.recipe_config.ctrl_dev); }
void get_plcfile_ctrl_device() { read_ctrl(machine_config.plcfile_config.ctrl_dev); }

BOOL is_started_write_recipe() { return started(RECIPE_CTRL_WRITE, RECIPE_CTRL_WRITE_END); }
BOOL is_started_read_recipe() { return started(RECIPE_CTRL_READ, RECIPE_CTRL_READ_END); }
BOOL is_started_delete_recipe() { return started(RECIPE_CTRL_DELETE, RECIPE_CTRL_DELETE_END); }
BOOL is_finished_write_recipe() { return finished(RECIPE_CTRL_WRITE, RECIPE_CTRL_WRITE_END); }
BOOL is_finished_read_recipe() { return finished(RECIPE_CTRL_READ, RECIPE_CTRL_READ_END); }
BOOL is_finished_delete_recipe() { return finished(RECIPE_CTRL_DELETE, RECIPE_CTRL_DELETE_END); }
// PLC-file jobs look only at the request bit; the done bit plays no part, unlike in the recipe
// tests above.
BOOL is_finished_write_plcfile() { return has(RECIPE_CTRL_WRITE) ? FALSE : TRUE; }
BOOL is_finished_read_plcfile() { return has(RECIPE_CTRL_READ) ? FALSE : TRUE; }
BOOL is_continue_trans_plcfile() { return has(RECIPE_CTRL_CONTINUE) ? TRUE : FALSE; }
// The word is taken as signed, so 0xFFFF becomes -1 and fails the range check of the recipe job.
int16_t get_recipe_file_number() { return int16_t(recipe_ctrl_value[1]); }
int16_t get_recipe_block_number() { return int16_t(recipe_ctrl_value[2]); }

void complete_write_recipe() {
    complete(RECIPE_CTRL_WRITE_END);
    marks.write_end = TRUE;
}
void complete_read_recipe() {
    complete(RECIPE_CTRL_READ_END);
    marks.read_end = TRUE;
}
void complete_delete_recipe() { complete(RECIPE_CTRL_DELETE_END); }
void finish_write_recipe() {
    put_bit(RECIPE_CTRL_WRITE_END, false);
    marks.write_end = TRUE;
}
void finish_read_recipe() {
    put_bit(RECIPE_CTRL_READ_END, false);
    marks.read_end = TRUE;
}
void finish_delete_recipe() { put_bit(RECIPE_CTRL_DELETE_END, false); }

// Code 0 clears bit 15 and still marks it, so the cleared state is written back too. Only codes 4
// and 5 go on to the SD alarm.
void set_recipe_ctrl_error(int code) {
    recipe_ctrl_value[3] = WORD(code);
    put_bit(RECIPE_CTRL_ERROR, code != 0);
    marks.error = TRUE;
    if (code != 4 && code != 5) return;
    err_code_table[ERR_CLASS_SD] = code == 4 ? SD_ERR_ACCESS : SD_ERR_WRITE;
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
    if (machine_config.sd_config.error.is_use) send_sd_error_device(1);
}

void set_continue_trans_on_plcfile() {
    put_bit(RECIPE_CTRL_CONTINUE, true);
    marks.continue_trans = TRUE;
}
void set_continue_trans_off_plcfile() {
    put_bit(RECIPE_CTRL_CONTINUE, false);
    marks.continue_trans = TRUE;
}
void set_write_off_plcfile() {
    put_bit(RECIPE_CTRL_WRITE, false);
    marks.write_off = TRUE;
}
void set_read_off_plcfile() {
    put_bit(RECIPE_CTRL_READ, false);
    marks.read_off = TRUE;
}
// Needs no mark, since the PLC-file write-back sends word 2 every time.
void set_plcfile_block_number(WORD number) { recipe_ctrl_value[2] = number; }

void update_recipe_ctrl_device() {
    const PLC_DEVICE& dev = machine_config.recipe_config.ctrl_dev;
    write_word(dev, 3);
    for (int bit : {15, 8, 9, 10}) write_bit(dev, bit);
}

void update_plcfile_ctrl_device() {
    const PLC_DEVICE& dev = machine_config.plcfile_config.ctrl_dev;
    write_word(dev, 2);
    write_word(dev, 3);
    if (marks.error) write_bit(dev, 15);
    if (marks.write_off) write_bit(dev, 0);
    if (marks.read_off) write_bit(dev, 1);
    if (marks.continue_trans) write_bit(dev, 4);
    if (marks.write_end) write_bit(dev, 8);
    if (marks.read_end) write_bit(dev, 9);
    marks = {};
}

// Link-time replacements (--wrap) of the receivers of the file writer. The
// names are the linker's forms of the C++ declarations; CMakeLists.txt lists
// the same names.
#include "receiver_fakes.h"

#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "kernel/qv_error.h"
#include "kernel/types.h"
#include "plccom/plc_drv.h"
#include "recipe/plc_file.h"
#include "sdcard/sd_drv.h"
#include "store/config_load.h"
#include "store/true_type.h"

// Puts controllable answers in place of the functions that the file writer hands its data to. Each
// wrapper looks at receivers.armed first: while it is clear the call passes on to the real
// function, and while it is set the answer comes from a field of this one shared object. Some
// wrappers also record their calls in it. A test sets the answers, arms the object, drives the
// writer and then reads the records. Nothing here resets the object, so answers and records last
// until a test clears them.
ReceiverFakes receivers;

extern "C" {
// Declared from the functions themselves: a stand-in whose signature
// drifts from its function fails to compile.
decltype(is_exist_sd_card) __wrap_is_exist_sd_card;
decltype(is_not_sdcopy) __wrap_is_not_sdcopy;
decltype(write_sound_sd) __wrap_write_sound_sd;
decltype(is_over_true_type_max) __wrap_is_over_true_type_max;
decltype(get_next_true_type_num) __wrap_get_next_true_type_num;
decltype(write_recipe_data) __wrap_write_recipe_data;
decltype(is_exist_recipe_data) __wrap_is_exist_recipe_data;
decltype(erase_recipe_data) __wrap_erase_recipe_data;
decltype(write_machine_config) __wrap_write_machine_config;
decltype(erase_machine_config) __wrap_erase_machine_config;
decltype(toolcom_recv_firmware) __wrap_toolcom_recv_firmware;
decltype(toolcom_recv_plcdriver) __wrap_toolcom_recv_plcdriver;
decltype(setup_plc_drv) __wrap_setup_plc_drv;
decltype(image_write) __wrap_image_write;
decltype(put_various_error) __wrap_put_various_error;

// Declared but not defined here: with --wrap the linker binds the __real_ name to the wrapped
// function, so passing a call on does not come back to the wrapper.
decltype(is_exist_sd_card) __real_is_exist_sd_card;
BOOL __wrap_is_exist_sd_card() {
    if (!receivers.armed) return __real_is_exist_sd_card();
    return receivers.sd_card ? TRUE : FALSE;
}

decltype(is_not_sdcopy) __real_is_not_sdcopy;
// The field states the opposite of the question: sd_copy_running = false answers TRUE.
BOOL __wrap_is_not_sdcopy() {
    if (!receivers.armed) return __real_is_not_sdcopy();
    return receivers.sd_copy_running ? FALSE : TRUE;
}

decltype(write_sound_sd) __real_write_sound_sd;
int __wrap_write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number) {
    if (!receivers.armed) return __real_write_sound_sd(bytes, count, flags, number);
    // Counts refused blocks too, while the bytes below are kept only for accepted ones. Two blocks
    // of 20 bytes answered with 0 leave a count of 2 and 40 bytes in a row; with another answer
    // only the count grows.
    ++receivers.sound_sd_blocks;
    if (receivers.sound_sd_answer == 0) receivers.sound_sd_bytes.insert(receivers.sound_sd_bytes.end(), bytes, bytes + count);
    return receivers.sound_sd_answer;
}

decltype(is_over_true_type_max) __real_is_over_true_type_max;
BOOL __wrap_is_over_true_type_max() {
    if (!receivers.armed) return __real_is_over_true_type_max();
    return receivers.true_type_full ? TRUE : FALSE;
}

decltype(get_next_true_type_num) __real_get_next_true_type_num;
// The number does not advance by itself; repeated calls get the same one until the test changes
// it.
WORD __wrap_get_next_true_type_num() {
    if (!receivers.armed) return __real_get_next_true_type_num();
    return receivers.next_true_type;
}

decltype(write_recipe_data) __real_write_recipe_data;
// The answer ignores the bytes and the flags, so each block of a file gets the same one. To refuse
// only a later block, a test has to change recipe_answer between blocks.
int __wrap_write_recipe_data(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real_write_recipe_data(bytes, count, flags);
    return receivers.recipe_answer;
}

decltype(is_exist_recipe_data) __real_is_exist_recipe_data;
WORD __wrap_is_exist_recipe_data() {
    if (!receivers.armed) return __real_is_exist_recipe_data();
    // The conversion keeps the low 16 bits: 65536 would read as 0.
    return WORD(receivers.recipe_exists);
}

decltype(erase_recipe_data) __real_erase_recipe_data;
int __wrap_erase_recipe_data() {
    if (!receivers.armed) return __real_erase_recipe_data();
    return receivers.recipe_erase_answer;
}

decltype(write_machine_config) __real_write_machine_config;
int __wrap_write_machine_config(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real_write_machine_config(bytes, count, flags);
    return receivers.config_answer;
}

decltype(erase_machine_config) __real_erase_machine_config;
int __wrap_erase_machine_config() {
    if (!receivers.armed) return __real_erase_machine_config();
    // Counted before the answer is given, so an erase that reports an error is counted as well.
    ++receivers.config_erases;
    return receivers.config_erase_answer;
}

decltype(toolcom_recv_firmware) __real_toolcom_recv_firmware;
int __wrap_toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real_toolcom_recv_firmware(bytes, count, flags);
    return receivers.firmware_answer;
}

decltype(toolcom_recv_plcdriver) __real_toolcom_recv_plcdriver;
int __wrap_toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real_toolcom_recv_plcdriver(bytes, count, flags);
    return receivers.driver_answer;
}

decltype(setup_plc_drv) __real_setup_plc_drv;
int __wrap_setup_plc_drv(const char* name) {
    if (!receivers.armed) return __real_setup_plc_drv(name);
    // Building a std::string from a null pointer is undefined, so null is recorded as an empty
    // string and cannot be told from one afterwards.
    receivers.drivers_set_up.emplace_back(name ? name : "");
    return 0;
}

decltype(image_write) __real_image_write;
int __wrap_image_write(uint32_t offset, const void* data, uint32_t length) {
    if (!receivers.armed) return __real_image_write(offset, data, length);
    const auto* p = static_cast<const uint8_t*>(data);
    // One entry per byte with its own offset, so a test can compare the result however the writer
    // splits its writes: two bytes at 0x100 give entries for 0x100 and 0x101. Entries keep the
    // order of writing, a later write to the same offset is added and replaces nothing, and a
    // length of 0 adds none. They are recorded even when the answer reports a failure.
    for (uint32_t i = 0; i < length; ++i) receivers.image_writes.emplace_back(offset + i, p[i]);
    return receivers.image_write_answer;
}

decltype(put_various_error) __real_put_various_error;
STATUS __wrap_put_various_error() {
    if (!receivers.armed) return __real_put_various_error();
    // Only the number of calls is kept; the error itself is not raised while armed.
    ++receivers.various_errors;
    return OK;
}

}  // extern "C"

// Link-time replacements (--wrap) of the receivers of the file writer. The
// names are the linker's forms of the C++ declarations; CMakeLists.txt lists
// the same names.
#include "receiver_fakes.h"

#include "kernel/types.h"

ReceiverFakes receivers;

extern "C" {

BOOL __real__Z16is_exist_sd_cardv();
BOOL __wrap__Z16is_exist_sd_cardv() {
    if (!receivers.armed) return __real__Z16is_exist_sd_cardv();
    return receivers.sd_card ? TRUE : FALSE;
}

BOOL __real__Z13is_not_sdcopyv();
BOOL __wrap__Z13is_not_sdcopyv() {
    if (!receivers.armed) return __real__Z13is_not_sdcopyv();
    return receivers.sd_copy_running ? FALSE : TRUE;
}

int __real__Z14write_sound_sdPKhjht(const BYTE*, uint32_t, BYTE, WORD);
int __wrap__Z14write_sound_sdPKhjht(const BYTE* bytes, uint32_t count, BYTE flags, WORD number) {
    if (!receivers.armed) return __real__Z14write_sound_sdPKhjht(bytes, count, flags, number);
    ++receivers.sound_sd_blocks;
    if (receivers.sound_sd_answer == 0) receivers.sound_sd_bytes.insert(receivers.sound_sd_bytes.end(), bytes, bytes + count);
    return receivers.sound_sd_answer;
}

BOOL __real__Z21is_over_true_type_maxv();
BOOL __wrap__Z21is_over_true_type_maxv() {
    if (!receivers.armed) return __real__Z21is_over_true_type_maxv();
    return receivers.true_type_full ? TRUE : FALSE;
}

WORD __real__Z22get_next_true_type_numv();
WORD __wrap__Z22get_next_true_type_numv() {
    if (!receivers.armed) return __real__Z22get_next_true_type_numv();
    return receivers.next_true_type;
}

int __real__Z17write_recipe_dataPKhjh(const BYTE*, uint32_t, BYTE);
int __wrap__Z17write_recipe_dataPKhjh(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real__Z17write_recipe_dataPKhjh(bytes, count, flags);
    return receivers.recipe_answer;
}

WORD __real__Z20is_exist_recipe_datav();
WORD __wrap__Z20is_exist_recipe_datav() {
    if (!receivers.armed) return __real__Z20is_exist_recipe_datav();
    return WORD(receivers.recipe_exists);
}

int __real__Z17erase_recipe_datav();
int __wrap__Z17erase_recipe_datav() {
    if (!receivers.armed) return __real__Z17erase_recipe_datav();
    return receivers.recipe_erase_answer;
}

int __real__Z20write_machine_configPKhjh(const BYTE*, uint32_t, BYTE);
int __wrap__Z20write_machine_configPKhjh(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real__Z20write_machine_configPKhjh(bytes, count, flags);
    return receivers.config_answer;
}

int __real__Z20erase_machine_configv();
int __wrap__Z20erase_machine_configv() {
    if (!receivers.armed) return __real__Z20erase_machine_configv();
    ++receivers.config_erases;
    return receivers.config_erase_answer;
}

int __real__Z21toolcom_recv_firmwarePKhjh(const BYTE*, uint32_t, BYTE);
int __wrap__Z21toolcom_recv_firmwarePKhjh(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real__Z21toolcom_recv_firmwarePKhjh(bytes, count, flags);
    return receivers.firmware_answer;
}

int __real__Z22toolcom_recv_plcdriverPKhjh(const BYTE*, uint32_t, BYTE);
int __wrap__Z22toolcom_recv_plcdriverPKhjh(const BYTE* bytes, uint32_t count, BYTE flags) {
    if (!receivers.armed) return __real__Z22toolcom_recv_plcdriverPKhjh(bytes, count, flags);
    return receivers.driver_answer;
}

int __real__Z13setup_plc_drvPKc(const char*);
int __wrap__Z13setup_plc_drvPKc(const char* name) {
    if (!receivers.armed) return __real__Z13setup_plc_drvPKc(name);
    receivers.drivers_set_up.emplace_back(name ? name : "");
    return 0;
}

int __real__Z11image_writejPKvj(uint32_t, const void*, uint32_t);
int __wrap__Z11image_writejPKvj(uint32_t offset, const void* data, uint32_t length) {
    if (!receivers.armed) return __real__Z11image_writejPKvj(offset, data, length);
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; ++i) receivers.image_writes.emplace_back(offset + i, p[i]);
    return receivers.image_write_answer;
}

STATUS __real_put_various_error();
STATUS __wrap_put_various_error() {
    if (!receivers.armed) return __real_put_various_error();
    ++receivers.various_errors;
    return OK;
}

}  // extern "C"

// The SD error output of the SD settings.
#include "sdcard/sd_output.h"

#include "kernel/screen_links.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

// Writes the PLC device set as the SD error output, turning any non-zero flag into 1: a bit device
// gets one bit, others one 16-bit word; an output not in use reports OK without a write.
STATUS write_sd_output_flag(const PLC_DEVICE& out, int flag) {
    PLC_DEVICE dev = out;
    if ((dev.dev_type & DEVTYPE_SIZE_MASK) == DEVTYPE_SIZE_BIT) {
        const uint8_t bit = flag != 0 ? 1 : 0;
        return set_write_device_(&dev, 0, 0, &bit, TRUE, FALSE);
    }
    const uint16_t word = flag != 0 ? 1 : 0;
    return set_write_device_(&dev, 2, 1, &word, TRUE, FALSE);
}

STATUS send_sd_error_device(int flag) {
    const SD_ALARM& error = machine_config.sd_config.error;
    return error.is_use ? write_sd_output_flag(error.dev, flag) : OK;
}

STATUS send_init_sd_error_device() { return send_sd_error_device(0); }

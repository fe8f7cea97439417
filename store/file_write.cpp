// Storing incoming data files block by block.
#include "store/file_write.h"

#include "firmware/firm_update.h"
#include "firmware/splash.h"
#include "kernel/endian.h"
#include "kernel/qv_error.h"
#include "plccom/plc_drv.h"
#include "recipe/plc_file.h"
#include "sdcard/sd_drv.h"
#include "store/config_load.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "store/true_type.h"

namespace {

// The block handed in.
const BYTE* writefile_buff = nullptr;
uint32_t writefile_size = 0;
BYTE writefile_type = 0;

// The file being written.
BYTE writefile_filecode = 0;
// This number and the file code together choose the writer of each block, so both must stay
// unchanged until the last block is in.
WORD writefile_src_num = 0;
BYTE writefile_location_code = 0;
// Length from header bytes 0 to 3, not counting those four bytes themselves: a value of 1000 means
// a file of 1004 bytes.
uint32_t writefile_allsize = 0;
uint32_t writefile_validsize = 0;
BOOL writefile_first_flg = 0;

// Set to stored before each block is dispatched; a kind with a code of its own, or a refusal, then
// overwrites it.
BYTE detail_status_code = WRITEFILE_DETAIL_STORED;

// A download in progress: its first block was accepted and its last has not
// come yet. Blocks are counted against the length its header announced, and
// the usage counters as they were before its room was booked are kept, so a
// file that does not arrive complete books nothing.
bool transfer_open = false;
// True once the saved counters below are valid. It opens before transfer_open, so a refusal during
// preparation also restores them.
bool booking_open = false;
uint64_t transfer_received = 0;
uint32_t saved_user_area_usage = 0;
uint32_t saved_rom_usage = 0;

constexpr BYTE SPLASH_STATE_USER = 4;
constexpr uint32_t WRDEV_FILE_MAX = 65536;
// Error class of the SD card.
constexpr int ERR_CLASS_SD = 8;

// These kinds have receivers that check the file themselves, so the header check, the room check
// and the running length check are skipped for them.
bool is_receiver_kind(BYTE code) { return code == FILECODE_FIRMWARE || code == FILECODE_PLCDRIVER; }

bool is_font_number(WORD number) { return number >= FILENUM_FONT && number <= FILENUM_FONT_LAST; }

// Asked both at preparation and for each block: when true, no room is booked in the data area and
// the blocks go to the card.
bool sound_goes_to_sd() { return machine_config.sd_config.data_locate == 1 && is_not_sdcopy(); }

// The stored file, its disk copy and the image keep what they held before
// the refused or broken download.
void fail_transfer() {
    // With neither flag set there is nothing to undo, and the saved counters may be stale, so they
    // are restored only while booking_open is true.
    if (transfer_open || booking_open) {
        abort_writescntofrom();
        abort_from_write();
    }
    if (booking_open) {
        set_user_area_usage(saved_user_area_usage);
        set_rom_usage(saved_rom_usage);
    }
    transfer_open = false;
    booking_open = false;
    transfer_received = 0;
}

// Returns NG in every case, so a caller can return its result directly. The detail code survives,
// because fail_transfer doesn't touch it.
STATUS refuse(BYTE detail) {
    detail_status_code = detail;
    fail_transfer();
    return NG;
}

// A block failed after its file was complete and in place: the file and its
// booking stay, only the transfer ends.
STATUS fail_after_complete(BYTE detail) {
    detail_status_code = detail;
    transfer_open = false;
    booking_open = false;
    transfer_received = 0;
    return NG;
}

// A file of a fixed area must fit the area the loader will place it in.
bool fits_fixed_area(BYTE code, WORD number, uint64_t valid_length) {
    int row = find_nand_file_row(code, number);
    if (row < 0 || NAND_FILE_info[row].top_addr < FROM_FIXED_AREA_TOP) return true;
    return valid_length <= NAND_FILE_info[row].max_area_size;
}

// Works on the record read from the header, so it can run only after that is filled. The sum is
// made in 64 bits: a header length of 0xFFFFFFFF plus 8 would wrap to 7 in 32 bits and pass.
bool room_check() {
    return fits_fixed_area(writefile_filecode, writefile_src_num, uint64_t(writefile_validsize) + 8) &&
           is_ram_rom_usage_check(writefile_allsize);
}

// Prepares a kind whose stored file is deleted before it is rewritten: the
// room is checked first, and the stored disk file is held aside until the
// new one is complete.
STATUS replace_stored(const char* stored_path, int (*erase)()) {
    if (!room_check()) return refuse(WRITEFILE_DETAIL_NO_ROOM);
    if (!hold_stored_file(stored_path)) return refuse(WRITEFILE_DETAIL_NOT_STORED);
    if (erase() != 0) return refuse(WRITEFILE_DETAIL_NOT_STORED);
    return OK;
}

STATUS prepare_top_block() {
    const BYTE* head = writefile_buff;
    // Whatever was being written and did not complete is given up.
    fail_transfer();
    // The code sits at byte 9, so at least 10 bytes are needed to tell a receiver kind: a 12-byte
    // firmware block gets the receivers' own short code, a 9-byte block the general one. No
    // booking is open yet, so both return without refuse.
    if (writefile_size < uint32_t(FILE_HEADER_SIZE)) {
        if (writefile_size > 9 && is_receiver_kind(head[9])) {
            detail_status_code = WRITEFILE_DETAIL_RECV_SHORT;
            return NG;
        }
        detail_status_code = WRITEFILE_DETAIL_NOT_STORED;
        return NG;
    }
    // The header is big-endian: length in bytes 0 to 3, valid length in 4 to 7, location in 8,
    // code in 9 and number in 12 to 13.
    writefile_allsize = get_be32(head);
    writefile_first_flg = 1;
    writefile_filecode = head[9];
    writefile_validsize = get_be32(head + 4);
    writefile_location_code = head[8];
    writefile_src_num = get_be16(head + 12);
    // The counters are saved before the room check and the erasing below, so that fail_transfer
    // returns to the state before this file.
    saved_user_area_usage = get_user_area_usage();
    saved_rom_usage = get_rom_usage();
    booking_open = true;
    transfer_received = 0;

    const BYTE code = writefile_filecode;
    const WORD number = writefile_src_num;
    // From here on failures go through refuse, since the booking is open and has to be undone.
    if (!is_receiver_kind(code) && !is_sane_file_header(head)) return refuse(WRITEFILE_DETAIL_NOT_STORED);

    STATUS result = OK;
    // Kinds whose stored file is erased first go through replace_stored. The others are checked
    // for room at most, and their stored file stays until the new one is complete.
    switch (code) {
        case FILECODE_BASE:
            if (number == FILENUM_SCREEN_PASSWD)
                result = replace_stored(get_filename(1, code, number), erase_passwd_data);
            else if (number == FILENUM_IP_ADDR)
                result = replace_stored(get_filename(1, code, number), erase_ip_addr_data);
            else if (is_font_number(number))
                result = replace_stored(get_stored_filename(code, number), erase_font_data);
            else if (!room_check())
                result = refuse(WRITEFILE_DETAIL_NO_ROOM);
            break;
        case FILECODE_CONFIG:
            result = replace_stored(get_filename(1, code, number), erase_machine_config);
            break;
        case FILECODE_SOUND:
            if (!sound_goes_to_sd() && !room_check()) result = refuse(WRITEFILE_DETAIL_NO_ROOM);
            break;
        case FILECODE_WRDEV:
            // Tested before replace_stored, so an oversized file leaves the stored one untouched.
            if (writefile_allsize > WRDEV_FILE_MAX)
                result = refuse(WRITEFILE_DETAIL_NO_ROOM);
            else
                result = replace_stored(get_filename(1, code, number), erase_wrdev_data);
            break;
        case FILECODE_RECIPE:
            // The recipe area is erased only when it holds no recipe data; otherwise the recipes
            // already there would be lost with each new one. Lack of room shows up later, as
            // answer 3 of write_recipe_data.
            if (!is_exist_recipe_data() && erase_recipe_data() != 0) result = refuse(WRITEFILE_DETAIL_NOT_STORED);
            break;
        case FILECODE_FIRMWARE:
        case FILECODE_PLCDRIVER:
            break;
        default:
            if (!room_check()) result = refuse(WRITEFILE_DETAIL_NO_ROOM);
            break;
    }
    // Set only after a successful preparation; without it write_file_from turns away the blocks
    // that follow.
    if (result == OK) transfer_open = true;
    return result;
}

// The common answer of a store that failed.
STATUS store_failed() {
    // dispatch_block clears from_errcd before each store, so a no-room code found here belongs to
    // this block and not to an earlier one.
    return refuse(from_errcd == FROM_ERR_NO_ROOM ? WRITEFILE_DETAIL_NO_ROOM : WRITEFILE_DETAIL_NOT_STORED);
}

// Without a card the detail stays at its starting value and nothing is written. Either way a
// failure raises the SD alarm as well as refusing the file.
STATUS store_sound_sd(const BYTE* buf, uint32_t size, BYTE flags) {
    BYTE detail = WRITEFILE_DETAIL_NO_SD;
    if (is_exist_sd_card()) {
        if (write_sound_sd(buf, size, flags, writefile_src_num) == 0) return OK;
        errcd_t sd_error = err_code_table[ERR_CLASS_SD];
        detail = sd_error == SD_ERROR_NO_CARD      ? WRITEFILE_DETAIL_NO_SD
                 : sd_error == SD_ERROR_CARD_FULL ? WRITEFILE_DETAIL_NO_ROOM
                                                  : WRITEFILE_DETAIL_SD_WRITE;
    }
    // Class 0 is the top bit, so class 8 gives 0x8000 >> 8 = 0x0080. The bit is added to those of
    // other classes that are already alarming.
    alarming_error |= WORD(0x8000 >> ERR_CLASS_SD);
    put_various_error();
    return refuse(detail);
}

// Sends the block to its kind's writer. Each failing path ends the transfer, through refuse or
// fail_after_complete, so the caller has nothing left to clean up.
STATUS dispatch_block() {
    const BYTE* buf = writefile_buff;
    const uint32_t size = writefile_size;
    const BYTE flags = writefile_type;
    const WORD number = writefile_src_num;
    from_errcd = FROM_ERR_NONE;
    switch (writefile_filecode) {
        case FILECODE_BASE: {
            int r;
            if (number == FILENUM_SCREEN_PASSWD)
                r = write_passwd_data(buf, size, flags);
            else if (number == FILENUM_IP_ADDR)
                r = write_ip_addr_data_(buf, size, flags);
            else if (is_font_number(number))
                r = write_font_data(buf, size, flags);
            else
                r = writescntofrom(buf, size, flags, number);
            return r == 0 ? OK : store_failed();
        }
        case FILECODE_CONFIG:
            if (write_machine_config(buf, size, flags) != 0) return store_failed();
            // Replaces the stored code after each configuration block, not only after the last.
            detail_status_code = WRITEFILE_DETAIL_CONFIG;
            return OK;
        case FILECODE_OTHER: {
            if (writescntofrom(buf, size, flags, number) != 0) return store_failed();
            // The next start installs the user splash picture.
            BYTE state = SPLASH_STATE_USER;
            if (image_write(EMMC_SPLASH_STATE_OFFSET, &state, 1) != 0) {
                // On the last block writescntofrom has already put the file in place, so its
                // booking must stay. On an earlier block the file is still incomplete and the
                // whole transfer is undone.
                if (flags & BLOCK_LAST) return fail_after_complete(WRITEFILE_DETAIL_NOT_STORED);
                return refuse(WRITEFILE_DETAIL_NOT_STORED);
            }
            return OK;
        }
        case FILECODE_SOUND:
            if (sound_goes_to_sd()) return store_sound_sd(buf, size, flags);
            return writescntofrom(buf, size, flags, number) == 0 ? OK : store_failed();
        case FILECODE_WRDEV:
            return write_wrdev_data(buf, size, flags) == 0 ? OK : store_failed();
        case FILECODE_RECIPE: {
            int r = write_recipe_data(buf, size, flags);
            if (r == 0) return OK;
            return refuse(r == 3 ? WRITEFILE_DETAIL_NO_ROOM : WRITEFILE_DETAIL_NOT_STORED);
        }
        case FILECODE_DATALOG:
            if (writescntofrom(buf, size, flags, number) != 0) return store_failed();
            detail_status_code = WRITEFILE_DETAIL_DATALOG;
            return OK;
        case FILECODE_TRUETYPE:
            // The limit is asked only on the first block; later blocks belong to a file already
            // accepted.
            if ((flags & BLOCK_FIRST) && is_over_true_type_max()) return refuse(WRITEFILE_DETAIL_TRUETYPE_MAX);
            return writescntofrom(buf, size, flags, number) == 0 ? OK : store_failed();
        case FILECODE_FIRMWARE: {
            // The receiver's error codes (32, 48, 64) fit a BYTE and become the detail code
            // unchanged.
            int r = toolcom_recv_firmware(buf, size, flags);
            return r == 0 ? OK : refuse(BYTE(r));
        }
        case FILECODE_PLCDRIVER: {
            int r = toolcom_recv_plcdriver(buf, size, flags);
            if (r != 0) return refuse(BYTE(r));
            // The driver is loaded from its stored file, so this has to wait until the last block
            // has been accepted.
            if (flags & BLOCK_LAST) setup_plc_drv(get_filename(1, FILECODE_PLCDRIVER, number));
            return OK;
        }
        default:
            return writescntofrom(buf, size, flags, number) == 0 ? OK : store_failed();
    }
}

}  // namespace

// Resets the state only: it neither restores the usage counters nor removes a temporary file, as
// fail_transfer would.
STATUS init_write_file_from() {
    detail_status_code = WRITEFILE_DETAIL_STORED;
    transfer_open = false;
    booking_open = false;
    transfer_received = 0;
    return OK;
}

void set_write_file_from(const BYTE* buffer, uint32_t size, BYTE flags) {
    writefile_buff = buffer;
    writefile_size = size;
    writefile_type = flags;
}

// Takes the block recorded by set_write_file_from through three steps: prepare on a first block,
// check the length, store. The received count and the end of the transfer are recorded only after
// the store succeeded.
STATUS write_file_from() {
    const BYTE flags = writefile_type;
    // Flags above 3 have unknown bits. A null buffer is accepted only with size 0. A call turned
    // away here leaves an open transfer as it was, so its next block can still follow.
    if (flags > BLOCK_SINGLE || (writefile_buff == nullptr && writefile_size != 0)) {
        detail_status_code = WRITEFILE_DETAIL_NOT_STORED;
        return NG;
    }
    if (flags & BLOCK_FIRST) {
        if (prepare_top_block() != OK) return NG;
    } else if (!transfer_open) {
        // A middle or last block of no file that is being written.
        detail_status_code = WRITEFILE_DETAIL_NOT_STORED;
        return NG;
    }
    detail_status_code = WRITEFILE_DETAIL_STORED;
    // The blocks must add up to the length the header announced; the
    // receivers of firmware and drivers check their own files.
    const uint64_t received = transfer_received + writefile_size;
    if (!is_receiver_kind(writefile_filecode)) {
        // The announced length leaves out its own four bytes. With 1000 announced, blocks of 600
        // and 404 bytes complete the file; a total above 1004 is refused at once, and a smaller
        // one when the last block comes.
        const uint64_t whole = uint64_t(writefile_allsize) + 4;
        if (received > whole || ((flags & BLOCK_LAST) && received != whole))
            return refuse(WRITEFILE_DETAIL_NOT_STORED);
    }
    STATUS result = dispatch_block();
    if (result != OK) return NG;
    transfer_received = received;
    // Closing the booking makes the new usage counters final: a later fail_transfer no longer
    // restores the saved ones. A single-block file opens and closes within one call.
    if (flags & BLOCK_LAST) {
        transfer_open = false;
        booking_open = false;
        transfer_received = 0;
    }
    return OK;
}

BYTE get_writefile_detailcode() { return detail_status_code; }

BYTE get_writefile_filecode() { return writefile_filecode; }
// This and the other setters change only the shared record, not the transfer flags, so a writer
// that sets them for its own file doesn't open a download.
void set_writefile_filecode(BYTE code) { writefile_filecode = code; }
WORD get_writefile_src_num() { return writefile_src_num; }
void set_writefile_src_num(WORD number) { writefile_src_num = number; }
BYTE get_writefile_location_code() { return writefile_location_code; }
void set_writefile_location_code(BYTE location) { writefile_location_code = location; }
uint32_t get_writefile_allsize() { return writefile_allsize; }
void set_writefile_allsize(uint32_t size) { writefile_allsize = size; }
uint32_t get_writefile_validsize() { return writefile_validsize; }
void set_writefile_validsize(uint32_t size) { writefile_validsize = size; }
// The first block of a download sets this to 1, and neither completing nor failing the transfer
// resets it.
BOOL get_writefile_first_flg() { return writefile_first_flg; }
void set_writefile_first_flg(BOOL flag) { writefile_first_flg = flag; }

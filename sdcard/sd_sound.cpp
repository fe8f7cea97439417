// Sound files of a project whose sounds live on the card: each block the
// PC tool sends is written to the card file of that sound number. Nothing
// plays a sound from the card, so none is ever playing.
#include <cstdio>
#include <string>

#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_screen_copy.h"

namespace {

constexpr BYTE SOUND_FIRST_BLOCK = 0x01;
constexpr BYTE SOUND_LAST_BLOCK = 0x02;
// The card's top folder takes the files, whatever the SD layer's current
// directory happens to be.
constexpr const char* SOUND_FOLDER = "/mnt/card/";

struct SoundTable {
    uchar is_sound_playing = 0;
    PCFD fd = -1;
    std::string path;
};
SoundTable s;

}  // namespace

STATUS init_sd_sound_file() { return 0; }

STATUS init_sd_sound() {
    s.is_sound_playing = 0;
    return 0;
}

BOOL is_playing_sound() { return s.is_sound_playing != 0 ? TRUE : FALSE; }

// No operation opens a sound file for reading: with nothing open there is
// nothing to close.
STATUS close_sd_sound() { return 0; }

int write_sound_sd(const BYTE* bytes, uint32_t count, BYTE flags, WORD number) {
    if ((flags & SOUND_FIRST_BLOCK) != 0) {
        if (s.fd >= 0) write_to_data_repair(s.fd, s.path.c_str());
        s.fd = -1;
        s.path = std::string(SOUND_FOLDER) + get_sd_sound_filename(number);
        if (is_exist_sd_file(s.path.c_str())) {
            if (delete_file(s.path.c_str()) != 0) {
                set_sd_error_code(SD_ERR_WRITE);
                return -1;
            }
            is_sd_file_modified = 1;
        }
        if (open_sd_file_write(s.path.c_str(), &s.fd) != 0) {
            s.fd = -1;
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
        is_sd_file_modified = 1;
    }
    if (s.fd < 0) {
        // A block without its first block has no file to go to.
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    if (write_to_data(s.fd, bytes, count) != 0) {
        write_to_data_repair(s.fd, s.path.c_str());
        s.fd = -1;
        is_sd_file_modified = 1;
        return -1;
    }
    if ((flags & SOUND_LAST_BLOCK) != 0) {
        const STATUS closed = close_sd_file(s.fd, SD_ERR_WRITE);
        s.fd = -1;
        if (closed != 0) {
            set_sd_error_code(SD_ERR_WRITE);
            return -1;
        }
    }
    return 0;
}

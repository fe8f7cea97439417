// Buffered SD writers and the SD-reading pop-up.
#include "sdcard/sd_buffer.h"

#include <cstdio>
#include <cstring>

#include "graphics/screen_message.h"
#include "kernel/model.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/machine_config.h"

// Gathers small writes in memory and sends them to the card a buffer at a time, and keeps a pop-up
// alive while readers are at work. The shared buffer and the streams work alike: set or open
// records name and type without touching the card, writes flush whenever the buffer fills, and a
// last flush or close sends the rest. Both go through flush_to_card. The pop-up depends on the bit
// mask below, which its timer callback checks.
uint16_t msg_sd_read_status = 0;

namespace {
constexpr unsigned long READING_MSG_MSEC = 100;

uchar write_buffer_area[SD_WRITE_BUFFER_SIZE];
uchar* write_buff_top = write_buffer_area;
long write_buff_size = SD_WRITE_BUFFER_SIZE;
uchar* write_used_buff = write_buffer_area;
long write_buff_remainder_size = SD_WRITE_BUFFER_SIZE;
long write_buff_use_size = 0;
SD_WR_TYPE write_buff_type = SD_BUFF_CREATE;
char write_buff_name[SD_PATH_MAX];

// One flush: open as the type says (a creating open switches the type to
// append), write the held bytes, close. The failing primitive's code stays
// in class 8.
STATUS flush_to_card(const char* name, SD_WR_TYPE* type, const uchar* data, long size) {
    // Leaving before the type changes lets a creating flush be tried again as one. Once the open
    // has succeeded the type is append, so a retry after a failed write does not truncate the
    // file.
    if (!is_exist_sd_card()) return -1;
    PCFD fd = -1;
    if (*type == SD_BUFF_CREATE) {
        if (open_sd_file_write(name, &fd) != 0) return -1;
        *type = SD_BUFF_APPEND;
    } else if (open_sd_file_append_write(name, &fd) != 0) {
        return -1;
    }
    if (write_to_data(fd, data, static_cast<DWORD>(size)) != 0) {
        close_sd_file(fd, 0);
        return -1;
    }
    return close_sd_file(fd, SD_ERR_WRITE);
}
}  // namespace

// Bytes still held for the previous file are dropped, so flush them first.
STATUS sd_buffer_set(const char* file_name, SD_WR_TYPE type) {
    write_buff_size = SD_WRITE_BUFFER_SIZE;
    write_buff_top = write_buffer_area;
    write_buff_type = type;
    std::snprintf(write_buff_name, sizeof write_buff_name, "%s", file_name);
    return sd_buffer_clear();
}

STATUS sd_buffer_clear() {
    write_buff_remainder_size = write_buff_size;
    write_buff_use_size = 0;
    write_used_buff = write_buff_top;
    return OK;
}

long get_sd_buffer_used() { return write_buff_use_size; }

// Of 5000 bytes into an empty buffer, 4096 are flushed and 904 held: BUF_ONCE_FLUSHED. With 8192
// both halves go out: BUF_ALL_FLUSHED.
SD_RECCORD_WR_TYPE sd_buffer_write(const void* write_data, uint32_t write_size) {
    const uchar* src = static_cast<const uchar*>(write_data);
    long left = static_cast<long>(write_size);
    bool flushed_then_more = false;
    while (left > 0) {
        long n = std::min(left, write_buff_remainder_size);
        std::memcpy(write_used_buff, src, static_cast<size_t>(n));
        write_used_buff += n;
        write_buff_remainder_size -= n;
        write_buff_use_size += n;
        left -= n;
        src += n;
        if (write_buff_remainder_size == 0) {
            // The buffer stays full after a failure, so the next call copies 0 bytes and tries
            // this flush again first.
            if (sd_buffer_flush() != 0) return BUF_WRITE_ERROR;
            flushed_then_more = false;
            sd_buffer_clear();
            if (left > 0) flushed_then_more = true;
        }
    }
    if (flushed_then_more) return BUF_ONCE_FLUSHED;
    return write_buff_use_size == 0 ? BUF_ALL_FLUSHED : BUF_WRITE_OK;
}

// Without sd_buffer_clear afterwards, the next flush writes the same bytes again.
STATUS sd_buffer_flush() {
    return flush_to_card(write_buff_name, &write_buff_type, write_buff_top, write_buff_use_size);
}

// The size must be above 0, or the write loop would never advance. open_sd_stream_write has to
// follow, as it sets the write position.
STATUS init_sd_stream_write(void* stream_buffer, long buffer_size, SD_STREAM_MNG* stream_mng) {
    stream_mng->top = static_cast<uchar*>(stream_buffer);
    stream_mng->all_size = buffer_size;
    return OK;
}

STATUS open_sd_stream_write(const char* file_name, SD_WR_TYPE type, SD_STREAM_MNG* s) {
    s->current = s->top;
    s->remainder_size = s->all_size;
    s->used_size = 0;
    std::snprintf(s->file_name, sizeof s->file_name, "%s", file_name);
    s->type = type;
    return OK;
}

STATUS write_sd_stream_write(const void* write_data, long write_size, SD_STREAM_MNG* s) {
    const uchar* src = static_cast<const uchar*>(write_data);
    long left = write_size;
    while (left > 0) {
        long n = std::min(left, s->remainder_size);
        std::memcpy(s->current, src, static_cast<size_t>(n));
        s->current += n;
        s->remainder_size -= n;
        s->used_size += n;
        left -= n;
        src += n;
        if (s->remainder_size == 0) {
            if (flush_sd_stream_write(s) != 0) return -1;
            s->current = s->top;
            s->remainder_size = s->all_size;
            s->used_size = 0;
        }
    }
    return OK;
}

STATUS flush_sd_stream_write(SD_STREAM_MNG* s) { return flush_to_card(s->file_name, &s->type, s->top, s->used_size); }

// A stream that never got a byte leaves no file, even with the creating type. used_size is kept,
// so a second close would write the tail again.
STATUS close_sd_stream_write(SD_STREAM_MNG* s) {
    if (s->used_size > 0 && flush_sd_stream_write(s) != 0) return -1;
    return OK;
}

// Only the first reader draws the pop-up; later ones just add their bit, e.g. type 2 gives 0x2000.
// Types above 15 would shift the bit out.
STATUS show_sd_reading_msg(int type) {
    if (msg_sd_read_status == 0) draw_sd_reading_msg();
    msg_sd_read_status = static_cast<uint16_t>(msg_sd_read_status | (0x8000 >> type));
    return OK;
}

STATUS draw_sd_reading_msg() {
    unsigned short screen = 0xE119;
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        if (is_vertical()) screen = 0xE11A;
    }
    return show_screen_message(READING_MSG_MSEC, screen, callback_sd_reading_msg);
}

// Restarts its own timer until the mask is 0, then hides the pop-up.
STATUS callback_sd_reading_msg() {
    if (msg_sd_read_status != 0) return start_message_timer(READING_MSG_MSEC);
    return hide_screen_message();
}

// Drops the bits of all readers at once. The mask is cleared before the callback runs, which would
// otherwise restart the timer instead of hiding the pop-up.
STATUS kill_sd_reading_msg() {
    msg_sd_read_status = 0;
    callback_sd_reading_msg();
    if (!is_show_screen_message) kill_message_timer();
    return OK;
}

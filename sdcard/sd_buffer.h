// Buffered writing of text files on the card: the one shared 4096-byte
// buffer (alarm export and data logging take turns with it) and streams
// over a buffer their owner provides. Every flush opens the file, writes
// what is held and closes it again: nothing stays open between flushes.
// Also the SD-reading pop-up, kept up while any reader is still reading.
// Main loop only.
#pragma once

#include "kernel/types.h"

// How the next flush opens its file.
typedef enum _SD_WR_TYPE : int32_t {
    SD_BUFF_APPEND = 0,  // append to an existing file
    SD_BUFF_CREATE = 1,  // create or truncate; append once that open succeeded
} SD_WR_TYPE;

// Result of sd_buffer_write.
typedef enum _SD_RECCORD_WR_TYPE : int32_t {
    BUF_ALL_FLUSHED = 0,   // the call ended exactly on a flush
    BUF_ONCE_FLUSHED = 1,  // flushed during the call, the rest is held
    BUF_WRITE_OK = 2,      // the data is held
    BUF_WRITE_ERROR = -1,  // a flush failed (its code is in class 8)
} SD_RECCORD_WR_TYPE;

inline constexpr long SD_WRITE_BUFFER_SIZE = 4096;
inline constexpr size_t SD_STREAM_NAME_SIZE = 21;

typedef struct _SD_STREAM_MNG {
    uchar* top;            // the owner's buffer
    long all_size;         // its size
    uchar* current;        // next free byte
    long remainder_size;   // free bytes
    long used_size;        // bytes held
    SD_WR_TYPE type;
    char file_name[SD_STREAM_NAME_SIZE];  // relative to the SD current directory
} SD_STREAM_MNG;

// ---- shared buffer ----------------------------------------------------------------
// Starts a new file (a path of at most 263 characters); empties the buffer.
STATUS sd_buffer_set(const char* file_name, SD_WR_TYPE type);
STATUS sd_buffer_clear();
SD_RECCORD_WR_TYPE sd_buffer_write(const void* write_data, uint32_t write_size);
// Writes the held bytes; does not empty the buffer. 0, or -1.
STATUS sd_buffer_flush();
// Bytes the shared buffer holds.
long get_sd_buffer_used();

// ---- streams ----------------------------------------------------------------------
STATUS init_sd_stream_write(void* stream_buffer, long buffer_size, SD_STREAM_MNG* stream_mng);
// Empties the buffer and records the name (cut to 20 characters) and type.
STATUS open_sd_stream_write(const char* file_name, SD_WR_TYPE type, SD_STREAM_MNG* stream_mng);
STATUS write_sd_stream_write(const void* write_data, long write_size, SD_STREAM_MNG* stream_mng);
STATUS flush_sd_stream_write(SD_STREAM_MNG* stream_mng);
STATUS close_sd_stream_write(SD_STREAM_MNG* stream_mng);

// ---- SD-reading pop-up ------------------------------------------------------------
// Reader t owns bit 0x8000 >> t (the line graph is reader 0); 0: none.
extern uint16_t msg_sd_read_status;
STATUS show_sd_reading_msg(int type);
STATUS draw_sd_reading_msg();
STATUS callback_sd_reading_msg();
STATUS kill_sd_reading_msg();

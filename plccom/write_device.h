// The write queue and the write request of PLC and panel-internal devices.
//
// Every device write goes through set_write_device_ (or set_write_bit_device_
// for one bit of a word). A panel-internal device is written at once into
// the device memory; a PLC device's write waits in a first-in first-out
// queue of 132 writes until the send scheduler has its driver build the
// request into the one write request slot, where it stays until the answer
// arrives.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "plccom/plc_device.h"
#include "plccom/read_denbun.h"

// The panel's working form of a queued write.
#ifndef PLC_IFACE_OLD
typedef WRITE_DEVICE_V1_2 WRITE_DEVICE_REC;
#else
typedef WRITE_DEVICE WRITE_DEVICE_REC;
#endif

constexpr int WRITE_QUEUE_NUM = 132;
// Writes beyond this many are refused unless the panel holds the link or
// the caller forces them.
constexpr int WRITE_QUEUE_SOFT_LIMIT = 130;
constexpr int WRITTEN_DEVICE_NUM = 16;

// Room of the request text in the slot: the longest write request any
// shipped driver builds (a 26-word write in the MC protocol, 145
// characters with its sum check and end characters) and the NUL the
// builders put behind it. A text the driver reports longer is refused.
constexpr int WRITE_DENBUN_TEXT_MAX = 146;

typedef struct _WREQ_DENBUN {
    int16_t len;
    uint8_t msg[WRITE_DENBUN_TEXT_MAX];
} WREQ_DENBUN;

// The write request slot (memory-map area 8).
typedef struct _WRITE_DENBUN {
    WREQ_DENBUN req_msg;
    WRITE_DEVICE_REC dev_tbl;
} WRITE_DENBUN;

// Error codes raised here.
constexpr errcd_t ERRCD_WRITE_TABLE_FULL = 0xE000;   // class 1 (table)
constexpr errcd_t ERRCD_WRITE_DENBUN = 0x0500;       // class 5 (write request)

// 1 after an internal-device write, 2 when screens must refresh; the
// receive side's device-change check reads and resets it.
extern int hmx_updated;
// Written ranges remembered for the read-back after a write.
extern int written_device_cnt;
// The heads of those ranges.
#ifndef PLC_IFACE_OLD
extern DEVICE_TABLE_V1_2 written_device[WRITTEN_DEVICE_NUM];
#else
extern DEVICE_TABLE written_device[WRITTEN_DEVICE_NUM];
#endif
// Set right before a write that must pass the soft limit; every call of
// set_write_device_ clears it.
extern BOOL dev_write_force;
// Set right before a write whose completion a job counts (nonzero, the
// job's own mark); every call of set_write_device_ clears it. The tag goes
// with the write through the queue and the request slot.
extern int dev_write_tag;
// The slot holds a request (1) / a request is being built or waits for its
// answer (1); the slot's index (always 0).
extern int wrden_max;
extern int wrden_ing;
extern int wrden_idx;

// Queue and written list: set up over area 11 (NG and a wait for a touch
// when the area is too small), emptied.
STATUS init_write_device();
STATUS clear_write_devtable();

// Queues (PLC device) or applies (internal device) a write of ref_bytes
// bytes of value. OK when applied or queued, NG when refused. A text type
// with an odd length needs one more byte readable at value.
extern "C" STATUS set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, const void* value, BOOL gen_output,
                         BOOL check_written);
// Writes flag (0/1) to bit bit_idx of word word_idx counted from the word
// device org. OK. A PLC bit whose driver has no bit write for its kind is
// written as its whole word with the bit changed, the word taken from the
// newest pending write of it, else from the newest answered one the read
// cycle has not read back yet, else from the value cache (a word the cache
// has not read yet stays a bit write, which that driver refuses).
extern "C" STATUS set_write_bit_device_(const PLC_DEVICE* org, int word_idx, int bit_idx, uint8_t flag, BOOL gen_output);
// Applies an internal-device write to the device memory. OK.
STATUS set_hmx_write_device(WRITE_DEVICE_REC* wr);
// Screens must look at their devices again. OK.
STATUS set_hmx_updated();

// Device writes are queued; their number.
BOOL is_exist_write_device();
int get_write_device_count();
// Takes the oldest queued write and clears the table error. OK.
STATUS get_write_device(WRITE_DEVICE_REC* out);

// The written-device list.
STATUS set_written_device(const WRITE_DEVICE_REC* wr);
BOOL is_written_device(const PLC_DEVICE* dev, int32_t len);

// The write request slot.
STATUS init_write_denbun();
STATUS clear_write_denbun();
// Builds the request of the oldest queued write into the slot; NG when the
// driver cannot build it (the write is dropped, error 0x0500).
STATUS create_write_denbun();
STATUS add_write_denbun(const WRITE_DEVICE_REC* wr, const WREQ_DENBUN* req);
// Hands the slot's request out (length and text) and records the station
// it addresses; NG when the slot is empty.
STATUS get_write_request(DENBUN_MSG* out);
// Frees the slot after the answer. OK.
STATUS delete_write_denbun();
// The read cycle stored an answer of `read`: the whole words of bit writes
// answered before it that lie in it are known to the cache now and are
// forgotten (null: the read table is rebuilt, all are forgotten).
void forget_answered_words(const READ_DENBUN* read);
// The tag of the write whose slot delete_write_denbun freed last (0 none).
int get_completed_write_tag();
// The request in the slot expects no PLC answer.
BOOL is_exist_hmx_write_denbun();

/*
 * Carries recipe jobs from the PLC's request to the answer, with recipe_mng as the single job
 * record that PLC-file jobs also use. The watcher attaches the record and starts a write, read or
 * delete. A write then waits while delete_write_recipe counts its telegrams down; a read cycles
 * through next_read_recipe_denbun, get_read_recipe_denbun and set_read_recipe_value once per item,
 * with recipe_doing holding the index still until the answer is in. The last step reports through
 * the control device and detaches, which resets the record, so nothing may rely on it afterwards.
 */
#include "recipe/recipe_job.h"

#include <algorithm>
#include <cstring>

#include "compiler/analysis_recipe.h"
#include "drivers/plc_driver.h"
#include "kernel/hardware.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/read_denbun.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "recipe/plc_file_csv.h"
#include "recipe/plc_file_job.h"
#include "recipe/plc_file_screen.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_store.h"
#include "scan/scan_table.h"
#include "store/machine_config.h"

RECIPE_MNG recipe_mng{};
std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> recipe_table{};
BOOL is_start_plcfile_watch = FALSE;
BOOL is_entry_change_plcfile_screen = FALSE;

namespace {

RREQ_DENBUN recipe_denbun{};
// 1 from the moment a read request is handed out until its answer is stored; while it is 1 the
// table index does not advance.
uint16_t recipe_doing = 0;

bool is_internal_dev(const PLC_DEVICE& dev) { return (dev.dev_type & DEVTYPE_INTERNAL) != 0; }

#ifndef PLC_IFACE_OLD
const PLC_DRIVER* driver_of(const DEVICE_TABLE_V1_2& r) { return get_plc_driver(r.model_index); }
#else
const PLC_DRIVER* driver_of(const DEVICE_TABLE&) { return get_active_plc_driver(); }
#endif

// Bytes of an item's value: its byte count when it fits the value, else the
// width of its type.
int item_bytes(const RECIPE_TABLE& t) {
    // A byte count outside 1 to 4 is ignored: with ref_bytes 0, a type 1 item gets the 2 bytes of
    // its type.
    if (t.ref_bytes >= 1 && t.ref_bytes <= 4) return t.ref_bytes;
    return get_recipe_value_width(t.data_type);
}

// Valid numbers run from 0 to one below each limit, the file being checked first. On success *code
// is left untouched, so callers preset it.
bool valid_numbers(int* code) {
    if (recipe_mng.file_num < 0 || recipe_mng.file_num >= RECIPE_FILE_NUM) {
        *code = RECIPE_ERR_NO_FILE;
        return false;
    }
    if (recipe_mng.block_num < 0 || recipe_mng.block_num >= RECIPE_BLOCK_NUM) {
        *code = RECIPE_ERR_NO_BLOCK;
        return false;
    }
    return true;
}

// The end of a recipe job: code, done bit, write-back, detach.
void end_recipe_job(int code, void (*complete)()) {
    // The code goes first because the done step derives the error bit from word 3, and detaching
    // goes last because it wipes the record.
    set_recipe_ctrl_error(code);
    complete();
    update_recipe_ctrl_device();
    detach_recipe_data();
}

void finish_read_job() {
    if (recipe_mng.task == RECIPE_TASK_PLCFILE) {
        set_read_plcfile_section_done();
        return;
    }
    if (recipe_mng.task != RECIPE_TASK_RECIPE) return;
    // The table is stored before the job is reported, so a failed store reaches the PLC as this
    // job's error code.
    const int code = set_recipe_table(recipe_mng.file_num, recipe_mng.block_num, recipe_table.data(),
                                      recipe_mng.table_cnt);
    end_recipe_job(code, complete_read_recipe);
}

// Builds the read request of the current entry into recipe_denbun; the
// range record it was built from.
READ_DENBUN build_read_request(const RECIPE_TABLE& t) {
    READ_DENBUN request{};
    PLC_DEVICE dev = t.device;
    request.dev_tbl = conv_device_table(&dev, item_bytes(t), t.data_type);
    make_read_denbun_text(&request);
    return request;
}

bool station_failed(const READ_DENBUN& r) {
#ifndef PLC_IFACE_OLD
    return is_occured_com_error(r.dev_tbl.model_index, r.dev_tbl.plc_index) != 0;
#else
    return is_occured_com_error(r.dev_tbl.dst_unit) != 0;
#endif
}

// Decodes the answer to the current item. The range is rebuilt from the item, while the request
// text comes from recipe_denbun, which still holds what was sent. With the power off the value
// stays 0, as set by the caller.
void store_plc_value(RECIPE_TABLE& t, DENBUN_MSG* res) {
    if (!is_power_on()) return;
    READ_DENBUN request = build_read_request(t);
    const auto& range = request.dev_tbl;
    const int size = std::max<int>(range.dev_size, 1);
    const int len = std::min<int>(int(range.dev_len), int(sizeof t.value));
    // The value is fetched element by element: a range of 4 bytes with 2-byte elements gives n =
    // 2, placed at offsets 0 and 2.
    const int n = len / size;
    uint8_t bytes[8] = {};
    DENBUN_MSG req{recipe_denbun.len, recipe_denbun.msg};
    auto extract = plc_drv_slot<PLC_GET_VALUE_FUNC>(driver_of(range), DRV_GET_PLC_RESPONSE_VALUE);
    for (int i = 0; i < n; ++i) {
        uint8_t* dst = bytes + i * size;
        // A failed station, a missing driver function or a bad answer gives 0 for that element;
        // the job goes on rather than ending with an error.
        if (station_failed(request) || extract == nullptr || res == nullptr ||
            extract(&req, res, range.dev_type, uint8_t(range.dev_size), i, dst) != OK)
            std::memset(dst, 0, size_t(size));
    }
    const PLC_DRIVER* drv = get_active_plc_driver();
    // Without an active driver both orders count as 1, so the swap still takes place.
    if (len > 1 && (drv == nullptr || drv->byte_order == 1 || drv->word_order == 1)) {
        const uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
        uint8_t word_order = drv != nullptr ? drv->word_order : 1;
        // Up to 3 bytes hold no second full word to exchange, so only the byte order applies. The
        // swap length is rounded up to 4, so 2 bytes are swapped as 4.
        if (len <= 3) word_order = 0;
        uint8_t swapped[8] = {};
        swap_value_area(swapped, bytes, byte_order, word_order, (len + 3) & ~3);
        std::memcpy(bytes, swapped, sizeof bytes);
    }
    // Copies only len bytes; the caller has zeroed the value, so the remaining bytes stay 0.
    std::memcpy(&t.value, bytes, size_t(len));
}

void store_internal_value(RECIPE_TABLE& t) {
    const bool wide = t.data_type == 16 || t.data_type == 18 || t.data_type == 129 || t.data_type == 145 ||
                      t.data_type == 6;
    const int size = wide ? 4 : 2;
    // Rounds the item's bytes up to whole units and keeps them within the 4-byte value: type 1
    // with 4 bytes gives two 2-byte units, while a wide type with 4 bytes gives one.
    const int count = std::clamp((item_bytes(t) + size - 1) / size, 1, int(sizeof t.value) / size);
    uint32_t v = 0;
    if (get_device_value(&t.device, &v, size, count, t.data_type) == OK) t.value = v;
}

}  // namespace

// ---- job record --------------------------------------------------------------------

void initial_recipe_data() {
    recipe_mng = RECIPE_MNG{};
    recipe_denbun = RREQ_DENBUN{};
    recipe_doing = 0;
    is_start_plcfile_watch = FALSE;
    is_entry_change_plcfile_screen = FALSE;
    init_plcfile_info();
    init_recipe_func_csv();
}

// The start functions take their file and block from the record, so this must run before them. It
// leaves mode alone; the recipe start functions set it once their checks pass.
void attach_recipe_data(int file, int block, int task) {
    recipe_mng.table_addr = recipe_table.data();
    recipe_mng.file_num = int16_t(file);
    recipe_mng.block_num = int16_t(block);
    recipe_mng.table_cnt = recipe_mng.table_idx = recipe_mng.create_cnt = 0;
    recipe_doing = 0;
    recipe_mng.task = task;
    recipe_mng.scanmode = 1;
    if (task == RECIPE_TASK_PLCFILE) {
        init_plcfile_info();
        clear_various_error(ERR_CLASS_SD);
        if (machine_config.sd_config.error.is_use) send_sd_error_device(0);
        // Clears the last job's error code in the image and, through the queued write below, in
        // the device as well.
        recipe_ctrl_value[3] = 0;
        PLC_DEVICE word3 = machine_config.plcfile_config.ctrl_dev;
        set_dev_addr(&word3, get_dev_addr(&word3) + 3);
        WORD zero = 0;
        set_write_device_(&word3, 2, 0, &zero, FALSE, FALSE);
    }
}

void detach_recipe_data() {
    close_plcfile_job_screen();
    initial_recipe_data();
}

BOOL is_attached_recipe_data() {
    return recipe_mng.table_addr != nullptr && recipe_mng.task == RECIPE_TASK_RECIPE ? TRUE : FALSE;
}
BOOL is_attached_plcfile_data() {
    return recipe_mng.scanmode != 0 && recipe_mng.task == RECIPE_TASK_PLCFILE ? TRUE : FALSE;
}
int get_attached_task_recipe_mng() { return recipe_mng.task; }

// ---- the three jobs ----------------------------------------------------------------

int set_write_recipe_data() {
    int code = RECIPE_OK;
    if (valid_numbers(&code)) code = check_exist_recipe_file(recipe_mng.file_num, recipe_mng.block_num, 0);
    if (code != RECIPE_OK) {
        set_recipe_ctrl_error(code);
        complete_write_recipe();
        return -1;
    }
    const int n = get_recipe_table(recipe_mng.file_num, recipe_mng.block_num, recipe_table.data());
    int own = 0;
    for (int i = 0; i < n; ++i) {
        RECIPE_TABLE& t = recipe_table[size_t(i)];
        if (get_recipe_value_width(t.data_type) == 0) continue;  // no device
        const bool plc = !is_internal_dev(t.device);
        if (plc) dev_write_tag = RECIPE_WRITE_TAG;
        const STATUS r = set_write_device_(&t.device, item_bytes(t), t.data_type, &t.value, TRUE, FALSE);
        // Only PLC writes that were queued successfully count, since no others bring a
        // confirmation. With 5 items, 2 of them internal, the job waits for 3.
        if (plc && r == OK) ++own;
    }
    recipe_mng.table_cnt = own;
    recipe_mng.table_idx = -1;
    recipe_mng.mode = 1;
    recipe_ctrl_value[3] = 0;
    // With nothing to confirm, delete_write_recipe would never end the job, so it ends here. The
    // return is still 0 because write-back and detaching are already done.
    if (own == 0) end_recipe_job(RECIPE_OK, complete_write_recipe);
    return 0;
}

int set_read_recipe_data() {
    if (recipe_mng.task == RECIPE_TASK_PLCFILE) return set_read_plcfile_data();
    int code = RECIPE_OK;
    // A missing block is no error: the read creates it.
    if (valid_numbers(&code)) code = check_exist_recipe_file(recipe_mng.file_num, -1, 0);
    if (code != RECIPE_OK) {
        set_recipe_ctrl_error(code);
        complete_read_recipe();
        return -1;
    }
    recipe_mng.table_cnt = get_recipe_table(recipe_mng.file_num, recipe_mng.block_num, recipe_table.data());
    // Starts before the first entry, because next_read_recipe_denbun advances the index before
    // each request.
    recipe_mng.table_idx = -1;
    recipe_mng.mode = 2;
    recipe_ctrl_value[3] = 0;
    // A file without items has nothing to read: the empty block is stored.
    if (recipe_mng.table_cnt == 0) finish_read_job();
    return 0;
}

int delete_recipe_data() {
    int code = RECIPE_OK;
    // Mode 1 also refuses the only block of a file, so a delete never leaves a file without
    // blocks.
    if (valid_numbers(&code)) code = check_exist_recipe_file(recipe_mng.file_num, recipe_mng.block_num, 1);
    if (code != RECIPE_OK) {
        set_recipe_ctrl_error(code);
        complete_delete_recipe();
        return -1;
    }
    end_recipe_job(delete_recipe_file(recipe_mng.file_num, recipe_mng.block_num), complete_delete_recipe);
    return 0;
}

// Counts the current entry as well. For 3 items it gives 4 before the first, 3 at index 0, 1 at
// index 2 and 0 once past the end, which is the value the read hooks take as nothing left.
int get_read_recipe_count() { return recipe_mng.table_cnt - recipe_mng.table_idx; }

// ---- the watcher ---------------------------------------------------------------------

STATUS check_recipe_ctrl_device(uchar* entry) {
    // Recipe and PLC-file jobs share the record and the control image, so recipe requests are not
    // even read while a PLC-file job is attached.
    if (recipe_mng.task == RECIPE_TASK_PLCFILE || entry == nullptr) return OK;
    REFERENCE_DEVICE ref{};
    std::memcpy(&ref, entry + sizeof(SCAN_HEADER), sizeof ref);
    if (!is_changed_device_value_(&ref.device, 8, FALSE, FALSE)) return OK;
    get_recipe_ctrl_device();
    // During a running job the image is refreshed, but no new request is started or acknowledged.
    if (is_attached_recipe_data()) return OK;
    // The PLC has withdrawn its request, so the done bit is taken back. Acknowledgements come
    // before starts, and one call handles at most one of them.
    if (is_finished_write_recipe()) {
        finish_write_recipe();
        update_recipe_ctrl_device();
        return OK;
    }
    if (is_finished_read_recipe()) {
        finish_read_recipe();
        update_recipe_ctrl_device();
        return OK;
    }
    if (is_finished_delete_recipe()) {
        finish_delete_recipe();
        update_recipe_ctrl_device();
        return OK;
    }
    int (*start)() = nullptr;
    // When several requests are set together, write wins over read and read over delete.
    if (is_started_write_recipe())
        start = set_write_recipe_data;
    else if (is_started_read_recipe())
        start = set_read_recipe_data;
    else if (is_started_delete_recipe())
        start = delete_recipe_data;
    if (start == nullptr) return OK;
    attach_recipe_data(get_recipe_file_number(), get_recipe_block_number(), RECIPE_TASK_RECIPE);
    // A nonzero result means the job ended before it ran, with its outcome only in the image;
    // after 0 the job either runs on or has already reported and detached itself.
    if (start() != 0) {
        update_recipe_ctrl_device();
        detach_recipe_data();
    }
    return OK;
}

// ---- hooks of the send scheduler and the receive path ----------------------------------

BOOL is_exist_write_recipe() { return recipe_mng.mode == 1 && recipe_mng.table_cnt > 0 ? TRUE : FALSE; }

void delete_write_recipe() {
    // Only the job's own telegrams count; writes queued before it do not.
    if (get_completed_write_tag() != RECIPE_WRITE_TAG) return;
    // Each confirmed telegram lowers the count, and the one that brings it to 0 ends the job or
    // passes control on to the PLC-file job.
    if (--recipe_mng.table_cnt > 0) return;
    if (recipe_mng.task == RECIPE_TASK_PLCFILE) {
        set_write_plcfile_continue();
        return;
    }
    if (recipe_mng.task != RECIPE_TASK_RECIPE) return;
    end_recipe_job(RECIPE_OK, complete_write_recipe);
}

BOOL is_exist_read_recipe() {
    return recipe_mng.mode == 2 && recipe_mng.table_cnt - recipe_mng.table_idx != 0 ? TRUE : FALSE;
}

// Moves on only when no request is pending, so a repeated call before the answer keeps the same
// entry. The result is 0 once the index has passed the last entry.
int next_read_recipe_denbun() {
    if (recipe_doing == 0) ++recipe_mng.table_idx;
    return get_read_recipe_count();
}

// Leaves the length 0 for an internal device or an index outside the table, so there is no
// telegram to send. The entry is marked pending all the same, and set_read_recipe_value has to
// follow before the index can move.
void get_read_recipe_denbun(DENBUN_MSG* req_msg) {
    recipe_denbun.len = 0;
    const int idx = recipe_mng.table_idx;
    if (idx >= 0 && idx < recipe_mng.table_cnt && idx < RECIPE_TABLE_MAX) {
        const RECIPE_TABLE& t = recipe_table[size_t(idx)];
        if (!is_internal_dev(t.device)) {
            READ_DENBUN request = build_read_request(t);
            // The length is limited to the buffer of recipe_denbun before the copy.
            const int16_t len = std::clamp<int16_t>(request.req_msg.len, 0, RREQ_DENBUN_MAX);
            std::memcpy(recipe_denbun.msg, request.req_msg.msg, size_t(len));
            recipe_denbun.len = len;
#ifndef PLC_IFACE_OLD
            set_send_unit_num(request.dev_tbl.model_index, request.dev_tbl.plc_index);
#else
            set_send_unit_num(request.dev_tbl.dst_unit);
#endif
        }
    }
    if (req_msg != nullptr) {
        // The caller gets a pointer into recipe_denbun, not a copy; the next call overwrites it.
        req_msg->len = recipe_denbun.len;
        req_msg->msg = recipe_denbun.msg;
    }
    recipe_doing = 1;
}

BOOL is_exist_read_recipe_denbun() {
    return recipe_mng.table_idx >= 0 && recipe_mng.mode == 2 && recipe_mng.table_cnt - recipe_mng.table_idx != 0
               ? TRUE
               : FALSE;
}

// True when the current entry lives in the panel's own memory, so its value can be stored without
// a telegram or an answer.
BOOL is_exist_hmx_read_recipe_denbun() {
    if (!is_exist_read_recipe_denbun() || recipe_mng.table_idx >= RECIPE_TABLE_MAX) return FALSE;
    return is_internal_dev(recipe_table[size_t(recipe_mng.table_idx)].device) ? TRUE : FALSE;
}

// Stores the answer to the current entry and releases the index. For a PLC-file job an answer with
// no request pending is dropped.
void set_read_recipe_value(DENBUN_MSG* res_msg) {
    if (recipe_mng.task == RECIPE_TASK_PLCFILE && recipe_doing == 0) return;
    const int idx = recipe_mng.table_idx;
    if (idx < 0 || idx >= recipe_mng.table_cnt || idx >= RECIPE_TABLE_MAX) return;
    recipe_doing = 0;
    RECIPE_TABLE& t = recipe_table[size_t(idx)];
    t.value = 0;
    if (is_internal_dev(t.device))
        store_internal_value(t);
    else
        store_plc_value(t, res_msg);
    // Only the last entry ends the job: with 3 items, indexes 0 and 1 return here and index 2 goes
    // on to finish.
    if (idx < recipe_mng.table_cnt - 1) return;
    finish_read_job();
}

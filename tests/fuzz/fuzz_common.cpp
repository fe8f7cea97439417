/*
 * Builds a scratch panel that fuzz harnesses run against, and turns raw input into the files,
 * records and frames they feed it. fuzz_root makes the folder on its first call; file writing,
 * folder clearing and panel start-up all go through it. The start-up functions build on each
 * other: fuzz_start_compiler calls fuzz_start_panel, which calls fuzz_root. The per-input helpers
 * work on process-wide state such as the scan table, logging_config, plcfile_info and the tool
 * buffers, so what one input leaves there must be cleared before the next. A result outside its
 * allowed range ends in abort, which libFuzzer reports as a crash.
 */
#include "fuzz_common.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "board/board_card.h"
#include "board/board_devices.h"
#include "board/board_exec.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "compiler/analysis_datalogging.h"
#include "compiler/analysis_recipe.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "support/internal_area_sizes.h"
#include "sysscreens/sysmenu.h"

const std::string& fuzz_root() {
    // The lambda runs once, on the first call; later calls return the same path, so any function
    // here may call fuzz_root without caring who was first.
    static const std::string root = [] {
        // Memory, where the system has it: harnesses that write a file per
        // input do not wait for a disk.
        char tmpl_shm[] = "/dev/shm/panel-fuzz-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the templates are local arrays
        // and not string literals.
        char tmpl_tmp[] = "/tmp/panel-fuzz-XXXXXX";
        const char* dir = ::access("/dev/shm", W_OK) == 0 ? mkdtemp(tmpl_shm) : nullptr;
        if (dir == nullptr) dir = mkdtemp(tmpl_tmp);
        std::string r = dir != nullptr ? dir : "/tmp";
        for (const char* d : {"/qv/data/user", "/qv/data/system", "/qv/data/backup", "/qv/menu", "/usr/local/bin",
                              "/dev/shm", "/mnt/card"})
            std::filesystem::create_directories(r + d);
        set_board_root(r);
        // The folder goes with the process.
        static std::string remove_at_exit;
        // atexit takes a plain function, which cannot capture r, hence the static copy. It is
        // constructed before the handler is registered and is therefore destroyed only after the
        // handler has run.
        remove_at_exit = r;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(remove_at_exit, ec);
        });
        return r;
    }();
    return root;
}

void fuzz_write_file(const std::string& panel_path, const uint8_t* data, size_t size) {
    // Plain system calls, folders made only when missing: a harness writes
    // files for every input.
    const std::string p = fuzz_root() + panel_path;
    // O_TRUNC makes a second file of the same name replace the first, with no tail of the longer
    // one left behind.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;  // a name the input made a file of cannot be a folder too: nothing is written
        std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
        fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) return;
    // write may take fewer bytes than asked, so the loop goes on from what is done. An error ends
    // it and leaves the file short.
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
}

void fuzz_clear_folder(const std::string& panel_path) {
    std::error_code ec;
    // With ec given, a missing folder yields an empty iteration instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(fuzz_root() + panel_path, ec))
        std::filesystem::remove_all(e.path(), ec);
}

const PLC_DRIVER* fuzz_load_plugin(const char* name) {
    const std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_" + name + ".so.1.0.0";
    // The handle is never closed, because the returned PLC_DRIVER lies inside the loaded library.
    // RTLD_LOCAL keeps the plug-ins apart, as each exports the same symbol plc_driver_info.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        std::fprintf(stderr, "fuzz: %s\n", dlerror());
        return nullptr;
    }
    return static_cast<const PLC_DRIVER*>(dlsym(h, "plc_driver_info"));
}

std::vector<FUZZ_PLUGIN>& fuzz_plugins() {
    static std::vector<FUZZ_PLUGIN> plugins = [] {
        // A harness picks a request modulo the list's size, so each plug-in needs at least one.
        // The literals are split after \x05 because a hex escape would also swallow the F80000
        // that follows, and the six zero bytes are added as a std::string because a literal
        // converted to one stops at its first zero.
        std::vector<FUZZ_PLUGIN> p = {
            {"zb", {"%01#RDD001000010157\r", "%01#WDD00100001001234xx\r", "%01#RCST012311\r", "%01#RT01\r", "?01RDW\r"}},
            {"zb_link", {"%01#RDD001000010157\r", "%01#WDD00100001001234xx\r", "?00TCP0103F0\n"}},
            {"zb7", {">@00100#00MMRDDG2DT0001000000002xxxx\r", ">@00100#01MMWTDG2DT00010000000011234xxxx\r",
                     ">@00100#00MMRDC001GT00000100xxxx\r"}},
            {"zb7_link", {">@00100#00MMRDDL4005TS0001000000003xxxx\r", "?00TCP0103F0\n"}},
            {"melq", {"\x05" "F80000FF03FF000004010000D*0001000002" "4F\r\n",
                      "\x05" "F80000FF03FF000014010000D*00000000021234ABCD" "23\r\n",
                      "\x05" "F80000FF03FF000004010000D*000000001A" "5E\r\n"}},
            {"omron", {"@05FA0000000000101820064000002xx*\r", "@05RL00100002xx*\r",
                       "@05WL0010" + std::string(6, '\0') + "*\r\x03\x01@05RL00100001xx*\r"}},
        };
        // A plug-in that fails to load keeps its place, so an input's first byte picks the same
        // plug-in either way.
        for (FUZZ_PLUGIN& f : p) f.drv = fuzz_load_plugin(f.name);
        return p;
    }();
    return plugins;
}

std::unique_ptr<uint8_t[]> fuzz_stored_file(const uint8_t* data, size_t size) {
    if (size < FILE_HEADER_SIZE) return nullptr;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size]);
    std::memcpy(file.get(), data, size);
    // Each word counts the bytes that follow it: for a 100-byte input the first holds 96 and the
    // second 92. Whatever the input had in bytes 0 to 7 is overwritten.
    put_be32(file.get(), uint32_t(size - 4));
    put_be32(file.get() + 4, uint32_t(size - 8));
    return file;
}

void fuzz_start_panel(bool fb) {
    // The board root has to be set before the devices and the memory map are made, so that paths
    // resolved through it fall in the scratch folder.
    fuzz_root();
    board_create_devices(*board_model_of(PANEL_MODEL), fb);
    if (init_mmap() != OK) std::abort();
    clear_machine_config();
    init_machine_info();
    fuzz_clear_scantable();
}

void fuzz_clear_scantable() {
    init_scanning();
    init_global_scantable();
}

void fuzz_start_compiler() {
    fuzz_start_panel(true);
    init_canvas_areas_from_mmap();
    init_curr_screen();
    init_tasktable();
}

bool fuzz_segment_ends(const uchar* from) {
    const uchar* end = get_scantable_end();
    // An entry starts with its own length, little-endian, counting from the entry's first byte: 08
    // 00 leads to the next entry 8 bytes on, and FF FF reads as -1, the end mark. Refusing lengths
    // below 6 also stops a zero or negative length from looping forever or walking backwards.
    // Reaching the table's end without a mark is false.
    for (const uchar* p = from; p + 2 <= end;) {
        const auto len = int16_t(get_le16(p));
        if (len == -1) return true;
        if (len < 6 || p + len > end) return false;
        p += len;
    }
    return false;
}

void fuzz_check_watch_compile(int result) {
    if (result != 0 && result != -1) std::abort();
    // A full table is let through, since the end mark may have found no room.
    if (!is_full_scantable() && !fuzz_segment_ends(get_watch_scantable())) std::abort();
}

int fuzz_decode_stored(const uint8_t* data, size_t size, const std::function<void(uchar* file)>& decode) {
    const auto file = fuzz_stored_file(data, size);
    if (!file) return 0;
    init_device_work();
    // The block is freed when this function returns, so decode must leave nothing behind that
    // still points into it.
    decode(file.get());
    return 0;
}

int fuzz_decode_picked(const uint8_t* data, size_t size, const std::function<void(uint8_t how, uchar* file)>& decode) {
    if (size < 1) return 0;
    const uint8_t how = data[0];
    // The picking byte is not part of the file: decode runs only from FILE_HEADER_SIZE + 1 input
    // bytes on.
    return fuzz_decode_stored(data + 1, size - 1, [&](uchar* file) { decode(how, file); });
}

RECIPE_TABLE fuzz_recipe_table[RECIPE_TABLE_MAX];

void fuzz_load_logging(const uchar* file) {
    std::memset(&logging_config, 0, sizeof logging_config);
    data_ctrl_config = {};
    AnalysisDataLogging(file, nullptr, nullptr);
}

void fuzz_walk_logging_names(int area) {
    DEVICE_INFO_DETAIL d;
    char names[64];
    start_analysis_data_logging_device(area);
    while (get_analysis_data_logging_dev_detail(&d, nullptr) == 0) {
        start_device_ascii_name(d.byte_character, d.Address_refdevinf_char, d.Bank_refdevinf_char);
        // The body is empty because the call itself moves through the name; names only receives
        // each piece, and 0 or less means the name is finished.
        while (get_device_ascii_name(nullptr, names, sizeof names) > 0) {
        }
        end_device_ascii_name();
    }
    end_analysis_data_logging_device();
}

void fuzz_forget_logging() {
    AnalysisDataLogging(nullptr, nullptr, nullptr);
    std::memset(&logging_config, 0, sizeof logging_config);
}

int fuzz_walk_plcfile_rows(const uchar* file) {
    const int rows = Analysis_plcfile_header(file, nullptr);
    if (rows < -1 || rows > PLCFILE_TABLE_MAX) std::abort();
    // The decoder learns its window from the global table_idx, not from an argument. With 2 *
    // RECIPE_TABLE_MAX + 1 rows it is called three times, the last time for one row; with -1 or 0
    // rows it is not called. A refused window ends the walk, but the head's count is still
    // returned.
    for (int idx = 0; idx < rows; idx += RECIPE_TABLE_MAX) {
        plcfile_info.csv.table_idx = uint16_t(idx);
        const int e = Analysis_plcfile(file, nullptr, fuzz_recipe_table);
        if (e < -1 || e > RECIPE_TABLE_MAX) std::abort();
        if (e < 0) break;
    }
    return rows;
}

void fuzz_mount_card() {
    std::freopen("/dev/null", "w", stdout);
    init_sd_drv();
    init_sd_file();
    if (!board_card_create(true) || !mount_sd_card()) std::abort();
    sd_exist_status = SD_STATUS_MOUNTED;
}

std::string fuzz_plain_name(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && s.size() < 40; ++i) s += p[i] == '/' ? '_' : char(p[i]);
    // "a/b" has become "a_b" by now; ".." turns into "_.." and an empty name into "_". Only names
    // of at most two characters get the prefix, so the limit of 40 holds.
    if (s.empty() || s == "." || s == "..") s = "_" + s;
    return s;
}

std::span<const uint8_t> fuzz_next_record(const uint8_t* data, size_t size, size_t* at) {
    // *at must not exceed size, or size - *at wraps around. For the four bytes "ab", 0x00, "c" the
    // calls give "ab" with *at 3, then "c" with *at 5, past size, which ends the caller's loop.
    // *at equal to size gives an empty record.
    const uint8_t* rec = data + *at;
    const auto* end = static_cast<const uint8_t*>(std::memchr(rec, 0, size - *at));
    const size_t len = end != nullptr ? size_t(end - rec) : size - *at;
    *at += len + 1;
    return {rec, len};
}

FUZZ_FILE fuzz_split_file(std::span<const uint8_t> rec) {
    const auto* sep = static_cast<const uint8_t*>(std::memchr(rec.data(), 1, rec.size()));
    const size_t name_len = sep != nullptr ? size_t(sep - rec.data()) : rec.size();
    // Counted from the raw name, so shortening it to 40 characters does not shift the file's
    // bytes. The bytes are a view into the input, while the name is a copy.
    const size_t skip = sep != nullptr ? name_len + 1 : rec.size();
    return {fuzz_plain_name(rec.data(), name_len), rec.subspan(skip)};
}

namespace {
// md5sum's line: the digest in lower-case hexadecimal, two spaces, the name.
int md5sum_runner(const std::vector<std::string>& argv, std::string* output) {
    // Only the exact two-argument form is answered here. The file name is opened as given, with no
    // board root put in front.
    if (argv.size() != 2 || argv[0] != "md5sum") return board_run_program(argv, output);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 1;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr) != 1) return 1;
    std::string text;
    static constexpr char hex[] = "0123456789abcdef";
    for (unsigned int i = 0; i < n; ++i) {
        // High half first: 0xA7 gives "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    text += "  " + argv[1] + "\n";
    if (output != nullptr) *output = text;
    return 0;
}
}  // namespace

void fuzz_md5sum_in_process() { board_set_runner(md5sum_runner); }

void fuzz_start_panel_memory() {
    // Threads inherit the signal mask of the thread that starts them, so this comes before
    // anything that could start one.
    init_signal();
    fuzz_root();
    std::freopen("/dev/null", "w", stdout);
    board_create_devices(*board_model_of(PANEL_MODEL), false);
    init_mmap();
    init_system();
    init_device_work();
    init_read_device();
    init_read_denbun();
    init_write_device();
    for (auto [type, bytes] : internal_area_sizes()) {
        PLC_DEVICE d = make_plc_device(0, type, 0, 0, 0);
        set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1);
    }
    // Comes after the loop, so that the areas are already registered when the read requests are
    // made.
    create_read_denbun();
}

void fuzz_frame_tool_bytes(const uint8_t* data, size_t size,
                           const std::function<void(RCV_STATUS st, uint8_t kind, uint32_t len)>& on_frame) {
    TOOL_PACKET pkt{};
    // Clearing the packet also wipes its buffer pointers and sizes, so they are set again for
    // every frame.
    auto reset = [&] {
        pkt = {};
        pkt.recv_buf = tool_recv_buff;
        pkt.recv_buf_size = TOOL_BUFF_SIZE;
        pkt.send_buf = tool_send_buff;
        pkt.send_buf_size = TOOL_BUFF_SIZE;
    };
    reset();
    for (size_t i = 0; i < size; ++i) {
        // Checked before the byte is stored, so the write stays inside the buffer; the byte at
        // hand then becomes the first of a new frame.
        if (pkt.recv_cnt >= pkt.recv_buf_size) reset();
        pkt.recv_buf[pkt.recv_cnt++] = data[i];
        const RCV_STATUS st = packetrcving(&pkt);
        if (st == RCV_ADD) continue;
        // The frame's bytes are in tool_recv_buff only until the next ones overwrite them, so
        // on_frame must use or copy them before it returns. Bytes of an unfinished frame at the
        // input's end are not reported.
        on_frame(st, pkt.received, pkt.recv_len);
        reset();
    }
}

/*
 * Runs the panel program as a child process on a private root directory and reads its results back
 * from outside. A test's set-up fills the root with the mkroot tool; the test then adds a
 * configuration, a PLC driver and a serial link, and starts the panel, whose log and frame buffer
 * in the root are polled until the expected text or picture turns up. The child's pid is the
 * shared state: it is set on start, reset to -1 once the child is reaped, and checked before a
 * signal is sent. Configuration files are written strictly in sequence, so the order of the calls
 * is the file's layout.
 */
#include "hostrun_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "kernel/model.h"
#include "support/file_bytes.h"
#include "support/programs.h"
#include "support/wait.h"

namespace {

// Each byte is widened before its shift: a plain uint8_t would become a signed int, and a top byte
// of 0x80 or more shifted by 24 would reach the sign bit.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// An 8-bit RGB PNG without filters, as fbdump writes it.
bool decode_png(const std::string& bytes, Picture* pic) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || bytes.compare(0, 8, sig, 8) != 0) return false;
    std::vector<uint8_t> packed;
    size_t at = 8;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so 12 bytes
    // surround the data. The checksum is stepped over, not compared.
    while (at + 12 <= bytes.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        const uint32_t len = be32(p);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + len > bytes.size()) return false;
        const uint8_t* data = p + 8;
        if (type == "IHDR") {
            // Bytes 8 and 9 of the header chunk are bit depth and colour type; 8 and 2 mean three
            // bytes a pixel, which the row arithmetic below relies on.
            if (len < 13 || data[8] != 8 || data[9] != 2) return false;
            pic->width = static_cast<int>(be32(data));
            pic->height = static_cast<int>(be32(data + 4));
        } else if (type == "IDAT") {
            // The data chunks are pieces of one zlib stream, so they are joined first and unpacked
            // together.
            packed.insert(packed.end(), data, data + len);
        }
        at += 12 + len;
    }
    if (pic->width <= 0 || pic->height <= 0) return false;
    // Each row starts with one filter byte: a picture 320 pixels wide has rows of 1 + 960 = 961
    // bytes.
    const size_t row = 1 + 3 * static_cast<size_t>(pic->width);
    std::vector<uint8_t> raw(row * pic->height);
    uLongf raw_len = raw.size();
    // raw_len goes in as the buffer's capacity and comes out as the bytes unpacked; the comparison
    // rejects a stream shorter than the header's size promises.
    if (uncompress(raw.data(), &raw_len, packed.data(), packed.size()) != Z_OK || raw_len != raw.size()) return false;
    pic->rgb.clear();
    for (int y = 0; y < pic->height; ++y) {
        if (raw[y * row] != 0) return false;  // fbdump writes no filter
        pic->rgb.insert(pic->rgb.end(), raw.begin() + y * row + 1, raw.begin() + (y + 1) * row);
    }
    return true;
}

// A device reference of the configuration: the serial station's unit 1.
FileDev plc_dev(uint8_t type, uint32_t addr) {
    if (kOldForm) return FileDev{0, 1, 0, type, addr};
    return FileDev{0, 0, 0, type, addr};
}

}  // namespace

// The status is the raw wait status, to be read with WIFEXITED and WEXITSTATUS. Error output
// follows all of the standard output, not interleaved as it was written.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args) {
    ProgramRun run = run_program(program, args);
    return {run.status, run.out + run.err};
}

bool read_png(const std::string& path, Picture* pic) { return decode_png(read_whole_file(path), pic); }

void HostRun::SetUp() { make_root(); }

void HostRun::TearDown() {
    // Kills a panel the test did not stop itself, for example after a failed ASSERT. The guard
    // matters: kill with -1 would signal every process the user may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

void HostRun::make_root() {
    ToolRun r = run_tool(MKROOT_PATH, {"--model", PANEL_MODEL_NAME, "--root", root.dir()});
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
}

void HostRun::place_zb_config(uint8_t retries, uint8_t wait_sec, uint8_t disp) {
    ConfigFile f;
    f.start();
    head::plc(f, 6);
    f.raw({0, 0, 0, 0});
    f.dev(plc_dev(0x26, 100));  // basic-communication word area D100
    f.dev(plc_dev(0x22, 200));  // bit area R200
    // src unit 0, dst unit 1, 9600 8O1, no turn-around wait, the error
    // settings, no pass-through unit; then the tool port.
    f.raw({0, 1, 3, 0x81, 0, retries, wait_sec, disp, 0});
    f.raw({0, 1, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f);
    f.end();
    root.write_file("/qv/data/user/02-04-00000000", f.finish());
    place_driver("plcdrv_zb.so.1.0.0");
}

void HostRun::place_melq_config() {
    constexpr uint8_t D = 0x37;  // D, word access
    ConfigFile f;
    f.start();
    head::plc(f, 42);
    f.raw({0, 0, 0, 0});
    f.dev(kOldForm ? FileDev{0, 0, 0, D, 0} : FileDev{0, 0, 0, D, 0});
    f.dev(kOldForm ? FileDev{0, 0, 0, D, 10} : FileDev{0, 0, 0, D, 10});
    f.raw({0, 0, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 0, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f);
    f.end();
    root.write_file("/qv/data/user/02-04-00000000", f.finish());
    place_driver("plcdrv_melq.so.1.0.0");
}

// Method 0 is TCP and 1 is UDP, as the tests use them. The port must be the one the simulator
// already listens on, so the simulator is started first.
void HostRun::place_zb_ether_config(uint8_t method, uint16_t port) {
    ConfigFile f;
    f.start();
    head::plc(f, 255);  // a list of models and stations follows
    // Model slots 0 (serial port) to 3: ZB on slot 1 only; each with its
    // file's port byte.
    f.raw({255, 0, 6, 0, 255, 0, 255, 0});
    // One station: number 1, no name, slot 1, reserved, unit 1, source
    // unit 0, the method, 127.0.0.1 and the port.
    f.u16(1);
    f.u16(1).u8(0).u8(1).u8(0).u16(1).u8(0).u8(method).u32(0x7F000001).u16(port);
    f.raw({0, 0, 0, 0});
    f.dev(FileDev{1, 0, 1, 0x26, 100});  // basic-communication word area: the station's D100
    f.dev(FileDev{1, 0, 1, 0x22, 200});  // bit area R200
    f.raw({0, 1, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 1, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f);
    f.end();
    root.write_file("/qv/data/user/02-04-00000000", f.finish());
    place_driver("plcdrv_zb.so.1.0.0", 1);
}

void HostRun::place_driver(const char* file, int slot) {
    const char* iface = kOldForm ? "old" : "new";
    std::ifstream drv(std::string(PANEL_BUILD_DIR) + "/drivers/" + iface + "/" + file, std::ios::binary);
    std::vector<uint8_t> so((std::istreambuf_iterator<char>(drv)), std::istreambuf_iterator<char>());
    // A driver file that cannot be opened reads as empty and fails here. The ASSERT leaves only
    // this function, so the caller goes on unless it checks for a fatal failure.
    ASSERT_FALSE(so.empty());
    root.write_file("/qv/data/system/01-51-0000000" + std::to_string(slot), so);
}

void HostRun::link_serial(const std::string& slave) {
    const std::string node = root.path("/dev/ttymxc0");
    // Creating a link fails where the name exists, so the old node goes first; remove takes away a
    // link itself, not its target.
    std::filesystem::remove(node);
    std::filesystem::create_symlink(slave, node);
}

void HostRun::start_panel(const std::vector<std::string>& extra) {
    const std::string log = root.path("/panelapp.log");
    // A log left from an earlier start would let wait_step succeed on old lines.
    std::filesystem::remove(log);
    std::vector<std::string> args = panelapp_args(root.dir(), {"--trace-startup", "-p", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    pid = start_program(panelapp_path(), args, log);
}

std::string HostRun::output() const { return read_whole_file(root.path("/panelapp.log")); }

bool HostRun::wait_output(const std::string& text, int ms) {
    return eventually([&] { return output().find(text) != std::string::npos; }, ms);
}

// The line end makes the whole step name match: waiting for "main" is not satisfied by "startup:
// main_loop".
bool HostRun::wait_step(const std::string& step, int ms) { return wait_output("startup: " + step + "\n", ms); }

std::string HostRun::thread_states(pid_t pid) {
    std::string out;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        std::string comm = read_whole_file((t.path() / "comm").string());
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        const std::string stat = read_whole_file((t.path() / "stat").string());
        // The state follows the name, which stands in parentheses.
        const size_t close = stat.rfind(')');
        // The last parenthesis is searched for because a thread name may contain one. In "412
        // (main) S 1" it is at index 9, and the state at 11.
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        out += "  " + t.path().filename().string() + " " + comm + " " + state + " " +
               read_whole_file((t.path() / "wchan").string()) + "\n";
    }
    return out;
}

// Answers the raw wait status, or -1 when no panel was running or it had to be killed, so callers
// test for -1 before decoding it.
int HostRun::stop_panel(int sig, int ms) {
    if (pid <= 0) return -1;
    kill(pid, sig);
    int status = -1;
    // With WNOHANG, waitpid answers 0 while the child runs; the call that answers pid has also
    // reaped it, so no second wait may follow.
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
    if (!ended) {
        // The failure is non-fatal, so the clean-up below still runs, and the thread states are
        // read before the kill while there are still threads to look at.
        ADD_FAILURE() << "panelapp did not end within " << ms << " ms of signal " << sig
                      << "; its threads (name, state, kernel wait):\n"
                      << thread_states(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        status = -1;
    }
    pid = -1;
    return status;
}

bool HostRun::dump_screen(Picture* pic) {
    std::string fb = read_whole_file(root.path("/dev/fb0"));
    if (fb.empty()) return false;
    // Converting runs a separate program, so a poll that finds the same bytes reuses the last
    // picture.
    if (fb != dumped_fb_) {
        const std::string copy = root.path("/screen.fb");
        const std::string png = root.path("/screen.png");
        {
            std::ofstream out(copy, std::ios::binary | std::ios::trunc);
            out.write(fb.data(), static_cast<std::streamsize>(fb.size()));
            // The bytes must be in the file before fbdump opens it. It gets this copy, not the
            // live frame buffer, so the picture matches the bytes remembered below.
            if (!out.flush()) return false;
        }
        ToolRun r = run_tool(FBDUMP_PATH, {"--fb", copy, "--model", PANEL_MODEL_NAME, png});
        Picture fresh;
        if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0 || !read_png(png, &fresh)) return false;
        // Remembered only after a full success, so a failed conversion is tried again on the next
        // call.
        dumped_fb_ = std::move(fb);
        dumped_ = std::move(fresh);
    }
    *pic = dumped_;
    return true;
}

// Counts bright pixels in the top-right 96 by 32 corner, columns 224 to 319 on a 320-pixel
// picture. False can also mean that no picture could be read.
bool HostRun::error_box_shown() {
    Picture pic;
    if (!dump_screen(&pic)) return false;
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = pic.width - 96; x < pic.width; ++x) lit += pic.bright(x, y) ? 1 : 0;
    return lit > 20;
}

ToolRun HostRun::panelsim(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"--root", root.dir()};
    args.insert(args.end(), words.begin(), words.end());
    return run_tool(PANELSIM_PATH, args);
}

// The corners are inclusive. With no bright pixel the start values remain, so a 320 by 240 picture
// gives (320, 240) - (-1, -1).
std::string Picture::bright_box() const {
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (bright(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return "bright pixels within (" + std::to_string(x0) + ", " + std::to_string(y0) + ") - (" +
           std::to_string(x1) + ", " + std::to_string(y1) + ")";
}

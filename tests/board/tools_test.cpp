#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#ifdef PANEL_HAVE_PNG
#include <png.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>


namespace {

namespace fs = std::filesystem;

// What a finished tool leaves: its exit code, and its standard output followed by its error output
// in one string.
struct RUN {
    int status;
    std::string output;
};

// Runs a tool with an argument vector (no shell) and collects its output.
// In a cross build the tool runs under the same emulator as the tests.
RUN run_tool(const std::string& tool, const std::vector<std::string>& args) {
    ProgramRun run = run_program(tool, args);
    // The two streams are joined and not interleaved, so a search finds a message on either one,
    // but their relative order in time is lost.
    return {run.exit_code(), run.out + run.err};
}

// A file that cannot be opened gives an empty vector and no error. Two missing files therefore
// compare equal, so a test that compares files must also rule out empty ones.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file and creates missing parent folders, so a test can plant a file in the
// root even before mkroot has run.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The tools get a root folder of their own inside the test's temporary
// folder, as a user would give one.
class ToolTest : public RootTest {
protected:
    // The folder is not created here: mkroot has to make it, and MkrootRefusesBadArguments relies
    // on it being absent.
    std::string dir() const { return root.dir() + "/r"; }
    // Runs mkroot for the model of this build. The extra arguments go last, after --model and
    // --root.
    RUN mkroot(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--model", this_model.name, "--root", dir()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_tool(MKROOT_PATH, args);
    }
    RUN panelsim(std::vector<std::string> args) {
        // The root goes in front of the request: {"dip", "1", "on"} becomes --root <dir> dip 1 on.
        args.insert(args.begin(), {"--root", dir()});
        return run_tool(PANELSIM_PATH, args);
    }
    // Reads the file anew at each call. It holds one byte per line, indexed by line number, 0x01
    // for high and 0x00 for low.
    std::vector<uint8_t> gpio() const { return read_bytes(dir() + "/dev/gpio"); }
};

}  // namespace

// Checks a fresh root piece by piece: folders, the contents or size of the device files, the model
// marker, the account file's mode and the installed drivers.
TEST_F(ToolTest, MkrootPreparesTheFoldersAndDevices) {
    RUN r = mkroot();
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* d : {"/qv/data/user", "/qv/data/system", "/qv/data/backup", "/qv/menu", "/qv/plc_driver",
                          "/dev/shm", "/mnt/card", "/usr/local/bin", "/etc"})
        EXPECT_TRUE(fs::is_directory(dir() + d)) << d;
    std::vector<uint8_t> mram = read_bytes(dir() + "/dev/mtd0");
    // The size is asserted first, so that the count of 0xFF bytes below proves the whole file is
    // filled.
    ASSERT_EQ(mram.size(), 131072u);
    EXPECT_EQ(std::count(mram.begin(), mram.end(), 0xFF), 131072);
    std::vector<uint8_t> g = gpio();
    ASSERT_EQ(g.size(), 256u);
    // With every line high a new root starts with power good and all DIP switches off, since a
    // switch that is on pulls its line to 0x00.
    EXPECT_EQ(std::count(g.begin(), g.end(), 0x01), 256);
    EXPECT_EQ(fs::file_size(dir() + "/dev/fb0"), board_fb_bytes(this_model));
    std::ifstream marker(dir() + "/.board-model");
    std::string name;
    std::getline(marker, name);
    EXPECT_EQ(name, this_model.name);
    // The factory FTP account setting, readable by its owner only.
    std::vector<uint8_t> account = read_bytes(dir() + "/usr/local/ftp_account.dat");
    EXPECT_EQ(std::string(account.begin(), account.end()), "root\nKq7mWz42\n");
    // The mask keeps the nine read, write and execute bits; they must be exactly 0600, so a group
    // or world bit fails the test.
    EXPECT_EQ(fs::status(dir() + "/usr/local/ftp_account.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The built-in ZB and ZB7 drivers, this build's plug-ins for the model's
    // driver interface (QV350 the older one).
    const std::string plugins = std::string(PANEL_BUILD_DIR) + "/drivers/" + (this_model.code == 350 ? "old/" : "new/");
    for (const char* name : {"plcdrv_zb.so.1.0.0", "plcdrv_zb7.so.1.0.0"}) {
        const std::vector<uint8_t> installed = read_bytes(dir() + "/qv/plc_driver/" + name);
        // Needed beside the comparison below, which would also hold if both files were missing and
        // read as empty.
        EXPECT_FALSE(installed.empty()) << name;
        // Comparing inside EXPECT_TRUE makes a mismatch print the driver's name and not the bytes
        // of both plug-ins.
        EXPECT_TRUE(installed == read_bytes(plugins + name)) << name;
    }
}

// Marks several files, runs mkroot again and expects the marks to stay, then runs it with --reset
// and expects the checked ones to be gone.
TEST_F(ToolTest, MkrootKeepsStateAndResetStartsOver) {
    ASSERT_EQ(mkroot().status, 0);
    std::vector<uint8_t> mram = read_bytes(dir() + "/dev/mtd0");
    // Any value other than the 0xFF fill would do: it tells a kept file from one made anew.
    mram[8640] = 0x96;
    write_bytes(dir() + "/dev/mtd0", mram);
    ASSERT_EQ(panelsim({"dip", "1", "on"}).status, 0);
    write_bytes(dir() + "/qv/data/user/00-00-00000001", {1, 2, 3});
    // Two bytes in place of the built-in driver: if a second mkroot installed its own copy again,
    // they would be lost.
    write_bytes(dir() + "/qv/plc_driver/plcdrv_zb.so.1.0.0", {4, 5});

    ASSERT_EQ(mkroot().status, 0);
    EXPECT_EQ(read_bytes(dir() + "/qv/plc_driver/plcdrv_zb.so.1.0.0"), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(read_bytes(dir() + "/dev/mtd0")[8640], 0x96);
    // Switch 1 has index 0 in dip_lines and is still on, so the GPIO file was kept too.
    EXPECT_EQ(gpio()[this_model.dip_lines[0]], 0x00);
    EXPECT_TRUE(fs::exists(dir() + "/qv/data/user/00-00-00000001"));

    RUN r = mkroot({"--reset"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir() + "/dev/mtd0")[8640], 0xFF);
    EXPECT_EQ(gpio()[this_model.dip_lines[0]], 0x01);
    EXPECT_FALSE(fs::exists(dir() + "/qv/data/user/00-00-00000001"));
}

TEST_F(ToolTest, MkrootKeepsWhatThePanelWroteAndNamesAnUnusableFile) {
    ASSERT_EQ(mkroot().status, 0);
    // A run of the panel leaves buzzer requests in the log.
    write_bytes(dir() + "/dev/buzzer", std::vector<uint8_t>(32, 0x01));
    ASSERT_EQ(panelsim({"dip", "1", "on"}).status, 0);
    RUN r = mkroot();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir() + "/dev/buzzer"), std::vector<uint8_t>(32, 0x01));

    // Only the unusable file is made anew, and it is named.
    write_bytes(dir() + "/dev/mtd0", std::vector<uint8_t>(100, 0x00));
    r = mkroot();
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(dir() + "/dev/mtd0 has 100 bytes, not 131072: made anew"), std::string::npos) << r.output;
    EXPECT_EQ(read_bytes(dir() + "/dev/mtd0"), std::vector<uint8_t>(131072, 0xFF));
    EXPECT_EQ(read_bytes(dir() + "/dev/buzzer"), std::vector<uint8_t>(32, 0x01));
    // Switch 1 was turned on before the damage and still is: replacing one file left its
    // neighbours alone.
    EXPECT_EQ(gpio()[this_model.dip_lines[0]], 0x00);

    // A folder in a stand-in's place cannot be made anew: named, status 1.
    fs::remove(dir() + "/dev/rtc0");
    // The file had to be removed first, because a folder cannot be created under a name that a
    // file holds.
    fs::create_directories(dir() + "/dev/rtc0");
    r = mkroot();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(dir() + "/dev/rtc0 is not a file"), std::string::npos) << r.output;
}

// A root belongs to the model it was made for. Asking for another one fails and changes nothing
// checked here, while --reset rebuilds the root for the new model.
TEST_F(ToolTest, MkrootChangesTheModelOfARootOnlyWithReset) {
    ASSERT_EQ(mkroot().status, 0);
    std::vector<uint8_t> mram = read_bytes(dir() + "/dev/mtd0");
    mram[8640] = 0x96;
    write_bytes(dir() + "/dev/mtd0", mram);
    // Picks a model that differs from this build's: QV320 for a QV350 build, QV350 for the others.
    const char* other = this_model.code == 350 ? "QV320" : "QV350";
    // Called through run_tool, since the mkroot helper would pass this build's own model.
    RUN r = run_tool(MKROOT_PATH, {"--model", other, "--root", dir()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(std::string("is a ") + this_model.name + " root"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("--reset"), std::string::npos) << r.output;
    // The marked byte and the frame memory size show that the refusal came before anything was
    // rebuilt.
    EXPECT_EQ(read_bytes(dir() + "/dev/mtd0")[8640], 0x96);
    EXPECT_EQ(fs::file_size(dir() + "/dev/fb0"), board_fb_bytes(this_model));

    r = run_tool(MKROOT_PATH, {"--model", other, "--root", dir(), "--reset"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir() + "/dev/mtd0")[8640], 0xFF);
    // The frame memory now has the other model's size, so the expected value comes from that
    // model's entry and not from this_model.
    EXPECT_EQ(fs::file_size(dir() + "/dev/fb0"), board_fb_bytes(*find_board_model(other)));
    std::ifstream marker(dir() + "/.board-model");
    std::string name;
    std::getline(marker, name);
    EXPECT_EQ(name, other);
}

// Gives each simulator one bad value at a time and expects status 2, a message that quotes the
// value, and the usage text.
TEST_F(ToolTest, SimulatorsRefuseMalformedValuesWithAMessage) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        // The single quotes belong to the searched text, so the message must contain the whole
        // argument as typed and not just a part of it.
        const char* named;  // the bad value, in the message
    } cases[] = {
        {ZB7SIM_PATH, {"--pty", "--set", "G:DT:100=12G4"}, "'G:DT:100=12G4'"},
        {ZB7SIM_PATH, {"--pty", "--set", "G:DT:1x0=1234"}, "'G:DT:1x0=1234'"},
        {ZB7SIM_PATH, {"--pty", "--set", "G:XX:100=1"}, "'G:XX:100=1'"},     // no such code
        {ZB7SIM_PATH, {"--pty", "--set", "L05:DT:100=1"}, "'L05:DT:100=1'"}, // L takes three digits
        {ZB7SIM_PATH, {"--pty", "--set", "G:DT:100=10000"}, "'G:DT:100=10000'"},  // over 16 bits
        {ZB7SIM_PATH, {"--pty", "--set", "G:DT:100"}, "'G:DT:100'"},
        {ZB7SIM_PATH, {"--station", "abc", "--pty"}, "'abc'"},
        {ZB7SIM_PATH, {"--tcp", "70000"}, "'70000'"},
        {ZBSIM_PATH, {"--pty", "--set", "D:100=xyz"}, "'D:100=xyz'"},
        {ZBSIM_PATH, {"--unit", "100", "--pty"}, "'100'"},
        {ZBSIM_PATH, {"--pty", "--plc-type", "1G0"}, "'1G0'"},
        {ZBSIM_PATH, {"--pty", "--password", "5:1234"}, "'5:1234'"},
        {ZBSIM_PATH, {"--pty", "--password", "4:12a4"}, "'4:12a4'"},
        {ZBSIM_PATH, {"--pty", "--password", "8:123456789"}, "'8:123456789'"},
        {MELQSIM_PATH, {"--set", "D*:1O0=1"}, "'D*:1O0=1'"},
        {OMRONSIM_PATH, {"--set", "DM:100="}, "'DM:100='"},
    };
    // Some values are just past a limit: 10000 is read as hexadecimal, 65536, one more than 16
    // bits hold, and TCP port 70000 is above 65535. D*:1O0 has a letter O among its digits.
    for (const Case& c : cases) {
        RUN r = run_tool(c.tool, c.args);
        EXPECT_EQ(r.status, 2) << c.named;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("usage:"), std::string::npos) << r.output;
    }
    // Every tool shows its usage when asked.
    for (const char* tool : {MKROOT_PATH, PANELSIM_PATH, FBDUMP_PATH, ZBSIM_PATH, ZB7SIM_PATH, MELQSIM_PATH, OMRONSIM_PATH}) {
        RUN r = run_tool(tool, {"--help"});
        EXPECT_EQ(r.status, 0) << tool;
        // rfind from position 0 can match only at the very start, so this is a "starts with" test:
        // nothing may be printed before the usage.
        EXPECT_EQ(r.output.rfind("usage: ", 0), 0u) << r.output;
    }
    // The ZB simulator's options for a password-locked program.
    const std::string zbsim_help = run_tool(ZBSIM_PATH, {"--help"}).output;
    for (const char* option : {"--plc-type", "--password", "--program"})
        EXPECT_NE(zbsim_help.find(option), std::string::npos) << option;
}

// Plants a sample folder with good names, bad names and a symbolic link, and checks which of them
// reach the root.
TEST_F(ToolTest, MkrootCopiesOnlyDataFilesOfTheSample) {
    fs::path sample = root.dir() + "/sample";
    write_bytes(sample / "user/00-00-00000001", {0xAA});
    write_bytes(sample / "user/00-00-0000000g", {0xBB});  // not a data-file name
    write_bytes(sample / "user/readme.txt", {0xCC});
    write_bytes(sample / "system/02-04-00000000", {0xDD});
    write_bytes(sample / "system/01-60-00000000", {0xEE});
    // The link has a valid data-file name, so its name cannot be the reason for leaving it out;
    // being a link must be.
    fs::create_symlink("/etc/hostname", sample / "user/00-00-00000002");
    // A file the root has already is not overwritten.
    write_bytes(dir() + "/qv/data/system/01-60-00000000", {0x11});

    // The root folder exists already through the file planted above, but has no model marker yet;
    // mkroot must accept it.
    RUN r = mkroot({"--sample", sample.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir() + "/qv/data/user/00-00-00000001"), std::vector<uint8_t>{0xAA});
    EXPECT_EQ(read_bytes(dir() + "/qv/data/system/02-04-00000000"), std::vector<uint8_t>{0xDD});
    EXPECT_EQ(read_bytes(dir() + "/qv/data/system/01-60-00000000"), std::vector<uint8_t>{0x11});
    EXPECT_FALSE(fs::exists(dir() + "/qv/data/user/00-00-0000000g"));
    EXPECT_FALSE(fs::exists(dir() + "/qv/data/user/readme.txt"));
    // symlink_status does not follow the link. A plain exists would miss a copied link whose
    // target is absent on this machine.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir() + "/qv/data/user/00-00-00000002")));

    EXPECT_NE(mkroot({"--sample", root.dir() + "/no-such-folder"}).status, 0);
}

// In turn: no model, an unknown model, no root, and --root without its value.
TEST_F(ToolTest, MkrootRefusesBadArguments) {
    EXPECT_EQ(run_tool(MKROOT_PATH, {"--root", dir()}).status, 2);
    EXPECT_EQ(run_tool(MKROOT_PATH, {"--model", "QV999", "--root", dir()}).status, 2);
    EXPECT_EQ(run_tool(MKROOT_PATH, {"--model", this_model.name}).status, 2);
    EXPECT_EQ(run_tool(MKROOT_PATH, {"--model", this_model.name, "--root"}).status, 2);
    // Two of the calls named this folder, so its absence shows that the arguments are checked
    // before anything is created.
    EXPECT_FALSE(fs::exists(dir()));
}

// Sends panelsim requests and reads the GPIO file after them, then tries requests outside the
// allowed words and ranges.
TEST_F(ToolTest, PanelsimDrivesPowerDipAndLines) {
    ASSERT_EQ(mkroot().status, 0);
    ASSERT_EQ(panelsim({"power", "fail"}).status, 0);
    EXPECT_EQ(gpio()[this_model.power_good_line], 0x00);
    RUN shown = panelsim({"show"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("power fail"), std::string::npos) << shown.output;
    EXPECT_NE(shown.output.find("data polarity normal"), std::string::npos) << shown.output;
    ASSERT_EQ(panelsim({"power", "good"}).status, 0);
    EXPECT_EQ(gpio()[this_model.power_good_line], 0x01);

    // The value is a bit pattern with the last switch as its lowest bit. With four switches, for
    // example, 1 turns on switch 4 alone and 8 would be switch 1.
    ASSERT_EQ(panelsim({"dip-value", "1"}).status, 0);  // the last switch on
    std::vector<uint8_t> g = gpio();
    // Switch numbers start at 1 and dip_lines at 0, hence n - 1. The other switches must read off,
    // so dip-value sets them all and not just one.
    for (int n = 1; n <= this_model.dip_count; ++n)
        EXPECT_EQ(g[this_model.dip_lines[n - 1]], n == this_model.dip_count ? 0x00 : 0x01) << n;
    ASSERT_EQ(panelsim({"dip", "1", "on"}).status, 0);
    EXPECT_EQ(gpio()[this_model.dip_lines[0]], 0x00);
    ASSERT_EQ(panelsim({"--model", "QV320", "gpio", "77", "0"}).status, 0);
    EXPECT_EQ(gpio()[77], 0x00);

    // The first values out of range: with four switches 1 << 4 = 16, where 15 is the highest
    // pattern, and switch number 5.
    const std::string too_many = std::to_string(1 << this_model.dip_count);
    const std::string past_last = std::to_string(this_model.dip_count + 1);
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"dip", past_last, "on"}, {"dip", "0", "on"}, {"dip", "1", "maybe"},
                                               {"dip-value", too_many}, {"dip-value", "-1"}, {"gpio", "256", "1"},
                                               {"gpio", "5", "2"}, {"power", "low"}, {"reboot"}})
        EXPECT_EQ(panelsim(bad).status, 2) << bad[0];
    EXPECT_EQ(run_tool(PANELSIM_PATH, {"power", "fail"}).status, 2);  // no root
    // A root that is there but holds no stand-in: the request fails. A root
    // that is not there at all is a mistyped argument.
    fs::create_directories(root.dir() + "/empty");
    // The model is given as an option because this empty folder has no marker file to name one.
    EXPECT_EQ(run_tool(PANELSIM_PATH, {"--root", root.dir() + "/empty", "--model", "QV320", "power", "fail"}).status, 1);
    EXPECT_EQ(run_tool(PANELSIM_PATH, {"--root", root.dir() + "/missing", "--model", "QV320", "power", "fail"}).status, 2);
}

#ifdef PANEL_HAVE_PNG
namespace {

// A decoded picture, three bytes per pixel in rows without padding. ok stays false until decoding
// has succeeded, so the other fields count only when it is true.
struct PICTURE {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool ok = false;
};

// Decodes with libpng's simplified interface: begin reads the header, then the caller picks a
// format and provides the buffer, and finish fills it.
PICTURE read_png(const std::string& file) {
    PICTURE pic;
    png_image image{};
    // libpng checks this field and refuses the structure if it is not set before the first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return pic;
    // Must stand between begin, which fills in the file's own format, and PNG_IMAGE_SIZE, which
    // depends on the format: 320 x 240 in RGB needs 230400 bytes.
    image.format = PNG_FORMAT_RGB;
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which is the layout the buffer was sized
    // for.
    pic.ok = png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
    pic.width = image.width;
    pic.height = image.height;
    return pic;
}

// Writes one pixel in the model's frame memory layout. The position is not checked, so x and y
// must lie inside fb, and without rgb565 the value must fit in six bits or it spills into its
// neighbour.
void put_pixel(std::vector<uint8_t>& fb, int x, int y, uint16_t value) {
    if (this_model.rgb565) {
        put_le16(&fb[static_cast<size_t>(y) * this_model.fb_line_bytes + 2 * static_cast<size_t>(x)], value);
        return;
    }
    // Two pixels share a 16-bit word, so the byte offset is x rounded down to even: x = 2 and x =
    // 3 both use offset 2.
    uint8_t* word = &fb[static_cast<size_t>(y) * this_model.fb_line_bytes + static_cast<size_t>(x & ~1)];
    uint16_t w = get_le16(word);
    // The even pixel has bits 0 to 5 and the odd one bits 6 to 11; the mask clears just that
    // field, so the partner survives. 0x30 at x = 0 and then 0x0C at x = 1 give 0x0030 | 0x0300 =
    // 0x0330.
    w = (x & 1) ? static_cast<uint16_t>((w & ~0x0FC0) | (value << 6)) : static_cast<uint16_t>((w & ~0x003F) | value);
    put_le16(word, w);
}

}  // namespace

// Draws a few known pixels into the frame memory file, lets fbdump convert it and decodes the PNG
// to compare colours at the same places.
TEST_F(ToolTest, FbdumpWritesWhatTheLcdShows) {
    ASSERT_EQ(mkroot().status, 0);
    const int w = this_model.lcd_width, h = this_model.lcd_height;
    const bool c565 = this_model.rgb565;
    // The zero fill is black, the colour expected wherever no pixel is drawn.
    std::vector<uint8_t> fb(board_fb_bytes(this_model), 0);
    put_pixel(fb, 0, 0, c565 ? 0xF800 : 0x30);          // red
    put_pixel(fb, 1, 0, c565 ? 0x07E0 : 0x0C);          // green
    put_pixel(fb, w - 1, h - 1, c565 ? 0x001F : 0x03);  // blue
    put_pixel(fb, 2, 1, c565 ? 0x8410 : 0x24);
    // A frame memory line can be longer than the LCD is wide. A tool that took the LCD width as
    // line length would read row 1 from the wrong place and miss the pixel at (2, 1).
    if (w < this_model.fb_line_bytes / (c565 ? 2 : 1)) put_pixel(fb, w, 0, 0x3F);  // beyond what the LCD shows
    write_bytes(dir() + "/dev/fb0", fb);

    const std::string png = root.dir() + "/screen.png";
    RUN r = run_tool(FBDUMP_PATH, {"--root", dir(), png});
    ASSERT_EQ(r.status, 0) << r.output;
    PICTURE pic = read_png(png);
    ASSERT_TRUE(pic.ok);
    ASSERT_EQ(pic.width, static_cast<unsigned>(w));
    ASSERT_EQ(pic.height, static_cast<unsigned>(h));
    // Rows are w pixels of three bytes, so pixel (2, 1) starts at byte 3 * (w + 2). Returning int
    // lets the result be compared with plain number lists.
    auto at = [&](int x, int y) {
        const uint8_t* p = &pic.rgb[3 * (static_cast<size_t>(y) * w + x)];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at(1, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(w - 1, h - 1), (std::vector<int>{0, 0, 255}));
    // Mixed colours check the scaling to 8 bits. 0x8410 is red 16, green 32, blue 16: (16 << 3) |
    // (16 >> 2) = 132 and (32 << 2) | (32 >> 4) = 130. 0x24 is 10 01 00 in binary, two bits per
    // colour in steps of 85: 170, 85, 0.
    EXPECT_EQ(at(2, 1), c565 ? (std::vector<int>{132, 130, 132}) : (std::vector<int>{170, 85, 0}));
    EXPECT_EQ(at(3, 1), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(at(w - 1, 0), (std::vector<int>{0, 0, 0}));

    // The same from a frame memory file named directly.
    const std::string png2 = root.dir() + "/file.png";
    ASSERT_EQ(run_tool(FBDUMP_PATH, {"--fb", dir() + "/dev/fb0", "--model", this_model.name, png2}).status, 0);
    // The files must match byte for byte, so the way the frame memory was named may leave no trace
    // in the PNG.
    EXPECT_EQ(read_bytes(png2), read_bytes(png));

    // A frame memory too small for the model is refused.
    write_bytes(root.dir() + "/short", std::vector<uint8_t>(1000, 0));
    EXPECT_EQ(run_tool(FBDUMP_PATH, {"--fb", root.dir() + "/short", "--model", this_model.name, png2}).status, 1);
    // The output file name is missing here, which is a bad command line (2) and not a failed
    // conversion (1).
    EXPECT_EQ(run_tool(FBDUMP_PATH, {"--root", dir()}).status, 2);
}
#endif

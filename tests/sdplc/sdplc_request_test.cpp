// SD-PLC requests through the PLC port against the ZB PLC simulator on a
// pseudo-terminal: connecting with speed hunting, time-outs on the injected
// clock, status parsing, program and general-memory transfers in frames.
#include "sdplc_fixture.h"

#include <dirent.h>

#include <cstring>
#include <vector>

namespace {

constexpr bool kRequestQV350 = PANEL_MODEL == MODEL_QV350;

std::string request_xor_hex(const std::string& s) {
    unsigned x = 0;
    for (unsigned char c : s) x ^= c;
    char d[3];
    std::snprintf(d, sizeof d, "%02X", x);
    return d;
}
std::string request_checked(const std::string& body) { return body + request_xor_hex(body) + "\r"; }

std::vector<uint8_t> request_pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

int request_thread_count() {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

// Data bytes of each program write request: the hexadecimal digits after
// the command (first frame) or the unit (later ones).
struct RequestFrame {
    bool has_command;
    bool more;
    size_t bytes;
};
std::vector<RequestFrame> request_frames(const std::vector<std::string>& reqs, const std::string& command) {
    std::vector<RequestFrame> out;
    for (const std::string& r : reqs) {
        bool more = r.size() >= 2 && r[r.size() - 2] == '&';
        size_t end = r.size() - (more ? 4 : 3);
        size_t pos = r.find(command);
        bool cmd = pos != std::string::npos;
        size_t from = cmd ? pos + command.size() : 3;
        out.push_back({cmd, more, (end - from) / 2});
    }
    return out;
}

// ---- connection ----

TEST_F(SdPlcSim, ConnectFindsTheSimulatorSpeed) {
    sim.set_line_speed(B38400);
    silence_moves_clock(SD_PLC_CONNECT_TIMEOUT_MS);
    EXPECT_EQ(Connect_to_PLC(), 0);
    // Four tries at the configured speed, then the driver's speed list from
    // its head: 9600, 19200, 38400.
    std::vector<unsigned> want = {B115200, B115200, B115200, B115200, B9600, B19200, B38400};
    EXPECT_EQ(sim.line_speeds(), want);
    const std::string req = request_checked(kRequestQV350 ? "%EE#EX00RT00" : "<EE#EX00RT00");
    for (const std::string& r : sim.requests()) EXPECT_EQ(r, req);
}

TEST_F(SdPlcSim, SilentPlcGives255AfterNineTries) {
    sim.set_line_speed(B1200);  // never the panel's speed
    silence_moves_clock(SD_PLC_CONNECT_TIMEOUT_MS);
    const TIMER_COUNT start = read_timer_clock();
    EXPECT_EQ(Connect_to_PLC(), SD_PLC_NO_REPLY);
    const TIMER_COUNT took = read_timer_clock() - start;
    EXPECT_EQ(sd_plc_errorcode, 255);
    EXPECT_EQ(sim.requests().size(), 9u);
    std::vector<unsigned> want = {B115200, B115200, B115200, B115200, B9600, B19200, B38400, B57600, B115200};
    EXPECT_EQ(sim.line_speeds(), want);
    // Nine waits of 500 ms on the injected clock (the real time of the
    // exchanges comes on top).
    EXPECT_GE(took, 4500u);
    EXPECT_LT(took, 4500u + 3000u);
}

TEST_F(SdPlcSim, ReplyTimeOutsRunOnTheInjectedClock) {
    // The clock moves 25 ms at each reading and never by itself: the wait
    // ends at the first reading at or past its time-out.
    constexpr int64_t step = 25;
    struct Case {
        const char* what;
        uint32_t ms;
    } cases[] = {{"status while connecting", SD_PLC_CONNECT_TIMEOUT_MS},
                 {"other requests", SD_PLC_TIMEOUT_MS},
                 {"release of read protection", sd_plc_release_protect_timeout_ms()}};
    EXPECT_EQ(sd_plc_release_protect_timeout_ms(), kRequestQV350 ? 30000u : 11000u);
    for (const Case& c : cases) {
        zbsim::Fault quiet;
        quiet.silence = true;
        sim.push_fault(quiet);
        sdplc_test::clock_step_ms = step;
        const TIMER_COUNT start = read_timer_clock();
        uint16_t n = make_sd_plc_read_protect_denbun(SD_PLC_READ_PROTECT_RELEASE, get_sd_plc_send_buf());
        send_sd_plc_msg(get_sd_plc_send_buf(), n);
        EXPECT_EQ(sd_recv_proc(get_sd_plc_recv_buf(), c.ms), SD_PLC_NO_REPLY) << c.what;
        const TIMER_COUNT took = read_timer_clock() - start;
        sdplc_test::clock_step_ms = 0;
        EXPECT_GE(took, c.ms) << c.what;
        EXPECT_LE(took, c.ms + 3 * step) << c.what;
        EXPECT_EQ(sd_plc_errorcode, 255);
    }
}

TEST_F(SdPlcSim, RequestReturnsAndLeavesNoThreadWaiting) {
    // The first request may start the port's threads; count after it.
    sim.set_ext_status(std::string(52, '0'));
    ASSERT_EQ(Connect_to_PLC_for_test(), 0);
    const int threads = request_thread_count();
    ASSERT_GT(threads, 0);
    EXPECT_EQ(sr_controlcommand(SD_PLC_PROG_MODE, SD_PLC_TIMEOUT_MS), 0);
    EXPECT_FALSE(sim.run_mode());
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_NONE);
    silence_moves_clock(SD_PLC_TIMEOUT_MS);
    zbsim::Fault quiet;
    quiet.silence = true;
    sim.push_fault(quiet);
    EXPECT_EQ(Set_SD_PLCProgMode(), SD_PLC_NO_REPLY);
    EXPECT_EQ(request_thread_count(), threads);
    // The next request is served as the first was.
    EXPECT_EQ(Set_SD_PLCRunMode(), 0);
    EXPECT_TRUE(sim.run_mode());
    EXPECT_EQ(request_thread_count(), threads);
}

TEST_F(SdPlcSim, OldReplyStillFlaggedIsNotTakenForTheNewOne) {
    const std::string stale =
        "%01!42"
        "00\r";
    std::memcpy(plc_recv_buff, stale.data(), stale.size());
    plc_publish_received(static_cast<uint16_t>(stale.size()), PLC_RECEIVED_ANSWER);
    EXPECT_EQ(sr_controlcommand(SD_PLC_ERROR_CLEAR, SD_PLC_TIMEOUT_MS), 0);
    EXPECT_NE(last_reply().find("$1D"), std::string::npos);
}

TEST_F(SdPlcSim, ErrorAndBadCheckRepliesGiveTheirResults) {
    zbsim::Fault err;
    err.error_code = 0x42;
    sim.push_fault(err);
    EXPECT_EQ(sr_controlcommand(SD_PLC_ERROR_CLEAR, SD_PLC_TIMEOUT_MS), 0x42);
    EXPECT_EQ(sd_plc_errorcode, 0x42);
    zbsim::Fault bad;
    bad.bad_check = true;
    sim.push_fault(bad);
    EXPECT_EQ(sr_controlcommand(SD_PLC_ERROR_CLEAR, SD_PLC_TIMEOUT_MS), SD_PLC_BCC_ERROR);
    EXPECT_EQ(sd_plc_errorcode, 0);
    // The abort folds a PLC error into success, but not a bad check.
    sim.push_fault(err);
    EXPECT_EQ(send_abort(SD_PLC_TIMEOUT_MS), 0);
    sim.push_fault(bad);
    EXPECT_EQ(send_abort(SD_PLC_TIMEOUT_MS), SD_PLC_BCC_ERROR);
    // A RUN request that is refused reports success; one unanswered
    // reconnects.
    sim.push_fault(err);
    EXPECT_EQ(Set_SD_PLCRunMode(), 0);
    zbsim::Fault quiet;
    quiet.silence = true;
    sim.push_fault(quiet);
    silence_moves_clock(SD_PLC_TIMEOUT_MS);
    size_t before = sim.requests().size();
    EXPECT_EQ(Change_PLC_Type(0x47), 0);
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), before + 2);
    EXPECT_NE(reqs[before].find("#TC47"), std::string::npos);
    EXPECT_NE(reqs[before + 1].find("#EX00RT00"), std::string::npos);
}

// ---- unit numbers of three characters ----

TEST(SdPlcUnit, ThreeCharacterRequestAnsweredAndReadAtFixedPositions) {
    // The simulator answers a request with a three-character unit with its
    // two-character form; the panel reads the answer at the fixed positions.
    zbsim::Simulator plc(7);
    plc.set_ext_status(
        "0046"
        "00"
        "21");
    std::string req = "%007#EX00RT00";
    unsigned x = 0;
    for (unsigned char c : req) x ^= c;
    char d[3];
    std::snprintf(d, sizeof d, "%02X", x);
    std::string answer = plc.handle(req + d + "\r");
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer.substr(0, 4), "%07$");
    auto* a = reinterpret_cast<const uint8_t*>(answer.data());
    EXPECT_EQ(CheckPLCResponse(a, static_cast<uint16_t>(answer.size())), 0);
    PLC_STATUS st{};
    Set_PLC_Status(a, static_cast<uint16_t>(answer.size()), &st);
    EXPECT_EQ(st.plc_type, 0x46);
    EXPECT_EQ(st.prog_size, 0x21);
    EXPECT_EQ(st.version, 0);  // beyond the short answer: untouched
    // An error answer to it has its code at 4-5.
    zbsim::Fault refuse;
    refuse.error_code = 0x42;
    plc.push_fault(refuse);
    answer = plc.handle(req + d + "\r");
    a = reinterpret_cast<const uint8_t*>(answer.data());
    EXPECT_EQ(CheckPLCResponse(a, static_cast<uint16_t>(answer.size())), 0x42);
}

// ---- status ----

// Status characters from position 12 of the reply, field by field.
struct StatusText {
    uint8_t type;
    uint16_t version;
    bool short_reply;  // the last three fields absent
    std::string text() const {
        char b[80];
        std::snprintf(b, sizeof b, "00%02X00%02X%02X%02X%02X%02X%02X%02X%02X%02X%1X%04X%04X%04X%1X", type, 0x21, 0x81,
                      0x03, 0x01, 0x34, 0x12, version & 0xFF, version >> 8, 0x04, 2, 0x1234, 0x0040, 0x0ABC, 1);
        std::string t = b;
        if (!short_reply)
            t += "0A"
                 "00020000"
                 "0200";
        return t;
    }
};

TEST_F(SdPlcSim, StatusFieldsForEachTypeCode) {
    struct Case {
        uint8_t type;
        bool short_reply;
        const char* change_types;  // answer to the change-type list, null: error 0x60
        uint8_t change_type;
    } cases[] = {{'P', false, "", 0},  {'E', false, "", 0},       {0x60, false, "", 0},     {0xB0, false, "", 0},
                 {'@', false, "0", 0}, {'A', false, "147", 0x47}, {'F', false, nullptr, 0}, {'Q', true, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        sim.set_ext_status(StatusText{c.type, 0x0151, c.short_reply}.text());
        if (c.change_types != nullptr) {
            sim.set_change_types(c.change_types);
        } else {
            zbsim::Fault ok_first;
            sim.push_fault(ok_first);
            zbsim::Fault refuse;
            refuse.error_code = 0x60;
            sim.push_fault(refuse);
        }
        PLC_STATUS st{};
        st.genemem_type = 0x77;
        st.genemem_size = 0x77777777;
        st.block_size = 0x7777;
        st.change_type[0] = 0x55;
        ASSERT_EQ(GetPLCStatus(&st), 0);
        EXPECT_EQ(st.plc_type, c.type);
        EXPECT_EQ(st.version, 0x0151);
        EXPECT_EQ(st.prog_size, 0x21);
        EXPECT_EQ(st.mode, 0x81);
        EXPECT_EQ(st.root_num, 0x03);
        EXPECT_EQ(st.error_flag, 0x01);
        EXPECT_EQ(st.error_code, 0x1234);
        EXPECT_EQ(st.hard_info, 0x04);
        EXPECT_EQ(st.prog_num, 2);
        EXPECT_EQ(st.total_prog, 0x1234);
        EXPECT_EQ(st.header_size, 0x0040);
        EXPECT_EQ(st.sysreg_size, 0x0ABC);
        EXPECT_EQ(st.receipt_port, 1);
        const bool untouched = c.short_reply || c.type == '@' || c.type == 'A';
        EXPECT_EQ(st.genemem_type, untouched ? 0x77 : 0x0A);
        EXPECT_EQ(st.genemem_size, untouched ? 0x77777777u : 0x00020000u);
        EXPECT_EQ(st.block_size, untouched ? 0x7777 : 0x0200);
        EXPECT_EQ(st.change_type[0], c.change_type);
    }
}

TEST_F(SdPlcSim, MasterMemoryFlag) {
    BOOL flag = TRUE;
    sim.set_master_memory(0xFF);
    ASSERT_EQ(check_master_memory(&flag), 0);
    EXPECT_FALSE(flag);
    sim.set_master_memory(0x01);
    ASSERT_EQ(check_master_memory(&flag), 0);
    EXPECT_TRUE(flag);
}

// ---- program transfer ----

TEST_F(SdPlcSim, ProgramOfSeveralFramesSentAndReadBack) {
    struct Case {
        uint8_t type;
        uint16_t version;
        PROG_AREA area;
        size_t bytes;
        std::vector<size_t> frames;  // data bytes per write request
    } cases[] = {
        {'P', 0x150, PROG_AREA_NORM, 300, {53, 55, 55, 55, 55, 27}},
        {'P', 0x150, PROG_AREA_NORM, 120, {53, 55, 12}},
        {'E', 0, PROG_AREA_1, 120, {50, 55, 15}},
        {'F', 0, PROG_AREA_NORM, 2500, {1018, 1020, 462}},
        {'F', 0, PROG_AREA_2, 1016, {1016}},
        {'F', 0, PROG_AREA_NORM, 1020, {1018, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.bytes));
        plc_is(c.type, c.version);
        sim.set_frame_bytes(c.type == 'F' ? 1000 : 56);
        std::vector<uint8_t> image = request_pattern(c.bytes, c.type);
        size_t before = sim.requests().size();
        ASSERT_EQ(Send_SD_ROMData(PLC_DATA_SINGLE, image.data(), static_cast<uint32_t>(image.size()), c.area), 0);
        EXPECT_EQ(sim.program(c.area), image);
        auto reqs = sim.requests();
        std::vector<std::string> sent(reqs.begin() + static_cast<long>(before), reqs.end());
        const std::string cmd = c.area == PROG_AREA_NORM ? "#020" : c.area == PROG_AREA_1 ? "#EX0002010" : "#EX0002020";
        auto frames = request_frames(sent, cmd);
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].bytes, c.frames[i]) << i;
            EXPECT_EQ(frames[i].has_command, i == 0) << i;
            EXPECT_EQ(frames[i].more, i + 1 < frames.size()) << i;
            EXPECT_EQ(sent[i][0], c.type == 'F' ? '<' : '%');
        }
        // Read back: the first request, then continuation requests while
        // the PLC's frame ends with '&'.
        std::vector<uint8_t> back;
        CONDITION cond = PLC_DATA_FIRST;
        for (int guard = 0; guard < 100; ++guard) {
            uint8_t part[SD_PLC_BLOCK_MAX];
            uint16_t n = 0;
            ASSERT_EQ(Get_SD_ROMData(cond, part, &n, c.area), 0);
            back.insert(back.end(), part, part + n);
            if (!reply_continues()) break;
            cond = PLC_DATA_MIDDLE;
        }
        EXPECT_EQ(back, image);
    }
}

TEST_F(SdPlcSim, BlockThatFitsOneFrameEndsItsRequest) {
    plc_is('F');
    std::vector<uint8_t> image = request_pattern(100, 3);
    // A first block that fits one frame goes with the command and no '&';
    // a middle block that fits goes as a last frame: data only, no '&'.
    ASSERT_EQ(Send_SD_ROMData(PLC_DATA_FIRST, image.data(), 60, PROG_AREA_NORM), 0);
    EXPECT_EQ(Send_SD_ROMData(PLC_DATA_MIDDLE, image.data() + 60, 40, PROG_AREA_NORM), zbsim::ERR_FORMAT);
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    auto frames = request_frames(reqs, "#020");
    EXPECT_TRUE(frames[0].has_command);
    EXPECT_FALSE(frames[0].more);
    EXPECT_EQ(frames[0].bytes, 60u);
    EXPECT_FALSE(frames[1].has_command);
    EXPECT_FALSE(frames[1].more);
    EXPECT_EQ(frames[1].bytes, 40u);
    // The simulator, which had no request open, refused the data frame
    // with its code: the block's result is the PLC's.
    EXPECT_EQ(sd_plc_errorcode, zbsim::ERR_FORMAT);
}

TEST_F(SdPlcSim, ProjectImageInFramesOfAThousandBytes) {
    plc_is(0xB0);
    sim.set_frame_bytes(1000);
    std::vector<uint8_t> image = request_pattern(2000, 9);
    ASSERT_EQ(Send_SD_ProjectData(PLC_DATA_SINGLE, image.data(), 2000), 0);
    EXPECT_EQ(sim.project(), image);
    auto reqs = sim.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_NE(reqs[0].find("#EX0002000"), std::string::npos);
    EXPECT_EQ(reqs[0][reqs[0].size() - 2], '&');
    EXPECT_NE(reqs[1][reqs[1].size() - 2], '&');
    // The header is the first 128 bytes of the image.
    uint8_t header[PROJECT_HEADER_SIZE];
    ASSERT_EQ(Get_SD_ProjectHeaderCore(header, get_plc_status_info()), 0);
    EXPECT_EQ(std::vector<uint8_t>(header, header + PROJECT_HEADER_SIZE),
              std::vector<uint8_t>(image.begin(), image.begin() + PROJECT_HEADER_SIZE));
    plc_is('F');
    EXPECT_EQ(Get_SD_ProjectHeaderCore(header, get_plc_status_info()), SD_PLC_NO_REPLY);
}

TEST_F(SdPlcSim, ProtectedProgramAnswersItsCode) {
    plc_is('F');
    sim.set_password(4, "1234", true);
    std::vector<uint8_t> image = request_pattern(10, 1);
    EXPECT_EQ(Send_SD_ROMData(PLC_DATA_SINGLE, image.data(), 10, PROG_AREA_NORM), SD_PLC_ERR_PROTECTED);
    g_plc_pass = LOCKED_4DIGIT_PLC_PASS;
    uint16_t n = make_sd_plc_lock_denbun(SD_PLC_PASS_UNLOCK, get_sd_plc_send_buf(), "1234");
    send_sd_plc_msg(get_sd_plc_send_buf(), n);
    EXPECT_EQ(sd_recv_proc(get_sd_plc_recv_buf(), SD_PLC_TIMEOUT_MS), 0);
    EXPECT_FALSE(sim.password_locked());
    EXPECT_EQ(Send_SD_ROMData(PLC_DATA_SINGLE, image.data(), 10, PROG_AREA_NORM), 0);
    g_plc_pass = NOTHING_PLC_PASS;
}

// ---- upload sizes and the system-register header ----

TEST_F(SdPlcSim, UploadSizesOfAnAreaZeroPlc) {
    // Type 'E' takes the total as it stands; 0 counts 65,536.
    plc_is('E');
    sim.set_program(0, request_pattern(40, 1));
    sim.set_program_header(0, {0});
    uint32_t sizes[SD_PLC_UPLOAD_SIZES];
    ASSERT_EQ(Get_SD_ROMFileInfo(sizes, get_plc_status_info()), 0);
    const uint32_t want0[SD_PLC_UPLOAD_SIZES] = {32, 992, 65536 - 32 - 992, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 9), std::vector<uint32_t>(want0, want0 + 9));
    // The exchange ends with the abort.
    EXPECT_NE(sim.requests().back().find("#RCCR00000002"), std::string::npos);
    // Type 'F' with no change type doubles the total.
    plc_is('F');
    sim.set_program_header(0, {0x1000});
    ASSERT_EQ(Get_SD_ROMFileInfo(sizes, get_plc_status_info()), 0);
    EXPECT_EQ(sizes[2], 0x2000u - 32 - 992);
    // A total smaller than the head and system registers leaves no
    // program: 0, not a size wrapped round.
    plc_is('E');
    sim.set_program_header(0, {0x0100});
    ASSERT_EQ(Get_SD_ROMFileInfo(sizes, get_plc_status_info()), 0);
    EXPECT_EQ(sizes[2], 0u);
}

TEST_F(SdPlcSim, UploadSizesOfATwoAreaPlc) {
    plc_is(0x60);
    sim.set_program_header(1, {0x0080, 0x0780, 0x1000});
    sim.set_program_header(2, {0x0080, 0x0780, 0x0800});
    uint32_t sizes[SD_PLC_UPLOAD_SIZES];
    ASSERT_EQ(Get_SD_ROMFileInfo(sizes, get_plc_status_info()), 0);
    const uint32_t want[SD_PLC_UPLOAD_SIZES] = {0x100, 0xF00, 0x2000, 0x1000, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(sizes, sizes + 9), std::vector<uint32_t>(want, want + 9));
}

TEST_F(SdPlcSim, SystemRegisterHeaderByEitherRequest) {
    const std::vector<uint8_t> regs = request_pattern(16, 0x40);
    sim.set_sysreg(regs);
    plc_is(0x43);
    uint8_t buf[16] = {};
    ASSERT_EQ(Get_SD_SysRegHeader(buf, 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), regs);
    EXPECT_NE(sim.requests().back().find("#1D4"), std::string::npos);
    // Other types read it from the program's first frame.
    plc_is('P', 0x200);
    sim.set_program(0, request_pattern(64, 0x21));
    ASSERT_EQ(Get_SD_SysRegHeader(buf, 16), 0);
    const std::vector<uint8_t> head = request_pattern(16, 0x21);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), head);
    EXPECT_NE(sim.requests().back().find("#RCCR00000002"), std::string::npos);
    // A PLC that answers fewer bytes than asked: the rest is 0, not what
    // the buffer held.
    plc_is(0x43);
    sim.set_sysreg(std::vector<uint8_t>(regs.begin(), regs.begin() + 10));
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(Get_SD_SysRegHeader(buf, 16), 0);
    std::vector<uint8_t> want(regs.begin(), regs.begin() + 10);
    want.resize(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), want);
}

// ---- general-memory management table ----

TEST_F(SdPlcSim, GeneralMemoryTableReadAndWrittenIn512Bytes) {
    struct Case {
        uint8_t type;
        uint16_t version;
        size_t frame;         // the PLC's answer frame size
        size_t write_frames;  // requests of one table write
    } cases[] = {{'P', 0x150, 56, 10}, {'F', 0, 1000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        plc_is(c.type, c.version);
        sim.set_frame_bytes(c.frame);
        std::vector<uint8_t> table = request_pattern(GENEMEM_TBL_SIZE, c.type);
        sim.set_general_memory(0, table);
        ASSERT_EQ(get_sr_genememtblinfo(), 0);
        EXPECT_EQ(std::vector<uint8_t>(get_genemem_info_area(), get_genemem_info_area() + GENEMEM_TBL_SIZE), table);

        size_t before = sim.requests().size();
        ASSERT_EQ(set_genemem_write_start(), 0);
        EXPECT_EQ(sim.requests().size() - before, c.write_frames);
        std::vector<uint8_t> plc = sim.general_memory(0, GENEMEM_TBL_SIZE);
        EXPECT_EQ(plc[0], 0x01);  // being written, little-endian
        EXPECT_EQ(plc[1], 0x00);
        uint16_t sum = 0;
        for (int i = 0; i < 510; i += 2) sum ^= static_cast<uint16_t>(plc[i] | plc[i + 1] << 8);
        EXPECT_EQ(plc[510] | plc[511] << 8, sum);
        ASSERT_EQ(set_genemem_write_end(), 0);
        plc = sim.general_memory(0, GENEMEM_TBL_SIZE);
        EXPECT_EQ(plc[0], 0xAA);
        EXPECT_EQ(plc[1], 0x55);
        ASSERT_EQ(get_sr_genememtblinfo(), 0);
        EXPECT_EQ(IsGeneMemCorrect(), 1);
    }
    // A small-frame PLC's table write: 45 bytes, eight of 55, then 27.
    plc_is('P', 0x150);
    size_t before = sim.requests().size();
    ASSERT_EQ(set_genemem_write_end(), 0);
    auto reqs = sim.requests();
    std::vector<std::string> sent(reqs.begin() + static_cast<long>(before), reqs.end());
    auto frames = request_frames(sent, "#3B00000000000001FF");
    std::vector<size_t> sizes;
    for (const RequestFrame& f : frames) sizes.push_back(f.bytes);
    EXPECT_EQ(sizes, (std::vector<size_t>{45, 55, 55, 55, 55, 55, 55, 55, 55, 27}));
}

TEST_F(SdPlcSim, TableReadTakesOnlyTheRemainingBytesOfItsBuffer) {
    plc_is('F');
    sim.set_frame_bytes(300);
    std::vector<uint8_t> table = request_pattern(GENEMEM_TBL_SIZE, 5);
    sim.set_general_memory(0, table);
    // The PLC's last frame claims 100 bytes more than the table holds.
    zbsim::Fault longer;
    longer.extra_bytes = 100;
    sim.push_fault(longer);
    uint8_t* after = get_genemem_info_area() + GENEMEM_TBL_SIZE;
    std::memset(after, 0x3C, 128);
    ASSERT_EQ(get_sr_genememtblinfo(), 0);
    EXPECT_EQ(std::vector<uint8_t>(get_genemem_info_area(), get_genemem_info_area() + GENEMEM_TBL_SIZE), table);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(after[i], 0x3C) << i;
}

TEST_F(SdPlcSim, CommentBlockWrittenThroughTheTable) {
    plc_is('F');
    // One ".kpx" block at 512-1023.
    uint8_t* t = get_genemem_info_area();
    std::memset(t, 0, GENEMEM_TBL_SIZE);
    BLOCK_MANAGEMENT_TABLE* tbl = reinterpret_cast<BLOCK_MANAGEMENT_TABLE*>(t);
    std::memcpy(tbl->BlockInfo[0].Name, "ZBWIN30E", 8);
    const uint8_t st[4] = {0x00, 0x02, 0, 0}, ed[4] = {0xFF, 0x03, 0, 0};
    std::memcpy(tbl->BlockInfo[0].StOffset, st, 4);
    std::memcpy(tbl->BlockInfo[0].EdOffset, ed, 4);
    std::vector<uint8_t> comment = request_pattern(512, 0x66);
    ASSERT_EQ(Send_SD_KPXData(KPX_TYPE_KPX, PLC_DATA_SINGLE, comment.data(), 512, 0), 0);
    EXPECT_EQ(sim.general_memory(512, 512), comment);
    EXPECT_EQ(sim.general_memory(0, 2), (std::vector<uint8_t>{0x01, 0x00}));  // marked as being written
    uint8_t part[SD_PLC_BLOCK_MAX];
    uint16_t n = 0;
    sim.set_frame_bytes(1000);
    ASSERT_EQ(Get_SD_KPXFile(KPX_TYPE_KPX, PLC_DATA_FIRST, 0, part, &n), 0);
    EXPECT_EQ(std::vector<uint8_t>(part, part + n), comment);
    EXPECT_EQ(Get_SD_KPXFile(KPX_TYPE_CMT, PLC_DATA_FIRST, 0, part, &n), SD_PLC_NO_REPLY);
    uint32_t sizes[GENEMEM_BLOCKS] = {};
    int count = -1;
    ASSERT_EQ(Get_SD_KPXFileInfo(KPX_TYPE_KPX, sizes, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sizes[0], 512u);
    ASSERT_EQ(Get_SD_KPXFileInfo(KPX_TYPE_PROJECT, sizes, &count), 0);
    EXPECT_EQ(count, 0);
}

// ---- registers ----

TEST_F(SdPlcSim, RegistersWrittenAndReadAsText) {
    plc_is('F');
    PLC_REGISTER_CTRL_INFO info{};
    info.phase = 4;
    info.phase_signage[0] = 'D';
    info.phase_now_cnt = 100;
    info.phase_end_cnt = 101;
    info.phase_work_cnt = 2;
    // "#WD" words go low byte first.
    std::string data = "3412CDAB";
    uint16_t count = static_cast<uint16_t>(data.size());
    ASSERT_EQ(Send_SD_RegisterData(&info, data.data(), &count), 0);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 100), 0x1234);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 101), 0xABCD);
    char text[SD_PLC_MSG_MAX + 1];
    uint16_t got = 0;
    ASSERT_EQ(Get_SD_RegisterData(&info, text, &got), 0);
    EXPECT_EQ(std::string(text, got), data);
    EXPECT_FALSE(info.multiple_frame);
    // A line with a CR in it is not sent.
    std::string bad = "34\r2";
    count = 4;
    size_t before = sim.requests().size();
    EXPECT_EQ(Send_SD_RegisterData(&info, bad.data(), &count), SD_PLC_NO_REPLY);
    EXPECT_EQ(sim.requests().size(), before);
}

}  // namespace

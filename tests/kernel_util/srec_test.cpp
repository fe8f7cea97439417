#include "kernel/srec.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Parsed {
    STATUS status;
    BYTE err;
    size_t used;  // characters the position moved over
    MOTOROLA_S_DATA rec;
    std::vector<BYTE> data;
};

// Parses `text` held in a heap block of exactly its size, so that a read
// past the end bound is caught by the address sanitizer.
Parsed parse(const std::string& text) {
    std::vector<char> exact(text.begin(), text.end());
    Parsed p{};
    p.data.assign(srec_max_data + 1, 0xEE);
    p.rec.data = p.data.data();
    const char* start = exact.data();
    const char* pos = start;
    p.status = conv_s_to_bin(&pos, start + exact.size(), &p.rec);
    p.err = get_conv_detail_err();
    p.used = size_t(pos - start);
    return p;
}

std::string write(BYTE format, DWORD addr, std::vector<BYTE> data, BYTE* answer = nullptr) {
    MOTOROLA_S_DATA rec{format, BYTE(data.size()), addr, data.data()};
    char text[srec_max_text + 8];
    std::memset(text, '#', sizeof text);
    BYTE n = conv_bin_to_s(&rec, text);
    if (answer) *answer = n;
    // Characters written; the answer itself is only 8 bits wide.
    size_t len = (format == 3 || format == 7) ? 14 + 2 * data.size() : 2;
    EXPECT_EQ(text[len], '#') << "wrote past its answer";
    return std::string(text, len);
}

// Runs a program with an argument vector and waits for it; its exit status.
int run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

}  // namespace

TEST(SRecord, EndRecordWithAddressZero) {
    BYTE answer = 0;
    EXPECT_EQ(write(7, 0, {}, &answer), "S70500000000FA");
    EXPECT_EQ(answer, 14);
    EXPECT_EQ(get_conv_detail_err(), SREC_OK);

    Parsed p = parse("S70500000000FA\n");
    EXPECT_EQ(p.status, OK);
    EXPECT_EQ(p.err, SREC_OK);
    EXPECT_EQ(p.rec.format, 7);
    EXPECT_EQ(p.rec.load_addr, 0u);
    EXPECT_EQ(p.rec.byte, 0);
    EXPECT_EQ(p.used, 14u);  // the line end is left to the caller
}

TEST(SRecord, DataRecordOfSixteenBytes) {
    std::vector<BYTE> data(16);
    for (int i = 0; i < 16; ++i) data[i] = BYTE(0xF0 + i);
    BYTE answer = 0;
    std::string text = write(3, 0x00012340, data, &answer);
    EXPECT_EQ(answer, 46);
    ASSERT_EQ(text.size(), 46u);
    // count 0x15 = 16 + 5; checksum = ~(0x15 + 0x01 + 0x23 + 0x40 + sum(F0..FF)) & 0xFF
    unsigned sum = 0x15 + 0x01 + 0x23 + 0x40;
    for (BYTE b : data) sum += b;
    char check[3];
    std::snprintf(check, sizeof check, "%02X", ~sum & 0xFF);
    EXPECT_EQ(text, std::string("S31500012340F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF") + check);

    Parsed p = parse(text);
    ASSERT_EQ(p.status, OK);
    EXPECT_EQ(p.rec.format, 3);
    EXPECT_EQ(p.rec.load_addr, 0x00012340u);
    EXPECT_EQ(p.rec.byte, 16);
    EXPECT_EQ(std::vector<BYTE>(p.data.begin(), p.data.begin() + 16), data);
    EXPECT_EQ(p.data[16], 0xEE);
    EXPECT_EQ(p.used, 46u);
}

TEST(SRecord, OtherRecordTypesAreRefusedBothWays) {
    for (BYTE type : {0, 1, 2, 5, 9}) {
        SCOPED_TRACE(int(type));
        BYTE answer = 99;
        EXPECT_EQ(write(type, 0x1000, {1, 2}, &answer), std::string("S") + char('0' + type));
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(get_conv_detail_err(), SREC_FORMAT_ERROR);
    }
    // S1 (16-bit address) and S9 records: refused behind the count.
    for (const char* text : {"S1050010AABB8F", "S9030000FC"}) {
        SCOPED_TRACE(text);
        Parsed p = parse(text);
        EXPECT_EQ(p.status, NG);
        EXPECT_EQ(p.err, SREC_FORMAT_ERROR);
        EXPECT_EQ(p.used, 4u);
    }
    // Not a record at all: the position stays put.
    Parsed p = parse("\nS70500000000FA");
    EXPECT_EQ(p.status, NG);
    EXPECT_EQ(p.err, SREC_FORMAT_ERROR);
    EXPECT_EQ(p.used, 0u);
}

TEST(SRecord, ChangedDigitIsAChecksumErrorAtTheChecksum) {
    std::string text = write(3, 0x8000, {0x10, 0x20, 0x30, 0x40});
    ASSERT_EQ(text.size(), 22u);
    // address and data digits
    for (size_t at : {5u, 11u, 12u, 19u}) {
        std::string bad = text;
        bad[at] = bad[at] == '1' ? '2' : '1';
        SCOPED_TRACE(bad);
        Parsed p = parse(bad);
        EXPECT_EQ(p.status, NG);
        EXPECT_EQ(p.err, SREC_CHECKSUM_ERROR);
        EXPECT_EQ(p.used, 20u);
    }
    std::string bad = text;
    bad[21] = bad[21] == '0' ? '1' : '0';
    Parsed p = parse(bad);
    EXPECT_EQ(p.err, SREC_CHECKSUM_ERROR);
    EXPECT_EQ(p.used, 20u);
}

TEST(SRecord, CountAnnouncingTooManyBytesReadsNoData) {
    // Count 0x85 announces 128 data bytes: no data is read and the checksum
    // is taken from the two characters behind the address.
    unsigned sum = 0x85 + 0x00 + 0x00 + 0x10 + 0x00;
    char text[32];
    std::snprintf(text, sizeof text, "S38500001000%02X", ~sum & 0xFF);
    Parsed p = parse(text);
    EXPECT_EQ(p.status, OK);
    EXPECT_EQ(p.rec.byte, 128);
    EXPECT_EQ(p.rec.load_addr, 0x1000u);
    EXPECT_EQ(p.data[0], 0xEE);
    EXPECT_EQ(p.used, 14u);

    // The largest readable record: count 0x84, 127 data bytes.
    std::vector<BYTE> data(127);
    for (int i = 0; i < 127; ++i) data[i] = BYTE(i * 3);
    BYTE answer = 0;
    std::string full = write(3, 0xFFFFFF00, data, &answer);
    EXPECT_EQ(full.size(), 268u);
    EXPECT_EQ(answer, BYTE(268));  // the answer is an 8-bit count
    Parsed q = parse(full);
    ASSERT_EQ(q.status, OK);
    EXPECT_EQ(q.rec.byte, 127);
    EXPECT_EQ(std::vector<BYTE>(q.data.begin(), q.data.begin() + 127), data);
    EXPECT_EQ(q.data[127], 0xEE);
}

TEST(SRecord, ShortRecordsAreFormatErrors) {
    const std::string text = write(3, 0xCAFE0000, {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(text.size(), 30u);
    for (size_t len = 0; len < text.size(); ++len) {
        SCOPED_TRACE(len);
        Parsed p = parse(text.substr(0, len));
        EXPECT_EQ(p.status, NG);
        EXPECT_EQ(p.err, SREC_FORMAT_ERROR);
        EXPECT_LE(p.used, len);
    }
    EXPECT_EQ(parse(text).status, OK);
}

TEST(SRecord, NonHexDigitsAreFormatErrors) {
    const std::string text = write(3, 0x00ABCDEF, {0xA0, 0x0B});
    ASSERT_EQ(text.size(), 18u);
    // count, address, data and checksum positions
    for (size_t at : {2u, 3u, 4u, 11u, 12u, 15u, 16u, 17u}) {
        for (char c : {'G', 'g', ' ', ':', '@', '\0'}) {
            std::string bad = text;
            bad[at] = c;
            SCOPED_TRACE(testing::Message() << at << " " << int(c));
            Parsed p = parse(bad);
            EXPECT_EQ(p.status, NG);
            EXPECT_EQ(p.err, SREC_FORMAT_ERROR);
        }
    }
    // Lower-case hex digits are read with their value.
    std::string lower = text;
    for (auto& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    lower[0] = 'S';
    Parsed p = parse(lower);
    EXPECT_EQ(p.status, OK);
    EXPECT_EQ(p.rec.load_addr, 0x00ABCDEFu);
    EXPECT_EQ(p.data[0], 0xA0);
}

TEST(SRecord, WrittenRecordsAreWhatTheSrecordToolsWrite) {
    // srec_cat turns a binary into S3 records of 16 bytes and an S7 record;
    // every line must parse to the binary and be written back identically.
    TestRoot root;
    const std::string bin = random_bytes(16 * 9 + 5, 1234);
    write_bytes(root.path("/in.bin"), bin);
    ASSERT_EQ(run_program({"srec_cat", root.path("/in.bin"), "-binary", "-offset", "0x0001FFC0", "-o",
                           root.path("/out.s"), "-motorola", "-address-length=4", "-output-block-size=16",
                           "-disable=header", "-disable=data-count", "-execution-start-address=0x80001234"}),
              0);
    const std::string text = read_text(root.path("/out.s"));
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 11u);

    std::string rebuilt;
    DWORD start = 0;
    bool seen_end = false;
    const char* pos = text.data();
    const char* end = text.data() + text.size();
    while (pos < end) {
        if (*pos == '\n' || *pos == '\r') {
            ++pos;
            continue;
        }
        BYTE buf[srec_max_data];
        MOTOROLA_S_DATA rec{0, 0, 0, buf};
        const char* line_start = pos;
        ASSERT_EQ(conv_s_to_bin(&pos, end, &rec), OK) << std::string(line_start, 20);
        char again[srec_max_text];
        BYTE n = conv_bin_to_s(&rec, again);
        EXPECT_EQ(std::string(again, n), std::string(line_start, pos));
        if (rec.format == 3) {
            EXPECT_EQ(rec.load_addr, 0x0001FFC0u + rebuilt.size());
            rebuilt.append(reinterpret_cast<const char*>(buf), rec.byte);
        } else {
            seen_end = true;
            start = rec.load_addr;
        }
    }
    EXPECT_TRUE(seen_end);
    EXPECT_EQ(start, 0x80001234u);
    EXPECT_EQ(rebuilt, bin);
}

TEST(SRecord, SrecordToolsReadWhatIsWritten) {
    // The panel's firmware read-out: S3 records of 16 bytes, each with a line
    // feed, and an S7 record at the end. srec_cat checks every checksum.
    TestRoot root;
    const std::string bin = random_bytes(16 * 20 + 7, 99);
    const DWORD base = 0x00FFFF80;
    std::string text;
    for (size_t off = 0; off < bin.size(); off += 16) {
        size_t n = std::min<size_t>(16, bin.size() - off);
        std::vector<BYTE> chunk(bin.begin() + long(off), bin.begin() + long(off + n));
        text += write(3, DWORD(base + off), chunk) + "\n";
    }
    text += write(7, 0x00012345, {}) + "\n";
    write_bytes(root.path("/fw.s"), text);

    ASSERT_EQ(run_program({"srec_cat", root.path("/fw.s"), "-motorola", "-offset", "-0x00FFFF80", "-o",
                           root.path("/fw.bin"), "-binary"}),
              0);
    EXPECT_EQ(read_text(root.path("/fw.bin")), bin);

    // Written back by srec_cat in the same shape, the text is identical.
    ASSERT_EQ(run_program({"srec_cat", root.path("/fw.s"), "-motorola", "-o", root.path("/again.s"),
                           "-motorola", "-address-length=4", "-output-block-size=16", "-disable=header",
                           "-disable=data-count"}),
              0);
    EXPECT_EQ(lines_of(read_text(root.path("/again.s"))), lines_of(text));

    // A checksum the tools refuse is one the panel refuses too.
    std::string bad = text;
    bad[13] = bad[13] == '0' ? '1' : '0';
    write_bytes(root.path("/bad.s"), bad);
    EXPECT_NE(run_program({"srec_cat", root.path("/bad.s"), "-motorola", "-o", root.path("/bad.bin"), "-binary"}),
              0);
    EXPECT_EQ(parse(bad).err, SREC_CHECKSUM_ERROR);
}

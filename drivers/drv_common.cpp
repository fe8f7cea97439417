#include "drivers/drv_common.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <unistd.h>

// 1 when the first n bytes differ, 0 when they are the same.
extern "C" int _memcomp(const uint8_t* s1, const uint8_t* s2, int n) {
    for (int i = 0; i < n; ++i)
        if (s1[i] != s2[i]) return 1;
    return 0;
}

extern "C" uint8_t* _memcopy(uint8_t* s1, const uint8_t* s2, int n) {
    for (int i = 0; i < n; ++i) s1[i] = s2[i];
    return s1;
}

// The first c in s, or the terminating NUL when s holds no c.
extern "C" const char* _strchar(const char* s, int c) {
    while (*s != 0 && *s != static_cast<char>(c)) ++s;
    return s;
}

namespace drv {

bool is(const uint8_t* p, const char* s) {
    for (; *s; ++p, ++s)
        if (*p != static_cast<uint8_t>(*s)) return false;
    return true;
}

long field(const uint8_t* p, int n, int base) {
    long v = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t c = p[i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
    }
    return v;
}

long find_byte(const uint8_t* buf, uint32_t n, uint8_t c) {
    const void* p = std::memchr(buf, c, n);
    return p == nullptr ? -1 : static_cast<const uint8_t*>(p) - buf;
}

ssize_t write_port(int fd, const void* data, size_t n) {
    ssize_t w;
    do {
        w = ::write(fd, data, n);
    } while (w < 0 && errno == EINTR);
    return w;
}

namespace {
// A line that stays hung up fails every send of every poll: the first
// failure of such a run is printed, the rest are not, and the first send
// that goes out again ends the run with a line of its own.
std::atomic<bool> send_failing{false};
}  // namespace

bool sent_whole(ssize_t w, size_t n) {
    if (w < 0) {
        const int err = errno;
        if (!send_failing.exchange(true)) {
            std::printf("plc_drv_send(): write() - %s\n", std::strerror(err));
            std::fflush(stdout);
        }
        return false;
    }
    if (send_failing.exchange(false)) {
        std::printf("plc_drv_send(): write() works again\n");
        std::fflush(stdout);
    }
    if (static_cast<size_t>(w) < n) {
        std::printf("plc_drv_send(): write size=%d, rsize=%d\n", static_cast<int>(n), static_cast<int>(w));
        std::fflush(stdout);
        return false;
    }
    return true;
}

int hex_value(uint8_t c) {
    if (c > 0x60) return c - 0x57;
    if (c > 0x40) return c - 0x37;
    if (c > 0x2F) return c - 0x30;
    return 0;
}

namespace {
int expected_chars = -1;
}  // namespace

void set_expected_answer(int chars) { __atomic_store_n(&expected_chars, chars, __ATOMIC_RELAXED); }
int get_expected_answer() { return __atomic_load_n(&expected_chars, __ATOMIC_RELAXED); }

namespace {
// The send slot runs on the main loop, the check slot there too, but a
// plug-in that completes a bit write on the port thread sends from there.
// A plug-in needs nothing beyond the C library: std::mutex reports its
// errors by throwing, which takes in the C++ runtime.
pthread_mutex_t sent_head_lock = PTHREAD_MUTEX_INITIALIZER;
struct SentHeadHold {
    SentHeadHold() { pthread_mutex_lock(&sent_head_lock); }
    ~SentHeadHold() { pthread_mutex_unlock(&sent_head_lock); }
    SentHeadHold(const SentHeadHold&) = delete;
    SentHeadHold& operator=(const SentHeadHold&) = delete;
};
uint8_t sent_head[SENT_HEAD_MAX];
uint32_t sent_head_len = 0;
}  // namespace

void set_sent_head(const uint8_t* req, uint32_t len) {
    SentHeadHold hold;
    sent_head_len = req == nullptr ? 0 : (len < SENT_HEAD_MAX ? len : SENT_HEAD_MAX);
    if (sent_head_len > 0) std::memcpy(sent_head, req, sent_head_len);
}

uint32_t get_sent_head(uint8_t* out) {
    SentHeadHold hold;
    if (sent_head_len > 0) std::memcpy(out, sent_head, sent_head_len);
    return sent_head_len;
}

bool echoes_sent(const uint8_t* answer, int answer_len, int answer_pos, int request_pos, int n) {
    uint8_t head[SENT_HEAD_MAX];
    const int head_len = static_cast<int>(get_sent_head(head));
    if (answer == nullptr || n <= 0 || answer_pos < 0 || request_pos < 0) return false;
    if (answer_pos + n > answer_len || request_pos + n > head_len) return false;
    return std::memcmp(answer + answer_pos, head + request_pos, static_cast<size_t>(n)) == 0;
}

}  // namespace drv

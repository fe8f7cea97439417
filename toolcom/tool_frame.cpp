// Framing of the tool port and the update-status answer (see tool_frame.h).
#include "toolcom/tool_frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "firmware/firm_update.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "toolcom/toolcom.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#endif

namespace {
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t NETSET_HEADER = 0x88;

// A failed update (flag 255) refuses frames only until an update-status
// check has told the PC tool so; afterwards the tool can go on (and cancel
// or complete, which restarts the panel).
std::atomic<bool> failure_reported{false};

RCV_STATUS complete(TOOL_PACKET* pkt, uint32_t len, uint8_t kind) {
    pkt->recv_len = len;
    pkt->received = kind;
    return RCV_END;
}

// Length of a length-counted frame ('~', 'O'): bytes 2-3 big-endian.
// 0 while fewer than 4 bytes are there; -1 when out of bounds.
long counted_length(const TOOL_PACKET* pkt) {
    if (pkt->recv_cnt <= 3) return 0;
    uint32_t len = get_be16(pkt->recv_buf + 2);
    if (len < TOOL_FRAME_MIN_LEN || len > TOOL_FRAME_MAX_LEN) return -1;
    return static_cast<long>(len) + 5;
}

RCV_STATUS screendata(TOOL_PACKET* pkt) {
    long total = counted_length(pkt);
    if (total < 0) return RCV_LENERR;
    if (total == 0 || pkt->recv_cnt < static_cast<uint32_t>(total)) return RCV_ADD;
    return complete(pkt, static_cast<uint32_t>(total), TOOL_KIND_PCTOOL);
}

int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

RCV_STATUS motolorarcv(TOOL_PACKET* pkt) {
    if (pkt->recv_cnt <= 3) return RCV_ADD;
    int hi = hex_value(pkt->recv_buf[2]);
    int lo = hex_value(pkt->recv_buf[3]);
    if (hi < 0 || lo < 0) return RCV_LENERR;
    uint32_t total = 2u * static_cast<uint32_t>(hi * 16 + lo) + 4u;
    if (pkt->recv_cnt < total) return RCV_ADD;
    return complete(pkt, total, TOOL_KIND_SRECORD);
}

// Position just past the first CR, or 0 when none has come yet.
uint32_t through_cr(const TOOL_PACKET* pkt) {
    const void* cr = std::memchr(pkt->recv_buf, CR, pkt->recv_cnt);
    if (cr == nullptr) return 0;
    return static_cast<uint32_t>(static_cast<const uint8_t*>(cr) - pkt->recv_buf) + 1;
}

// This panel's unit number toward the current station (QV350: the tool
// port's settings); -1 when there is none.
int own_unit() {
#if PANEL_HAS_ETHERNET
    uint8_t cur = get_cur_plc_index();
    if (cur >= PLC_INFO_MAX) return -1;
    return plc_info_table.plc_info[cur].src_unit;
#else
    return com_config->tool_port.src_unit;
#endif
}

bool is_own_unit(uint8_t a, uint8_t b) {
    if ((a == 'E' && b == 'E') || (a == 'F' && b == 'F') || (a == '0' && b == '1')) return true;
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    return (a - '0') * 10 + (b - '0') == own_unit();
}

RCV_STATUS gen_serial(TOOL_PACKET* pkt) {
    if (pkt->recv_cnt <= 3) return RCV_ADD;
    if (!is_own_unit(pkt->recv_buf[1], pkt->recv_buf[2])) return complete(pkt, pkt->recv_cnt, TOOL_KIND_NONE);
    uint32_t end = through_cr(pkt);
    if (end == 0) return RCV_ADD;
    return complete(pkt, end, TOOL_KIND_GENERAL);
}

// ZANTOCOL ('%', '<') and ZANTOCOL7 ('>') frames up to CR. `end_at` is
// where the three characters that end a through exchange stand.
RCV_STATUS zantocol_frame(TOOL_PACKET* pkt, uint32_t end_at, const char* end_mark, int builtin_slot) {
    uint32_t end = through_cr(pkt);
    if (end == 0) return RCV_ADD;
    const uint8_t* b = pkt->recv_buf;
    if (end >= 2 && b[end - 2] == '&') return complete(pkt, end, TOOL_KIND_THROUGH_CONT);
    if (end > end_at + 2 && std::memcmp(b + end_at, end_mark, 3) == 0) return complete(pkt, end, TOOL_KIND_THROUGH_END);
    request_through_builtin_driver(builtin_slot);
    return complete(pkt, end, TOOL_KIND_THROUGH);
}

#if PANEL_HAS_ETHERNET
constexpr int BUILTIN_ZB_SLOT = 4;
constexpr int BUILTIN_ZB7_SLOT = 5;
#else
constexpr int BUILTIN_ZB_SLOT = 1;
constexpr int BUILTIN_ZB7_SLOT = 2;
#endif

RCV_STATUS melfxrcv(TOOL_PACKET* pkt) {
    const uint8_t* b = pkt->recv_buf;
    if (b[0] == ENQ) return complete(pkt, pkt->recv_cnt, TOOL_KIND_THROUGH);
    if (pkt->recv_cnt > 2 && b[pkt->recv_cnt - 3] == ETX) return complete(pkt, pkt->recv_cnt, TOOL_KIND_THROUGH);
    return RCV_ADD;
}

RCV_STATUS omron_plcrcv(TOOL_PACKET* pkt) {
    long total = counted_length(pkt);
    if (total < 0) return RCV_LENERR;
    if (total == 0 || pkt->recv_cnt < static_cast<uint32_t>(total)) return RCV_ADD;
    const uint8_t* b = pkt->recv_buf;
    uint8_t kind;
    if (b[7] == 0xF9 && b[8] == 0x01) {
        kind = (b[4] & 0x01) != 0 ? TOOL_KIND_THROUGH_END : TOOL_KIND_THROUGH;
    } else if (b[7] != 0 || b[8] != 0 || b[9] != 0) {
        kind = TOOL_KIND_OMRON_40;
    } else if (total > 15 && b[14] == 0x05 && b[15] == 0x01) {
        // A frame shorter than 16 bytes has no bytes 14-15 to look at.
        kind = TOOL_KIND_OMRON_39;
    } else {
        kind = TOOL_KIND_OMRON_41;
    }
    return complete(pkt, static_cast<uint32_t>(total), kind);
}

// The PLC model of the model slot the current station uses. The main loop
// may be loading the configuration again meanwhile.
int configured_plc_model() {
    std::lock_guard<std::mutex> hold(machine_config_lock);
#if PANEL_HAS_ETHERNET
    uint8_t cur = get_cur_plc_index();
    if (cur >= PLC_INFO_MAX) return -1;
    uint8_t slot = plc_info_table.plc_info[cur].plc_num;
    if (slot >= PLC_MODEL_SLOT_MAX) return -1;
    return machine_config.plc_model_config[slot].model;
#else
    return machine_config.basic_config.plc_model;
#endif
}

// While an update runs only the update-status check is served; after a
// failed update, once it has been reported, every frame is served again,
// and the cancel (6) and complete (32) commands always are.
RCV_STATUS check_updating(const TOOL_PACKET* pkt) {
    int flag = get_updating_flag();
    if (flag == UPDATING_IDLE) return RCV_END;
    if (flag != UPDATING_FAILED) return RCV_NOSUP;
    if (failure_reported.load()) return RCV_END;
    if (pkt->mode != TOOL_HEADER) return RCV_NOSUP;
    if (pkt->recv_cnt <= 4) return RCV_ADD;
    uint8_t cmd = pkt->recv_buf[4];
    return cmd == 6 || cmd == 32 ? RCV_END : RCV_NOSUP;
}
}  // namespace

void init_tool_frame() { failure_reported = false; }

RCV_STATUS packetrcving(TOOL_PACKET* pkt) {
    if (pkt->mode == 0) pkt->mode = pkt->recv_buf[0];
    RCV_STATUS upd = check_updating(pkt);
    if (upd != RCV_END) return upd;
    switch (pkt->mode) {
    case 0x00: return RCV_ADD;
    case STX:
    case ENQ: {
        int model = configured_plc_model();
        if (model != 40 && model != 41) return RCV_NOSUP;
        return melfxrcv(pkt);
    }
    case '%':
    case '<': return zantocol_frame(pkt, 3, "#AB", BUILTIN_ZB_SLOT);
    case '>': return zantocol_frame(pkt, 7, "#1A", BUILTIN_ZB7_SLOT);
    case '?': return gen_serial(pkt);
    case 'O': return omron_plcrcv(pkt);
    case 'S': return motolorarcv(pkt);
    case TOOL_HEADER: return screendata(pkt);
    case NETSET_HEADER:
        if constexpr (!PANEL_HAS_ETHERNET) return RCV_NOSUP;
        if (pkt->recv_cnt <= 2) return RCV_ADD;
        return complete(pkt, pkt->recv_cnt, TOOL_KIND_NETSET);
    default: return RCV_NOSUP;
    }
}

RCV_STATUS packetrcv(int fd, TOOL_PACKET* pkt) {
    ssize_t n = ::read(fd, pkt->recv_buf + pkt->recv_cnt, pkt->recv_buf_size - pkt->recv_cnt);
    if (n <= 0) {
        pkt->recv_cnt = 0;
        pkt->mode = 0;
        return RCV_LENERR;
    }
    static constexpr uint8_t check_head[] = {TOOL_HEADER, 0x01, 0x00, 0x03, TOOL_CMD_UPDATE_STATUS};
    if (n >= 8 && std::memcmp(pkt->recv_buf, check_head, sizeof check_head) == 0) {
        response_updating_status_check(fd, pkt->recv_buf);
        pkt->recv_cnt = 0;
        pkt->mode = 0;
        return RCV_INTERNAL_END;
    }
    pkt->recv_cnt += static_cast<uint32_t>(n);
    RCV_STATUS st = packetrcving(pkt);
    if (st != RCV_ADD) {
        // Bytes of the same read beyond the frame are dropped.
        pkt->recv_cnt = 0;
        pkt->mode = 0;
    }
    return st;
}

void make_update_status_answer(const uint8_t* req, uint8_t out[TOOL_UPDATE_ANSWER_SIZE]) {
    uint8_t code = 1;
    if (req[7] == static_cast<uint8_t>(calc_bcc(req, 7))) {
        int flag = get_updating_flag();
        code = flag == UPDATING_IDLE ? 0 : flag == UPDATING_RUNNING ? 17 : 32;
        failure_reported = flag == UPDATING_FAILED;
    }
    out[0] = TOOL_HEADER;
    out[1] = 0x01;
    out[2] = 0x00;
    out[3] = 0x04;
    out[4] = req[4];
    out[5] = code;
    out[6] = req[5];
    out[7] = req[6];
    out[8] = static_cast<uint8_t>(calc_bcc(out, 8));
}

int response_updating_status_check(int fd, const uint8_t* req) {
    uint8_t answer[TOOL_UPDATE_ANSWER_SIZE];
    make_update_status_answer(req, answer);
    // A socket end must not raise SIGPIPE when the tool has gone.
    ssize_t n = ::send(fd, answer, sizeof answer, MSG_NOSIGNAL);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, answer, sizeof answer);
    if (n < 0) {
        put_message("%s: write() - %s", "response_updating_status_check", std::strerror(errno));
        return -1;
    }
    if (n != static_cast<ssize_t>(sizeof answer)) {
        put_message("%s: write size=%d, rsize=%d", "response_updating_status_check", static_cast<int>(sizeof answer),
                    static_cast<int>(n));
        return -1;
    }
    return 0;
}

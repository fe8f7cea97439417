// LAN client of the network-setting protocol: worker thread, unit list and
// request building.
#include "firmware/netset_client.h"

#if PANEL_HAS_ETHERNET

#include "board/board_net.h"
#include "firmware/netsetd_share.h"
#include "kernel/hardware.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

// Type codes of the units that speak the protocol; a code's position is its
// model id. The panels are 91 (QV310) and 92 (QV320).
const uint8_t NETSET_MODEL_CODE[NETSET_MODEL_CODE_NUM] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 91, 92, 93, 94, 95,
};

namespace {
constexpr NETSET_CMD_IPSET_OPT other_unit = {TRUE, 0, FALSE, FALSE, FALSE, 1};
constexpr NETSET_CMD_IPSET_OPT panel_unit = {TRUE, 1, TRUE, TRUE, TRUE, 7};
}  // namespace

const NETSET_CMD_IPSET_OPT netset_cmd_ipset_opt[NETSET_MODEL_CODE_NUM + 1] = {
    other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit,
    other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit,
    other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit,
    other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit, other_unit,
    panel_unit, panel_unit, other_unit, other_unit, other_unit,
    other_unit,  // every type code not in the list
};

// Entry 0: the password of a new request; 1: none; 2-10: per type. The
// panels' daemon takes Set-IP requests without a password check, so the
// entries are empty.
const char netset_cmd_ipset_pass_list[NETSET_PASS_LIST_NUM][NETSET_PASS_LEN] = {};

namespace {

constexpr const char* default_user = "panel";
constexpr size_t PACKET_MAX = 256;
constexpr size_t THREAD_STACK = 16 * 1024;
// The worker's pause between passes: short against the 2000 ms and 5000 ms
// it times, long enough to keep it far below 1 % of a core.
constexpr int PASS_PAUSE_MS = 50;

typedef struct _SIMPLE_PACKET {
    uint8_t recv_buf[PACKET_MAX];
    uint32_t recv_len;
    uint8_t send_buf[PACKET_MAX];
    uint32_t send_len;
} SIMPLE_PACKET;

SIMPLE_PACKET pkt;
NETSET_UNIT_NODE* netset_unit = nullptr;
std::atomic<int> unit_num{0};
std::atomic<int> thread_state{NETSET_INIT};
std::atomic<int> command_type{0};
std::atomic<int> error_code{0};
uint8_t mac[6];
std::atomic<int> client_socket{-1};
std::atomic<TIMER_ID> answer_timer{0};
bool thread_started = false;
NETSET_CLIENT_SEND_INFO netset_send_info;

void stop_answer_timer() {
    TIMER_ID id = answer_timer.exchange(0);
    if (id > 0) kill_timer(id);
}

// A unit record of a search answer; false when the datagram is too short
// to hold the record and its name.
bool decode_unit(const uint8_t* b, size_t len, NETSET_UNIT_NODE* unit) {
    constexpr size_t name_at = 32;
    if (len < name_at) return false;
    std::memset(unit, 0, sizeof *unit);
    unit->ipv4_dhcp = b[3];
    for (int i = 0; i < 4; ++i) {
        unit->ipv4_addr[i] = b[4 + i];
        unit->ipv4_mask[i] = b[8 + i];
        unit->ipv4_gw[i] = b[12 + i];
    }
    std::memcpy(unit->mac_addr, b + 16, 6);
    unit->ver_major = b[22];
    unit->ver_minor = b[23];
    unit->port_no = static_cast<uint16_t>(b[24] << 8 | b[25]);
    unit->model_type = b[27];
    unit->model_id = get_netset_model_id(unit->model_type);
    unit->name_size = std::min<uint8_t>(b[31], NETSET_NAME_MAX);
    if (len < name_at + unit->name_size + 2) return false;
    std::memcpy(unit->unit_name, b + name_at, unit->name_size);
    unit->unit_name[unit->name_size] = '\0';
    unit->test_port_no = static_cast<uint16_t>(b[name_at + unit->name_size] << 8 | b[name_at + unit->name_size + 1]);
    return true;
}

// A unit of the list has this MAC address.
bool is_listed_mac(const uint8_t* mac_addr) {
    NETSET_UNIT_NODE* node = netset_unit;
    for (int i = unit_num.load(); i > 0 && node != nullptr; --i, node = node->next)
        if (std::memcmp(node->mac_addr, mac_addr, 6) == 0) return true;
    return false;
}

void add_unit(const uint8_t* b, size_t len) {
    NETSET_UNIT_NODE found;
    if (!decode_unit(b, len, &found)) return;
    if (std::memcmp(found.mac_addr, mac, 6) == 0) return;  // this panel's own answer
    // A unit answers every search it hears (and a LAN may repeat a
    // datagram): it is listed once, and the list no longer than the
    // screen can number, however many answers come.
    if (unit_num.load() >= NETSET_UNIT_MAX || is_listed_mac(found.mac_addr)) return;
    NETSET_UNIT_NODE* node = new NETSET_UNIT_NODE(found);
    if (netset_unit == nullptr) {
        node->next = node->prev = node;
        netset_unit = node;
    } else {
        node->next = netset_unit;
        node->prev = netset_unit->prev;
        netset_unit->prev->next = node;
        netset_unit->prev = node;
    }
    unit_num.fetch_add(1);
}


// One pass of the worker: the answer timer, then one waiting datagram.
void client_pass(int s) {
    const int state = thread_state.load();
    pollfd pfd{s, POLLIN, 0};
    const bool waiting = state == NETSET_WAIT_RESPONSE || state == NETSET_WAIT_SEACH_RESPONSE;
    // The pause: wakes at once for a datagram while an answer is awaited.
    ::poll(&pfd, waiting ? 1 : 0, PASS_PAUSE_MS);
    if (!waiting) return;
    TIMER_ID id = answer_timer.load();
    if (id > 0 && is_expired_timer(id)) {
        if (command_type.load() != NETSET_CMD_SEARCH) error_code = NETSET_ERR_TIMEOUT;
        answer_timer = 0;
        thread_state = NETSET_RECEIVED;
        return;
    }
    // Nothing waiting: the next pass. (An empty datagram is waiting too,
    // though it holds no bytes, and is taken off below.)
    if ((pfd.revents & POLLIN) == 0) return;
    pkt.recv_len = 0;
    std::memset(pkt.recv_buf, 0, sizeof pkt.recv_buf);
    error_code = 0;
    ssize_t n = ::recv(s, pkt.recv_buf, sizeof pkt.recv_buf, 0);
    if (n <= 0) return;
    pkt.recv_len = static_cast<uint32_t>(n);
    check_netset_client_answer(static_cast<uint8_t>(command_type.load()), pkt.recv_buf, pkt.recv_len);
    if (thread_state.load() == NETSET_WAIT_SEACH_RESPONSE) return;
    const int code = error_code.load();
    if (code != NETSET_ERR_NOT_ANSWER && code != NETSET_ERR_NOT_FINISHED) {
        stop_answer_timer();
        thread_state = NETSET_RECEIVED;
    }
}

void* netset_client_thread(void*) {
    if (client_socket.load() < 0) {
        int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) {
            put_message("%s(): socket() - %s", "netset_client_thread", std::strerror(errno));
            return nullptr;
        }
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            ::close(s);
            return nullptr;
        }
        int on = 1;
        if (::ioctl(s, FIONBIO, &on) != 0) {
            put_message("%s(): ioctl(nonblock) - %s", "netset_client_thread", std::strerror(errno));
            ::close(s);
            return nullptr;
        }
        client_socket = s;
    }
    std::memset(mac, 0, sizeof mac);
    GetMacAddress(mac);
    thread_state = NETSET_IDLE;
    for (;;) client_pass(client_socket.load());
    return nullptr;
}

void put_u8(uint8_t* p, size_t* len, uint8_t v) { p[(*len)++] = v; }

void put_text(uint8_t* p, size_t* len, const char* text) {
    const size_t n = std::min(std::strlen(text), static_cast<size_t>(NETSET_NAME_MAX));
    put_u8(p, len, static_cast<uint8_t>(n));
    std::memcpy(p + *len, text, n);
    *len += n;
}

}  // namespace

void check_netset_client_answer(uint8_t command, const uint8_t* b, size_t len) {
    if (len < 3 || b[0] != NETSET_MARK) {
        error_code = NETSET_ERR_NOT_ANSWER;
        return;
    }
    if (b[1] != (command | NETSET_REPLY_BIT)) {
        error_code = NETSET_ERR_OTHER_COMMAND;
        return;
    }
    error_code = b[2];
    if (b[2] == NETSET_STATUS_OK && command == NETSET_CMD_SEARCH) add_unit(b, len);
}

uint8_t get_netset_model_id(uint8_t model_type) {
    for (int i = 0; i < NETSET_MODEL_CODE_NUM; ++i)
        if (NETSET_MODEL_CODE[i] == model_type) return static_cast<uint8_t>(i);
    return NETSET_MODEL_CODE_NUM;
}

size_t make_netset_ipset_packet(const NETSET_CLIENT_SEND_INFO& info, uint8_t* packet) {
    const NETSET_UNIT_NODE& unit = info.unit_data;
    const NETSET_CMD_IPSET_OPT& row = netset_cmd_ipset_opt[std::min<int>(unit.model_id, NETSET_MODEL_CODE_NUM)];
    size_t len = 0;
    put_u8(packet, &len, NETSET_MARK);
    put_u8(packet, &len, NETSET_CMD_SET_IP);
    put_u8(packet, &len, row.opt1 == TRUE ? 1 : 0);
    std::memcpy(packet + len, unit.mac_addr, 6);
    len += 6;
    const char* user = info.user;
    const char* password = info.password;
    if (row.pass_id != 0) {
        user = unit.unit_name;
        password = netset_cmd_ipset_pass_list[std::min<int>(row.pass_id, NETSET_PASS_LIST_NUM - 1)];
    }
    put_text(packet, &len, user);
    put_text(packet, &len, password);
    // A unit set to DHCP still gets the 12 address bytes: the panels'
    // daemon reads the port behind them whatever the DHCP flag says, and
    // takes no request without them.
    put_u8(packet, &len, unit.ipv4_dhcp);
    for (const uint16_t* octets : {unit.ipv4_addr, unit.ipv4_mask, unit.ipv4_gw})
        for (int i = 0; i < 4; ++i) put_u8(packet, &len, static_cast<uint8_t>(octets[i]));
    if (row.port == 0) return len;
    put_u8(packet, &len, static_cast<uint8_t>(unit.port_no >> 8));
    put_u8(packet, &len, static_cast<uint8_t>(unit.port_no));
    put_u8(packet, &len, 0);
    put_u8(packet, &len, 0);
    return len;
}

int init_netset_client() {
    if (!thread_started) {
        thread_t th;
        int err = thread_create(&th, 1, THREAD_STACK, netset_client_thread, nullptr);
        if (err != 0) {
            put_message("%s(): thread_create() - %s", "init_netset_client", std::strerror(err));
            return 0;
        }
        thread_started = true;
        return 0;
    }
    pkt.recv_len = 0;
    error_code = 0;
    thread_state = NETSET_IDLE;
    stop_answer_timer();
    return 0;
}

int netset_client_send_command(uint8_t command) {
    if (command == NETSET_CMD_SEARCH) {
        pkt.send_buf[0] = NETSET_MARK;
        pkt.send_buf[1] = NETSET_CMD_SEARCH;
        pkt.send_buf[2] = 0x00;
        pkt.send_len = 3;
    } else if (command == NETSET_CMD_SET_IP) {
        pkt.send_len = static_cast<uint32_t>(make_netset_ipset_packet(netset_send_info, pkt.send_buf));
    }
    const int s = client_socket.load();
    if (s < 0) return -1;
    // Answers that came after the last exchange ended (a late search
    // answer) would be taken for answers to this request: drop them. The
    // worker reads nothing until the state below says a request is out.
    uint8_t stale[PACKET_MAX];
    while (::recv(s, stale, sizeof stale, MSG_DONTWAIT) >= 0) {
    }
    int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in to = board_broadcast_address(htons(board_netset_udp_port()));
    if (::sendto(s, pkt.send_buf, pkt.send_len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        put_message("netset send error %s", std::strerror(errno));
        return -1;
    }
    command_type = command;
    const bool search = command == NETSET_CMD_SEARCH;
    thread_state = search ? NETSET_WAIT_SEACH_RESPONSE : NETSET_WAIT_RESPONSE;
    const TIMER_COUNT ms = search ? NETSET_SEARCH_MS : NETSET_IPSET_MS;
    stop_answer_timer();
    TIMER_ID id = start_expire_timer(TIMER_ONESHOT, ms);
    if (id > 0) {
        answer_timer = id;
    } else {
        // No free timer: the exchange ends at once as if nothing answered.
        if (!search) error_code = NETSET_ERR_TIMEOUT;
        thread_state = NETSET_RECEIVED;
    }
    return 0;
}

NETSET_CLIENT_STATE get_netset_client_state() { return static_cast<NETSET_CLIENT_STATE>(thread_state.load()); }
int get_netset_client_error_code() { return error_code.load(); }
int get_netset_client_unit_num() { return unit_num.load(); }

NETSET_UNIT_NODE* get_netset_client_unit(int index) {
    NETSET_UNIT_NODE* node = netset_unit;
    const int count = unit_num.load();
    if (index > count / 2) {
        for (int i = 0; i < count - index && node != nullptr; ++i) node = node->prev;
    } else {
        for (int i = 0; i < index && node != nullptr; ++i) node = node->next;
    }
    return node;
}

void release_netset_client_unit_list() {
    if (unit_num.load() == 0 || netset_unit == nullptr) return;
    NETSET_UNIT_NODE* node = netset_unit->next;
    while (node != netset_unit) {
        NETSET_UNIT_NODE* next = node->next;
        delete node;
        node = next;
    }
    delete netset_unit;
    netset_unit = nullptr;
    unit_num = 0;
}

NETSET_CLIENT_SEND_INFO* get_netset_client_send_info() { return &netset_send_info; }

void init_netset_client_send_info(int index) {
    std::memset(&netset_send_info, 0, sizeof netset_send_info);
    netset_send_info.unit_index = static_cast<uint16_t>(index);
    if (const NETSET_UNIT_NODE* unit = get_netset_client_unit(index)) netset_send_info.unit_data = *unit;
    std::strncpy(netset_send_info.user, default_user, NETSET_NAME_MAX);
    std::strncpy(netset_send_info.password, netset_cmd_ipset_pass_list[0], NETSET_NAME_MAX);
}

#endif

// The tool port's ends, receive threads, claim and send path (see
// tool_port.h).
#include "toolcom/tool_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "board/board_net.h"
#include "board/board_serial.h"
#include "kernel/diag.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"

#if PANEL_HAS_ETHERNET
#include "firmware/emmc_image.h"
#include "firmware/emmc_record.h"
#include "firmware/firm_update.h"
#include "firmware/netsetd_share.h"
#include "store/machine_config.h"
#endif

int tport_rcving = 0;
uint8_t sndendflg1 = 0;
uint16_t ether_ver = 0;

namespace {
constexpr const char* USB_DEVICE = "/dev/g_vorn";

// The framing record both receive threads share; the claim gives it to one
// at a time.
TOOL_PACKET pkt{};
std::mutex tport_mutex;
std::atomic<int> usb_fd{-1};

#if PANEL_HAS_ETHERNET
// The accepted client. The main loop sends on it while the thread may close
// it: both hold the lock.
std::mutex acp_lock;
int acp_sock = -1;
// Default MAC address when none is stored: vendor prefix, then C1 00 00.
constexpr uint8_t DEFAULT_MAC[6] = {0x02, 0x51, 0x56, 0xC1, 0x00, 0x00};
#endif

// Stopping the port: every wait of the threads also watches this event.
std::atomic<bool> stopping{false};
std::atomic<int> running_threads{0};
std::once_flag wake_once;
int wake_fd = -1;

int wake_event() {
    std::call_once(wake_once, [] { wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); });
    return wake_fd;
}

bool in_transfer_mode() { return get_run_mode() == RUNMODE_TRANSFER; }

// Readiness of fd within ms: 1 readable, 0 time-out, -1 error (errno),
// -2 the port is stopping. *hangup tells that the peer end is gone.
int wait_readable(int fd, int ms, bool* hangup) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_event(), POLLIN, 0}};
    int n = ::poll(p, 2, ms);
    if (stopping.load()) return -2;
    if (n < 0) return -1;
    if (hangup != nullptr) *hangup = board_serial_hung_up(p[0].revents);
    return (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

// The claim (QV350 has only the USB end and no claim).
bool take_claim(int end) {
    if constexpr (!PANEL_HAS_ETHERNET) return true;
    std::lock_guard<std::mutex> hold(tport_mutex);
    if (tport_rcving != 0 && tport_rcving != end) return false;
    tport_rcving = end;
    return true;
}

void release_claim(int end) {
    if constexpr (!PANEL_HAS_ETHERNET) return;
    std::lock_guard<std::mutex> hold(tport_mutex);
    if (tport_rcving == end) tport_rcving = 0;
}

// In transfer mode the end that carries the transfer keeps the claim from
// frame to frame; another end gives it back after each frame as usual, so
// that a stray frame from it (which the transfer drops) cannot shut the
// transfer's end out.
bool keeps_claim(int end) {
    if (!in_transfer_mode()) return false;
    uint8_t owner = get_transfer_port();
    return owner == 0 || owner == end;
}

bool holds_claim(int end) {
    std::lock_guard<std::mutex> hold(tport_mutex);
    return tport_rcving == end;
}

void publish(uint8_t port) {
    if (pkt.received == TOOL_KIND_NONE) return;
    tool_publish_received(pkt.recv_len, port, pkt.received);
    wake_main_loop();
}

void reset_packet();

// The framing record belongs to the end that holds the claim: an end
// started while the other one frames leaves the record to it.
void reset_unclaimed_packet() {
    std::lock_guard<std::mutex> hold(tport_mutex);
    if (tport_rcving == 0) reset_packet();
}

void reset_packet() {
    pkt.mode = 0;
    pkt.recv_buf = tool_recv_buff;
    pkt.recv_buf_size = TOOL_BUFF_SIZE;
    pkt.recv_cnt = 0;
    pkt.send_buf = tool_send_buff;
    pkt.send_buf_size = TOOL_BUFF_SIZE;
    pkt.send_len = 0;
    pkt.received = 0;
    pkt.recv_len = 0;
}

void* usb_thread(void* arg) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    BOARD_SERIAL_DOWN down{};
    while (!stopping.load()) {
        if (holds_claim(TOOL_PORT_USB) && !keeps_claim(TOOL_PORT_USB)) release_claim(TOOL_PORT_USB);
        bool hangup = false;
        int r = wait_readable(fd, 1000, &hangup);
        if (r == -2) break;
        if (r < 0) {
            if (errno != EINTR) put_message("usb_thread(): select() - %s", std::strerror(errno));
            continue;
        }
        if (r == 0) continue;
        if (!hangup) board_serial_line_up(&down);
        if (tool_take_received() != TOOL_KIND_NONE || !take_claim(TOOL_PORT_USB)) {
            wait_tool_port(1);
            continue;
        }
        pkt.recv_len = 0;
        pkt.received = 0;
        RCV_STATUS st = packetrcv(fd, &pkt);
        if (st == RCV_ADD || st == RCV_INTERNAL_END) continue;
        if (st == RCV_END) {
            // Published while the claim still keeps the other end off the
            // framing record.
            publish(TOOL_PORT_USB);
            if (!keeps_claim(TOOL_PORT_USB)) release_claim(TOOL_PORT_USB);
            continue;
        }
        rcv_clear(fd);
        release_claim(TOOL_PORT_USB);
        // Nobody holds the other end of the link: do not spin on it (on
        // the host board a tool that comes back on the node is taken up).
        if (hangup) wait_tool_port(board_serial_line_down(fd, &down));
    }
    running_threads.fetch_sub(1);
    return nullptr;
}

bool start_thread(void* (*func)(void*), intptr_t arg, const char* who) {
    thread_t th;
    running_threads.fetch_add(1);
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, func, reinterpret_cast<void*>(arg));
    if (err != 0) {
        running_threads.fetch_sub(1);
        put_message("%s(): thread_create() - %s", who, std::strerror(err));
        return false;
    }
    return true;
}

#if PANEL_HAS_ETHERNET
// Closing branch: drain and close the client; a transfer that loses its
// client waits for it to come back.
void close_client(bool* reconnect_armed, TIMER_COUNT* since) {
    {
        std::lock_guard<std::mutex> hold(acp_lock);
        if (acp_sock >= 0) {
            rcv_clear(acp_sock);
            ::close(acp_sock);
            acp_sock = -1;
        }
    }
    if (holds_claim(TOOL_PORT_TCP)) {
        release_claim(TOOL_PORT_TCP);
        if (in_transfer_mode()) {
            *reconnect_armed = true;
            *since = read_timer_clock();
        }
    }
}

int client() {
    std::lock_guard<std::mutex> hold(acp_lock);
    return acp_sock;
}

// Binds the listening socket to the address of "eth0" once it has one.
bool bind_server(int s) {
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    while (board_net_ioctl(s, SIOCGIFADDR, &ifr) != 0) {
        wait_tool_port(500);
        if (stopping.load()) return false;
    }
    sockaddr_in addr{};
    std::memcpy(&addr, &ifr.ifr_addr, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr = board_listen_address(addr.sin_addr);
    const uint16_t port = board_tool_tcp_port(qv_ethernet_ipv4.port_no);
    addr.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int error = errno;
        put_message("%s: bind() - %s", "ether_thread", std::strerror(error));
        board_note_tool_bind_failure(port, error);
        return false;
    }
    if (::listen(s, 1) != 0) {
        put_message("%s: listen() - %s", "ether_thread", std::strerror(errno));
        return false;
    }
    board_note_tool_tcp_port(s);
    return true;
}

// Accepts one client; false when none came (or the accept failed).
bool accept_client(int s, bool* reconnect_armed, TIMER_COUNT* since) {
    int r = wait_readable(s, 1000, nullptr);
    if (r <= 0) {
        if (r == 0 && *reconnect_armed) {
            TOOL_IDLE_ACTION act = tool_idle_action(read_timer_clock() - *since, keeps_claim(TOOL_PORT_TCP));
            if (act != TOOL_IDLE_WAIT) {
                *reconnect_armed = false;
                if (act == TOOL_IDLE_RESTART) restart(0);
            }
        }
        return false;
    }
    int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
        put_message("accept():%s", std::strerror(errno));
        return false;
    }
    *reconnect_armed = false;
    *since = read_timer_clock();
    int on = 1;
    if (::ioctl(c, FIONBIO, &on) != 0) {
        put_message("ioctl(nonblock):%s", std::strerror(errno));
        ::close(c);
        return false;
    }
    std::lock_guard<std::mutex> hold(acp_lock);
    acp_sock = c;
    return true;
}

void* ether_thread(void* arg) {
    const int s = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    bool reconnect_armed = false;
    TIMER_COUNT since = read_timer_clock();
    if (bind_server(s)) {
        while (!stopping.load()) {
            if (holds_claim(TOOL_PORT_TCP) && !keeps_claim(TOOL_PORT_TCP)) release_claim(TOOL_PORT_TCP);
            int c = client();
            if (c < 0) {
                accept_client(s, &reconnect_armed, &since);
                continue;
            }
            int r = wait_readable(c, 1000, nullptr);
            if (r == -2) break;
            if (r < 0) {
                if (errno == EINTR) continue;
                put_message("ether_thread(): select() - %s", std::strerror(errno));
                close_client(&reconnect_armed, &since);
                continue;
            }
            if (r == 0) {
                // Only the transfer's own end restarts the panel when idle.
                TOOL_IDLE_ACTION act = tool_idle_action(read_timer_clock() - since, keeps_claim(TOOL_PORT_TCP));
                if (act == TOOL_IDLE_RESTART) restart(0);
                if (act == TOOL_IDLE_CLOSE) close_client(&reconnect_armed, &since);
                continue;
            }
            since = read_timer_clock();
            if (tool_take_received() != TOOL_KIND_NONE || !take_claim(TOOL_PORT_TCP)) {
                wait_tool_port(1);
                continue;
            }
            pkt.recv_len = 0;
            pkt.received = 0;
            RCV_STATUS st = packetrcv(c, &pkt);
            if (st == RCV_ADD || st == RCV_INTERNAL_END) continue;
            if (st == RCV_END) {
                publish(TOOL_PORT_TCP);
                if (!keeps_claim(TOOL_PORT_TCP)) release_claim(TOOL_PORT_TCP);
                continue;
            }
            close_client(&reconnect_armed, &since);
        }
    }
    close_client(&reconnect_armed, &since);
    ::close(s);
    running_threads.fetch_sub(1);
    return nullptr;
}

// The interface goes down when the DIP switch disables Ethernet.
bool take_ether_down(int s) {
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    if (board_net_ioctl(s, SIOCGIFFLAGS, &ifr) != 0) {
        put_message("init_ether(): SIOCGIFFLAGS() - %s", std::strerror(errno));
        return false;
    }
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags & ~IFF_UP);
    if (board_net_ioctl(s, SIOCSIFFLAGS, &ifr) != 0) {
        put_message("init_ether(): SIOCSIFFLAGS() - %s", std::strerror(errno));
        return false;
    }
    return true;
}

void hand_settings_to_netsetd() {
    IP_SETTING_DATA ip{};
    ip.dhcp = qv_ethernet_ipv4.use_DHCP;
    ip.ip = qv_ethernet_ipv4.ip_address;
    ip.netmask = qv_ethernet_ipv4.subnet_mask;
    ip.gateway = qv_ethernet_ipv4.default_gateway;
    ip.port1 = qv_ethernet_ipv4.port_no;
    std::memcpy(ip.mac_addr, machine_config.com_config.ether_port.mac_addr, 6);
    make_netsetd_ip_setting_data(&ip);
    QV_NETSETD_SHARE_DATA share{};
    share.version = get_firm_version();
    share.type = PANEL_MODEL == MODEL_QV310 ? 91 : 92;
    make_netsetd_share_data(&share);
}
#endif
}  // namespace

void wait_tool_port(int ms) {
    pollfd p{wake_event(), POLLIN, 0};
    if (!stopping.load()) ::poll(&p, 1, ms);
}

int tool_port_threads() { return running_threads.load(); }

int tool_port_claim() {
    std::lock_guard<std::mutex> hold(tport_mutex);
    return tport_rcving;
}

void stop_tool_port() {
    stopping = true;
    uint64_t one = 1;
    if (::write(wake_event(), &one, sizeof one) < 0) {
        // The threads still see the flag within their 1 s waits.
    }
    for (int i = 0; i < 5000 && running_threads.load() > 0; ++i) {
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 1);
    }
    int fd = usb_fd.exchange(-1);
    if (fd >= 0) board_serial_close(fd);
    uint64_t drained;
    while (::read(wake_event(), &drained, sizeof drained) > 0) {
    }
    {
        std::lock_guard<std::mutex> hold(tport_mutex);
        tport_rcving = 0;
    }
    reset_packet();
    stopping = false;
}

STATUS init_usbc() {
    if (usb_fd.load() != -1) return OK;
    reset_unclaimed_packet();
    // On the host board a root without the gadget node gets a pseudo-terminal
    // stand-in (its other end linked at "/dev/g_vorn.peer"), as the serial
    // ports do: the node always exists on the panel.
    int fd = board_serial_open(USB_DEVICE, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        put_message("init_usbc(): open(%s) - %s", USB_DEVICE, std::strerror(errno));
        return NG;
    }
    usb_fd = fd;
    return start_thread(usb_thread, fd, "init_usbc") ? OK : NG;
}

#if PANEL_HAS_ETHERNET
STATUS init_tool_ether() {
    ether_ver = 0;
    return init_ether();
}

STATUS reset_ether() {
    wait_tool_port(10);
    ether_ver = 0;
    return OK;
}

STATUS init_ether() {
    reset_unclaimed_packet();
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        put_message("init_ether(): socket() - %s", std::strerror(errno));
        return NG;
    }
    int one = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        put_message("init_ether(): setsockopt() - %s", std::strerror(errno));
        ::close(s);
        return NG;
    }
    if (machine_info.is_ether_disable == 1 && !take_ether_down(s)) {
        ::close(s);
        return NG;
    }
    uint8_t* mac = machine_config.com_config.ether_port.mac_addr;
    emmc_macaddr_get(mac);
    if (mac[2] == 0) {
        std::memcpy(mac, DEFAULT_MAC, sizeof DEFAULT_MAC);
        if (emmc_macaddr_set(mac) == OK) {
            ::close(s);
            restart(0);
            return NG;
        }
        // Restarting would find no record again, for ever: go on with the
        // default address.
        put_message("init_ether(): emmc_macaddr_set() failed");
    }
    if (!start_thread(ether_thread, s, "init_ether")) {
        ::close(s);
        return NG;
    }
    emmc_macaddr_get(mac);
    hand_settings_to_netsetd();
    return OK;
}
#endif

size_t tool_send_length(const uint8_t* frame, size_t len, uint8_t port) {
    if (len == 0 || len % 64 != 0 || len >= static_cast<size_t>(TOOL_BUFF_SIZE)) return len;
    if (port == TOOL_PORT_USB) {
        bool big = frame[0] == TOOL_HEADER && frame[4] >= 0x80 && frame[4] <= 0x9F;
        return len == (big ? 16384u : 2048u) ? len : len + 1;
    }
    return len <= 16383 ? len + 1 : len;
}

TOOL_IDLE_ACTION tool_idle_action(TIMER_COUNT idle_ms, bool transfer_mode) {
    if (idle_ms < TOOL_IDLE_LIMIT_MS) return TOOL_IDLE_WAIT;
    return transfer_mode ? TOOL_IDLE_RESTART : TOOL_IDLE_CLOSE;
}

namespace {
// The answer's length with its padding byte written; 0 when there is
// nothing to send.
size_t prepare_answer(uint8_t port) {
    size_t len = tool_send_len;
    if (len == 0 || len > static_cast<size_t>(TOOL_BUFF_SIZE)) return 0;
    size_t n = tool_send_length(tool_send_buff, len, port);
    if (n > len) tool_send_buff[len] = 0x00;
    pkt.send_len = static_cast<uint32_t>(n);
    return n;
}
}  // namespace

void usb_send() {
    int fd = usb_fd.load();
    if (fd < 0) return;
    sndendflg1 = 0;
    size_t n = prepare_answer(TOOL_PORT_USB);
    if (n == 0) return;
    ssize_t w = board_usb_write(fd, tool_send_buff, n);
    if (w < 0) {
        if (errno != EAGAIN) put_message("usb_send(): write() - %s", std::strerror(errno));
        return;
    }
    if (static_cast<size_t>(w) != n) {
        put_message("usb_send(): write size=%d, rsize=%d", static_cast<int>(n), static_cast<int>(w));
        return;
    }
    sndendflg1 = 1;
}

#if PANEL_HAS_ETHERNET
void ether_send() {
    std::lock_guard<std::mutex> hold(acp_lock);
    if (acp_sock < 0) return;
    sndendflg1 = 0;
    size_t n = prepare_answer(TOOL_PORT_TCP);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::send(acp_sock, tool_send_buff + done, n - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<size_t>(w);
        } else if (w == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            sched_yield();
        } else {
            if (errno != EPIPE) put_message("ether_send(): write() - %s", std::strerror(errno));
            return;
        }
    }
    // Only an answer that went out whole counts as sent.
    if (n > 0 && done == n) sndendflg1 = 1;
}
#endif

int send_tool_data() {
    uint8_t port = __atomic_load_n(&tool_input_port, __ATOMIC_RELAXED);
    if (port == TOOL_PORT_USB) usb_send();
#if PANEL_HAS_ETHERNET
    if (port == TOOL_PORT_TCP) ether_send();
#endif
    return 0;
}

// Ethernet PLC port: one thread serves every Ethernet station in turn. It
// takes part in the hand-over of the line through the station table, keeps
// each station's socket (a TCP connection stays open across hand-overs, a
// UDP socket is bound once), lets the active driver frame what arrives and
// publishes each complete frame to the main loop.
#include "plccom/plc_ether.h"

#if PANEL_HAS_ETHERNET
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <semaphore.h>

#include "drivers/plc_driver.h"
#include "firmware/emmc_record.h"
#include "kernel/clock.h"
#include "kernel/endian.h"
#include "kernel/hardware.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "plccom/plc_com.h"
#include "plccom/plc_info_table.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"

int ether_plc_fd = -1;

namespace {

constexpr int K = PLC_PORT_ETHER;
constexpr int CONNECT_WAIT_MS = 500;
constexpr int ETHER_STATIONS = 64;  // stations 0-63; 64 is the serial one

PLC_PACKET pkt = {0, plc_recv_buff, PLC_RECV_BUFF_SIZE, 0, plc_send_buff, PLC_SEND_BUFF_SIZE, 0, 0, 0, 0, 0};

// The thread has not been started (or it ended and the next use starts it
// again), and the host's request to end it.
std::atomic<bool> thread_not_started{true};
std::atomic<bool> thread_quit{false};
std::atomic<bool> thread_running{false};
// The thread has answered its last request and is ending.
std::atomic<bool> thread_ending{false};
sem_t thread_done;
bool thread_done_ready = false;
std::atomic<bool> stand_in{false};
// The port thread closes the current socket on its own when the peer drops
// it, while the main loop may be sending on it: both hold this lock, so a
// telegram never goes to a descriptor that was closed (and perhaps reused).
// It is the packet's lock as well: the driver's receive, send and timer
// slots, which share the packet, are called under it one at a time.
std::mutex socket_lock;


int get_fd() { return __atomic_load_n(&ether_plc_fd, __ATOMIC_ACQUIRE); }
void set_fd(int fd) { __atomic_store_n(&ether_plc_fd, fd, __ATOMIC_RELEASE); }
void clear_receive_start() { __atomic_store_n(&plc_receive_start, 0, __ATOMIC_RELAXED); }
void answer_request() { sem_post(&plc_info_table.s_sem); }

bool is_ether_station(unsigned idx) { return get_plc_info_port_kind(idx) == PLC_PORT_ETHER; }

bool set_nonblock(int fd) {
    int on = 1;
    return ioctl(fd, FIONBIO, &on) == 0;
}

// The station is the panel itself: its address equals the panel's own.
// Both are compared as numbers (the station keeps its address most
// significant byte first, the panel's setting is a host number), so that
// the check holds whatever the byte order of either record.
bool is_own_address(const PLC_INFO_DATA* st) {
    return get_be32(st->ipaddr) == qv_ethernet_ipv4.ip_address;
}

// Drops the socket of the station i after a failure: the next request for
// it connects (TCP) or binds (UDP) anew.
void drop_connection(PLC_INFO_DATA* st) {
    {
        std::lock_guard<std::mutex> hold(socket_lock);
        int fd = get_fd();
        if (fd != -1) close(fd);
        set_fd(-1);
    }
    clear_receive_start();
    if (st != nullptr) set_plc_info_fd(st, -1);
    set_cur_plc_index(PLC_INFO_NONE);
    set_plc_port_state(K, PLC_PORT_STOPPED);
}

// Idle wait on the Ethernet kind's semaphore in 5 ms slices; after each
// slice every Ethernet station whose socket holds unread bytes is marked.
bool wait_request() {
    const int rc = wait_sem_until(&plc_info_table.r_sem[K], clock_deadline(5));
    if (rc == 0) return true;
    if (rc == ETIMEDOUT) {
        for (unsigned s = 0; s < static_cast<unsigned>(PLC_INFO_MAX); ++s) {
            if (!is_ether_station(s)) continue;
            PLC_INFO_DATA* st = get_plc_info(s);
            int fd = get_plc_info_fd(st);
            int n = 0;
            if (fd != -1 && ioctl(fd, FIONREAD, &n) == 0 && n > 0) set_plc_info_status(st, 1);
        }
    }
    return false;
}

// Waits at most 1 ms for the socket to become readable: 1 readable, 0 not,
// -1 failed.
int wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    int rc = poll(&p, 1, 1);
    if (rc < 0) return errno == EINTR ? 0 : -1;
    return rc > 0 ? 1 : 0;
}

enum class RunEnd { IDLE, THREAD_END, QUIT };

// Running for station i until a stop, a failure or the end of the thread.
RunEnd run_station(uint8_t i) {
    PLC_INFO_DATA* st = get_plc_info(i);
    for (;;) {
        if (thread_quit.load(std::memory_order_acquire)) return RunEnd::QUIT;
        int32_t state = get_plc_port_state(K);
        if (state != PLC_PORT_RUNNING) {
            int fd = get_fd();
            if (state == PLC_PORT_STOP_ERROR) {
                // A station that failed to answer loses its connection.
                if (fd != -1) close(fd);
                set_plc_info_fd(st, -1);
            }
            set_fd(-1);
            clear_receive_start();
            set_cur_plc_index(PLC_INFO_NONE);
            set_plc_port_state(K, PLC_PORT_STOPPED);
            answer_request();
            return RunEnd::IDLE;
        }
        if (get_fd() == -1) {
            if (ether_plc_connect(i) == -1) {
                set_cur_plc_index(PLC_INFO_NONE);
                set_plc_port_state(K, PLC_PORT_CLOSED);
                return RunEnd::THREAD_END;
            }
            if (get_fd() == -1) {
                sleep_ms(1);
                continue;
            }
        }
        int r = wait_readable(get_fd());
        if (r == 0) continue;
        if (r < 0) {
            put_message("%s(): select() - %s", "ether_plc_thread", strerror(errno));
            sleep_ms(1);
            continue;
        }
        if (active_port_driver() == nullptr || plc_take_received() != 0) {
            drop_connection(st);
            return RunEnd::IDLE;
        }
        RCV_STATUS rc;
        {
            // The packet's lock: the send slot works on the same packet.
            std::lock_guard<std::mutex> hold(socket_lock);
            pkt.recv_len = 0;
            pkt.received = 0;
            pkt.plc_receive_start = 0;
            pkt.plc_info_index = i;
            rc = ether_packet_recv(get_fd(), &pkt);
            if (rc == RCV_END) publish_port_frame(&pkt);
        }
        switch (rc) {
        case RCV_END:
            break;
        case RCV_LENERR:
            // Dropped first, marked last, as the serial port does.
            drop_connection(st);
            __atomic_fetch_or(&plc_recv_error, 0x10, __ATOMIC_RELAXED);
            return RunEnd::IDLE;
        case RCV_NOSUP:
        case RCV_DRVERR:
            drop_connection(st);
            return RunEnd::IDLE;
        default:
            break;
        }
        // The loop takes the frame, or sees the line dropped, at once.
        wake_main_loop();
    }
}

void ether_plc_loop() {
    uint8_t i = get_cur_plc_index();
    if (i == PLC_INFO_NONE) i = get_req_plc_index();
    // The starter set the state to stopped before creating the thread, so
    // a start request posted right after is never overwritten here.
    int32_t closed = PLC_PORT_CLOSED;
    std::atomic_ref<int32_t>(plc_info_table.status[K]).compare_exchange_strong(closed, PLC_PORT_STOPPED);
    while (!thread_quit.load(std::memory_order_acquire)) {
        if (!wait_request()) continue;
        if (thread_quit.load(std::memory_order_acquire)) return;
        if (get_plc_port_state(K) != PLC_PORT_START) {
            set_cur_plc_index(PLC_INFO_NONE);
            set_plc_port_state(K, PLC_PORT_STOPPED);
            answer_request();
            continue;
        }
        i = get_cur_plc_index();
        if (i == PLC_INFO_NONE) {
            i = get_req_plc_index();
            set_cur_plc_index(i);
            set_req_plc_index(PLC_INFO_NONE);
        }
        PLC_INFO_DATA* st = get_plc_info(i);
        if (st == nullptr || !is_ether_station(i)) {
            // Not an Ethernet station: nothing to serve.
            set_plc_port_state(K, PLC_PORT_STOPPED);
            answer_request();
            continue;
        }
        set_fd(get_plc_info_fd(st));
        if (get_fd() == -1) {
            if (ether_plc_connect(i) == -1) {
                set_cur_plc_index(PLC_INFO_NONE);
                set_plc_port_state(K, PLC_PORT_CLOSED);
                thread_ending.store(true, std::memory_order_release);
                answer_request();
                return;
            }
            if (get_fd() == -1) {
                set_plc_port_state(K, PLC_PORT_STOPPED);
                answer_request();
                continue;
            }
        }
        set_plc_info_status(st, 0);
        set_plc_port_state(K, PLC_PORT_RUNNING);
        answer_request();
        RunEnd end = run_station(i);
        if (end != RunEnd::IDLE) return;
    }
}

void* ether_plc_thread(void*) {
    ether_plc_loop();
    // A thread that ended after a socket failure is started again by the
    // next use of the port (the port reads as closed).
    thread_not_started.store(true, std::memory_order_release);
    thread_running.store(false, std::memory_order_release);
    sem_post(&thread_done);
    return nullptr;
}

// Waits, at most as long as a hand-over waits for its answer, for the
// thread's end notice.
void wait_thread_end() {
    const timespec deadline = clock_deadline(plc_com_answer_wait_ms);
    while (wait_sem_until(&thread_done, deadline) == EINTR) {
    }
}

}  // namespace

void ether_plc_init() {
    {
        std::lock_guard<std::mutex> hold(socket_lock);
        select_port_recv_buffer(&pkt);
    }
    if (stand_in.load(std::memory_order_acquire)) return;
    if (!thread_done_ready) {
        sem_init(&thread_done, 0, 0);
        thread_done_ready = true;
    }
    // A thread that gave up after a socket failure answers its request
    // before it has quite ended; the port reads as closed from then on. A
    // use right after waits for that end, so that the new request is not
    // left to a thread that will never take it.
    if (!thread_not_started.load(std::memory_order_acquire) && thread_ending.load(std::memory_order_acquire))
        wait_thread_end();
    if (!thread_not_started.load(std::memory_order_acquire)) return;
    // The end notice of a thread that ended on its own is not for the next.
    while (sem_trywait(&thread_done) == 0) {
    }
    if (get_plc_port_state(K) == PLC_PORT_CLOSED) set_plc_port_state(K, PLC_PORT_STOPPED);
    thread_quit.store(false, std::memory_order_release);
    thread_ending.store(false, std::memory_order_release);
    thread_running.store(true, std::memory_order_release);
    thread_not_started.store(false, std::memory_order_release);
    thread_t th{};
    int rc = thread_create(&th, 1, THREAD_STACK_SIZE, ether_plc_thread, nullptr);
    if (rc != 0) {
        thread_running.store(false, std::memory_order_release);
        thread_not_started.store(true, std::memory_order_release);
        set_plc_port_state(K, PLC_PORT_CLOSED);
        put_message("%s(): thread_create() - %s", "ether_plc_init", strerror(rc));
    }
}

int ether_plc_connect_tcpipv4(int index, int* fd) {
    *fd = -1;
    PLC_INFO_DATA* st = get_plc_info(static_cast<unsigned>(index));
    if (st == nullptr || is_own_address(st)) return 0;  // a panel does not connect to itself
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        put_message("%s(): socket() - %s", "ether_plc_connect_tcpipv4", strerror(errno));
        return -1;
    }
    if (!set_nonblock(s)) {
        put_message("%s(): ioctl(nonblock) - %s", "ether_plc_connect_tcpipv4", strerror(errno));
        close(s);
        return -1;
    }
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&st->dst_sock), sizeof(st->dst_sock));
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{s, POLLOUT, 0};
        int pr;
        do {
            pr = poll(&p, 1, CONNECT_WAIT_MS);
        } while (pr < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof(err);
        if (pr > 0 && (p.revents & POLLOUT) && getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) rc = 0;
    }
    if (rc != 0) {
        close(s);
        return 0;
    }
    *fd = s;
    return 0;
}

int ether_plc_bind_udpipv4(int, int* fd) {
    *fd = -1;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        put_message("%s(): socket() - %s", "ether_plc_bind_udpipv4", strerror(errno));
        return -1;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
        close(s);
        return 0;
    }
    if (!set_nonblock(s)) {
        put_message("%s(): ioctl(nonblock) - %s", "ether_plc_bind_udpipv4", strerror(errno));
        close(s);
        return -1;
    }
    *fd = s;
    return 0;
}

int ether_plc_connect(int index) {
    PLC_INFO_DATA* st = get_plc_info(static_cast<unsigned>(index));
    if (st == nullptr) return 0;
    int fd = -1;
    if (st->method == PLC_METHOD_TCP) {
        if (ether_plc_connect_tcpipv4(index, &fd) == -1) return -1;
    } else if (st->method == PLC_METHOD_UDP && get_plc_info_fd(st) == -1) {
        if (ether_plc_bind_udpipv4(index, &fd) == -1) return -1;
    } else {
        return 0;
    }
    set_fd(fd);
    set_plc_info_fd(st, fd);
    return 0;
}

RCV_STATUS ether_packet_recv(int fd, PLC_PACKET* p) {
    PLC_INFO_DATA* st = get_plc_info(p->plc_info_index);
    ssize_t n = 0;
    size_t room = p->recv_cnt < p->recv_buf_size ? p->recv_buf_size - p->recv_cnt : 0;
    if (st != nullptr && is_ether_station(p->plc_info_index) && st->method == PLC_METHOD_UDP) {
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        n = room == 0 ? 0 : recvfrom(fd, p->recv_buf + p->recv_cnt, room, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n > 0 && (from.sin_family != AF_INET || from.sin_addr.s_addr != st->dst_sock.sin_addr.s_addr ||
                      from.sin_port != st->dst_sock.sin_port)) {
            return RCV_ADD;  // not the station's answer: ignored
        }
    } else if (room > 0) {
        n = read(fd, p->recv_buf + p->recv_cnt, room);
    }
    if (n <= 0) {
        p->recv_cnt = 0;
        p->mode = 0;
        return RCV_LENERR;
    }
    p->recv_cnt += static_cast<uint32_t>(n);
    auto f = plc_drv_slot<PLC_RECV_FUNC>(active_port_driver(), DRV_PLC_DRV_RECV);
    RCV_STATUS rc = f == nullptr ? RCV_DRVERR : f(fd, p);
    if (rc != RCV_ADD) {
        p->recv_cnt = 0;
        p->mode = 0;
    }
    return rc;
}

namespace {
// Reads the non-blocking socket until nothing is left (every datagram of a
// UDP socket).
void drain_socket(int fd) {
    uint8_t scratch[512];
    while (recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT) > 0) {
    }
}

void send_packet(int index, bool fresh) {
    auto f = plc_drv_slot<PLC_SEND_FUNC>(active_port_driver(), DRV_PLC_DRV_SEND);
    std::lock_guard<std::mutex> hold(socket_lock);
    int fd = get_fd();
    if (f == nullptr || fd == -1 || index < 0 || get_plc_info_slot(static_cast<unsigned>(index)) == 255) return;
    if (fresh && may_drop_stale_input()) {
        // An answer later than its time-out answers no request of now.
        drain_socket(fd);
        drop_stale_frame(&pkt);
    }
    pkt.send_len = plc_send_len;
    pkt.plc_info_index = static_cast<uint8_t>(index);
    f(fd, &pkt);
    __atomic_store_n(&plc_rcv_processing, 0, __ATOMIC_RELAXED);
    clear_receive_start();
}
}  // namespace

void ether_plc_send(int index) { send_packet(index, false); }

void ether_plc_send_request(int index) { send_packet(index, true); }

void ether_plc_timer() {
    std::lock_guard<std::mutex> hold(socket_lock);
    run_port_timer(get_fd(), &pkt);
}

void ether_plc_shutdown() {
    if (thread_running.load(std::memory_order_acquire)) {
        thread_quit.store(true, std::memory_order_release);
        sem_post(&plc_info_table.r_sem[K]);
        while (sem_wait(&thread_done) != 0 && errno == EINTR) {
        }
    }
    thread_not_started.store(true, std::memory_order_release);
    for (unsigned s = 0; s < static_cast<unsigned>(ETHER_STATIONS); ++s) {
        PLC_INFO_DATA* st = get_plc_info(s);
        int fd = get_plc_info_fd(st);
        if (fd != -1) close(fd);
        set_plc_info_fd(st, -1);
        set_plc_info_status(st, 0);
    }
    set_fd(-1);
    while (sem_trywait(&plc_info_table.r_sem[K]) == 0) {
    }
    set_plc_port_state(K, PLC_PORT_CLOSED);
    std::lock_guard<std::mutex> hold(socket_lock);
    pkt.recv_cnt = 0;
    pkt.mode = 0;
}

void ether_plc_set_stand_in(bool on) { stand_in.store(on, std::memory_order_release); }

#else

void ether_plc_timer() {}

#endif

// Serial PLC port: one character device opened once, configured from the
// link settings and read by a thread of its own that lets the active driver
// frame what arrives and publishes each complete frame to the main loop.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <semaphore.h>

#include "board/board_cpu.h"
#include "board/board_serial.h"
#include "drivers/plc_driver.h"
#include "kernel/clock.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "kernel/panel_main.h"
#include "plccom/plc_com.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_serial.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

int plc_fd = -1;

namespace {

// Device node of each -p value; 2 is the second node with the board's own
// line-control flag.
constexpr const char* sio0_port_dev[3] = {"/dev/ttymxc0", "/dev/ttymxc1", "/dev/ttymxc1"};
constexpr tcflag_t SIO_BOARD_LINE_FLAG = 0x200000;

PLC_PACKET pkt = {0, plc_recv_buff, PLC_RECV_BUFF_SIZE, 0, plc_send_buff, PLC_SEND_BUFF_SIZE, 0, 0, 0, 0
#ifndef PLC_IFACE_OLD
                  ,
                  0
#endif
};

// The packet is shared by the driver's slots on three threads: the receive
// slot on the port thread, the send slot on the main loop (a ZB bit-write
// pair is completed from the receive side out of the send buffer) and the
// timer slot on the port-timer thread. They are called one at a time, under
// this lock, and nothing else of the packet is touched without it.
std::mutex pkt_lock;

// The general-purpose ring. It has storage of its own: the packet's large
// receive buffer stays free for the frame that the driver assembles.
uint8_t gp_ring_buff[SIO_RING_SIZE];
SERIAL_INFO serial_info;

// A line whose other end is gone (see board_serial_line_down): how long
// the port thread waits before it looks again, and whether the last read
// of a framing step gave nothing. The port thread's alone.
BOARD_SERIAL_DOWN line_down{};
bool read_nothing = false;

// Line-error counters of the normal and the ring receive path.
struct ICOUNT_STATE {
    bool taken = false;
    BOARD_SERIAL_ICOUNT prev{};
};
ICOUNT_STATE icount_normal;
ICOUNT_STATE icount_ring;

// The port thread runs (a thread that ended is started again by the next
// sio0_init), and the host's request to end it.
std::atomic<bool> sio0_thread_running{false};
std::atomic<bool> sio0_thread_quit{false};
sem_t sio0_thread_done;
bool sio0_thread_done_ready = false;
#ifdef PLC_IFACE_OLD
// Readable while the thread is asked to end: its wait for the port needs no
// time slice to notice the request.
int sio0_quit_fd = -1;
#endif



void set_recv_error(uint8_t bits) { __atomic_fetch_or(&plc_recv_error, bits, __ATOMIC_RELAXED); }
void clear_receive_start() { __atomic_store_n(&plc_receive_start, 0, __ATOMIC_RELAXED); }

// Compares the line-error counters with the previous reading: more parity
// errors set bit 8, more framing errors bit 4 of plc_recv_error.
void check_line_errors(int fd, ICOUNT_STATE* st) {
    BOARD_SERIAL_ICOUNT now{};
    if (board_serial_icount(fd, &now) != 0) {
        put_message("ioctl(TIOCGICOUNT): %s", strerror(errno));
        return;
    }
    if (now.parity > st->prev.parity) set_recv_error(0x08);
    if (now.frame > st->prev.frame) set_recv_error(0x04);
    st->prev = now;
}

void take_first_icount(int fd, ICOUNT_STATE* st) {
    if (st->taken) return;
    st->taken = true;
    if (board_serial_icount(fd, &st->prev) != 0) put_message("ioctl(TIOCGICOUNT): %s", strerror(errno));
}

RCV_STATUS call_driver_recv(int fd, PLC_PACKET* p) {
    auto f = plc_drv_slot<PLC_RECV_FUNC>(active_port_driver(), DRV_PLC_DRV_RECV);
    RCV_STATUS rc = f == nullptr ? RCV_DRVERR : f(fd, p);
    if (rc != RCV_ADD) {
        p->recv_cnt = 0;
        p->mode = 0;
    }
    return rc;
}

void reset_packet(PLC_PACKET* p) {
    p->recv_cnt = 0;
    p->mode = 0;
}

// A frame the driver refused, or one too long: the pending input is
// drained so that the next frame starts clean, and only then is a length
// error marked, so that whoever sees the mark finds the line already empty.
// The link bits that earlier frames published stay until the main loop
// takes them. On a shared line the refused frame is often another panel's
// request right behind a token or a token's answer for this panel; wiping
// the bits would lose that token when the main loop had not looked yet, and
// the link would take a live panel for gone.
void drop_line(int fd, RCV_STATUS rc) {
    rcv_clear(fd);
    if (rc == RCV_LENERR) set_recv_error(0x10);
}

#ifndef PLC_IFACE_OLD
// The station the port is opened for: the current one, else the requested.
uint8_t port_station() {
    uint8_t idx = get_cur_plc_index();
    return idx != PLC_INFO_NONE ? idx : get_req_plc_index();
}

uint8_t station_model(uint8_t idx) {
    uint8_t slot = get_plc_info_slot(idx);
    return slot == 255 ? 255 : machine_config.plc_model_config[slot].model;
}
#endif

// What a look at the port found: bytes (1), nothing within the time (0,
// also when interrupted), a failure (-1), or a line whose other end is gone.
constexpr int PORT_GONE = 2;

int port_readiness(short revents) {
    if (board_serial_hung_up(revents)) return PORT_GONE;
    return (revents & POLLIN) != 0 ? 1 : 0;
}

// Waits at most timeout_ms for the port to become readable.
int wait_readable(int fd, int timeout_ms) {
    pollfd pfd{fd, POLLIN, 0};
    int rc = poll(&pfd, 1, timeout_ms);
    if (rc < 0) return errno == EINTR ? 0 : -1;
    return rc > 0 ? port_readiness(pfd.revents) : 0;
}

// The other end of the line is gone: no line error, no spinning; the
// thread waits before it looks again. On the host board the node is opened
// again by its path in the descriptor's place, under the packet's lock:
// the send and timer slots, which use the descriptor under it, never see
// the change half done.
void wait_line_back(int fd) {
    int ms;
    {
        std::lock_guard<std::mutex> hold(pkt_lock);
        ms = board_serial_line_down(fd, &line_down);
    }
    sleep_ms(ms);
}

#ifndef PLC_IFACE_OLD

// Idle: waits for a request on the serial kind's semaphore, watching the
// port for bytes that arrive while nobody listens. true when woken.
bool wait_request(PLC_INFO_DATA* st, int fd) {
    sem_t* sem = &plc_info_table.r_sem[PLC_PORT_SERIAL];
    if (get_plc_info_fd(st) == -1 || get_plc_info_status(st) == 1) return sem_wait(sem) == 0;
    // A 5 ms slice on the monotonic clock: a change of the system time
    // must not stretch or cut it.
    const int rc = wait_sem_until(sem, clock_deadline(5));
    if (rc == 0) return true;
    if (rc == ETIMEDOUT) {
        int n = 0;
        if (ioctl(fd, FIONREAD, &n) == 0 && n > 0) set_plc_info_status(st, 1);
    }
    return false;
}

void answer_request() { sem_post(&plc_info_table.s_sem); }

// The thread body: hand-over with the main loop, then reading and framing
// for the serial station while running.
void sio0_receive_loop(int fd, bool ring) {
    uint8_t i = port_station();
    if (get_plc_info(i) == nullptr) i = PLC_INFO_SERIAL;
    PLC_INFO_DATA* st = get_plc_info(i);
    constexpr int K = PLC_PORT_SERIAL;
    // The opener set the state to stopped before starting the thread, so
    // a start request posted right after cannot be overwritten here.
    int32_t closed = PLC_PORT_CLOSED;
    std::atomic_ref<int32_t>(plc_info_table.status[K]).compare_exchange_strong(closed, PLC_PORT_STOPPED);
    while (!sio0_thread_quit.load(std::memory_order_acquire)) {
        if (!wait_request(st, fd)) continue;
        if (sio0_thread_quit.load(std::memory_order_acquire)) break;
        if (get_plc_port_state(K) != PLC_PORT_START) {
            set_cur_plc_index(PLC_INFO_NONE);
            set_plc_port_state(K, PLC_PORT_STOPPED);
            answer_request();
            continue;
        }
        if (get_cur_plc_index() == PLC_INFO_NONE) {
            set_cur_plc_index(i);
            set_req_plc_index(PLC_INFO_NONE);
        }
        set_plc_port_state(K, PLC_PORT_RUNNING);
        bool general_slot0 = is_general_serial_model(machine_config.plc_model_config[0].model);
        if (!general_slot0) set_plc_info_status(st, 0);
        __atomic_store_n(&plc_fd, fd, __ATOMIC_RELEASE);
        if (ring) init_gp_serial_info(&serial_info);
        answer_request();
        for (;;) {
            if (sio0_thread_quit.load(std::memory_order_acquire)) return;
            if (get_plc_port_state(K) != PLC_PORT_RUNNING) {
                rcv_clear(fd);
                clear_receive_start();
                set_plc_info_status(st, 0);
                set_cur_plc_index(PLC_INFO_NONE);
                set_plc_port_state(K, PLC_PORT_STOPPED);
                answer_request();
                break;
            }
            if (general_slot0 && std::atomic_ref<int>(plc_drv_idx).load(std::memory_order_acquire) != 0) {
                sleep_ms(1);  // another driver owns the line for now
                continue;
            }
            int r = wait_readable(fd, 1);
            if (r == 0) {
                set_plc_info_status(st, 0);
                continue;
            }
            if (r == PORT_GONE) {
                set_plc_info_status(st, 0);
                wait_line_back(fd);
                continue;
            }
            if (r < 0) {
                put_message("sio0_thread(): select() - %s", strerror(errno));
                sleep_ms(1);
                continue;
            }
            // The main loop sets the run mode while this thread reads it.
            const auto run_mode = __atomic_load_n(&machine_info.run_mode, __ATOMIC_RELAXED);
            if (!ring && (active_port_driver() == nullptr || run_mode == RUNMODE_TRANSFER)) {
                rcv_clear(fd);
                clear_receive_start();
                set_plc_info_status(st, 0);
                continue;
            }
            if (!ring && plc_take_received() != 0) {
                // The main loop has not copied the last frame yet: the next
                // bytes stay on the line, or they would be framed into the
                // very buffer that frame lies in.
                sleep_ms(1);
                continue;
            }
            RCV_STATUS rc;
            {
                std::lock_guard<std::mutex> hold(pkt_lock);
                pkt.recv_len = 0;
                pkt.received = 0;
                pkt.plc_receive_start = 0;
                if (ring) {
                    pkt.plc_info_index = i;
                    rc = plc_packet_recv_gp_serial(fd, &pkt, &serial_info);
                } else {
                    rc = plc_packet_recv(fd, &pkt);
                }
                if (rc == RCV_END) publish_port_frame(&pkt);
            }
            if (read_nothing) {
                set_plc_info_status(st, 0);
                wait_line_back(fd);
                continue;
            }
            board_serial_line_up(&line_down);
            switch (rc) {
            case RCV_END:
                set_plc_info_status(st, 0);
                break;
            case RCV_LENERR:
            case RCV_NOSUP:
            case RCV_DRVERR:
                drop_line(fd, rc);
                set_plc_info_status(st, 0);
                break;
            default:
                break;
            }
            // The loop takes the frame, or sees the line dropped, at once.
            wake_main_loop();
        }
    }
}

void* sio0_thread_main(void* arg) {
    board_name_thread(BOARD_PLC_SERIAL_THREAD);
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    bool ring = is_general_model(station_model(port_station()));
    sio0_receive_loop(fd, ring);
    sio0_thread_running.store(false, std::memory_order_release);
    sem_post(&sio0_thread_done);
    return nullptr;
}

#else  // QV350: no hand-over; the thread reads whenever a driver is loaded

// Waits until the port is readable (1), its other end is gone or the
// thread is asked to end (0, also when interrupted); -1 failed. Without the
// quit descriptor it looks for the request every 10 ms.
int wait_readable_or_quit(int fd) {
    if (sio0_quit_fd < 0) return wait_readable(fd, 10);
    pollfd pfd[2] = {{fd, POLLIN, 0}, {sio0_quit_fd, POLLIN, 0}};
    int rc = poll(pfd, 2, -1);
    if (rc < 0) return errno == EINTR ? 0 : -1;
    if (pfd[1].revents != 0) return 0;
    return port_readiness(pfd[0].revents);
}

void* sio0_thread_main(void* arg) {
    board_name_thread(BOARD_PLC_SERIAL_THREAD);
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    // The PLC port's test switches the driver, and with it this model,
    // from another thread while this one starts.
    bool ring;
    {
        std::lock_guard<std::mutex> hold(machine_config_lock);
        ring = is_general_model(machine_config.basic_config.plc_model);
    }
    if (ring) init_gp_serial_info(&serial_info);
    while (!sio0_thread_quit.load(std::memory_order_acquire)) {
        int r = wait_readable_or_quit(fd);
        if (r == 0) continue;
        if (r == PORT_GONE) {
            wait_line_back(fd);
            continue;
        }
        if (r < 0) {
            put_message("sio0_thread(): select() - %s", strerror(errno));
            sleep_ms(1);
            continue;
        }
        bool taken = plc_take_received() == 0;
        if (!ring && (active_port_driver() == nullptr || !taken)) {
            rcv_clear(fd);
            continue;
        }
        RCV_STATUS rc;
        {
            std::lock_guard<std::mutex> hold(pkt_lock);
            pkt.recv_len = 0;
            pkt.received = 0;
            pkt.plc_receive_start = 0;
            rc = ring ? plc_packet_recv_gp_serial(fd, &pkt, &serial_info) : plc_packet_recv(fd, &pkt);
            if (rc == RCV_END) publish_port_frame(&pkt);
        }
        if (read_nothing) {
            wait_line_back(fd);
            continue;
        }
        board_serial_line_up(&line_down);
        switch (rc) {
        case RCV_END:
            break;
        case RCV_LENERR:
        case RCV_NOSUP:
        case RCV_DRVERR:
            drop_line(fd, rc);
            break;
        default:
            break;
        }
        // The loop takes the frame, or sees the line dropped, at once.
        wake_main_loop();
    }
    sio0_thread_running.store(false, std::memory_order_release);
    sem_post(&sio0_thread_done);
    return nullptr;
}

#endif

void start_sio0_thread(int fd) {
    if (sio0_thread_running.load(std::memory_order_acquire)) return;
    if (!sio0_thread_done_ready) {
        sem_init(&sio0_thread_done, 0, 0);
        sio0_thread_done_ready = true;
    }
#ifndef PLC_IFACE_OLD
    // Stopped before the thread exists: the main loop's start request that
    // follows is then never taken for a stop.
    if (get_plc_port_state(PLC_PORT_SERIAL) == PLC_PORT_CLOSED) set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_STOPPED);
#endif
#ifdef PLC_IFACE_OLD
    if (sio0_quit_fd < 0) sio0_quit_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
    sio0_thread_quit.store(false, std::memory_order_release);
    sio0_thread_running.store(true, std::memory_order_release);
    thread_t th{};
    int rc = thread_create(&th, 1, THREAD_STACK_SIZE, sio0_thread_main, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    if (rc != 0) {
        sio0_thread_running.store(false, std::memory_order_release);
#ifndef PLC_IFACE_OLD
        set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_CLOSED);
#endif
        put_message("%s(): thread_create() - %s", "sio0_init", strerror(rc));
    }
}

// Applies a termios record with output drained and input flushed.
bool apply_settings(int fd, termios* t, speed_t speed) {
    if (cfsetspeed(t, speed) != 0) {
        put_message("cfsetspeed(): %s", strerror(errno));
        return false;
    }
    if (board_serial_tcsetattr(fd, TCSAFLUSH, t) != 0) {
        put_message("tcsetattr(): %s", strerror(errno));
        return false;
    }
    return true;
}

}  // namespace

void init_gp_serial_info(SERIAL_INFO* ring) {
    ring->bufp = gp_ring_buff;
    ring->first = true;
    ring->buf_size = SIO_RING_SIZE;
    ring->mng_cnt = SIO_RING_BLOCKS;
    ring->now_cnt = 0;
    ring->recv_cnt = 0;
    std::memset(ring->real_size, 0, sizeof(ring->real_size));
    std::memset(gp_ring_buff, 0, sizeof(gp_ring_buff));
}

void rcv_clear(int fd) {
    uint8_t scratch[512];
    while (board_serial_read(fd, scratch, sizeof(scratch)) > 0) {
    }
}

RCV_STATUS plc_packet_recv(int fd, PLC_PACKET* p) {
    take_first_icount(fd, &icount_normal);
    ssize_t n = 0;
    if (p->recv_cnt < p->recv_buf_size) n = board_serial_read(fd, p->recv_buf + p->recv_cnt, p->recv_buf_size - p->recv_cnt);
    // (A full buffer reads nothing too, but that is a frame too long.)
    read_nothing = n <= 0 && p->recv_cnt < p->recv_buf_size;
    if (n <= 0) {
        reset_packet(p);
        return RCV_LENERR;
    }
    check_line_errors(fd, &icount_normal);
    p->recv_cnt += static_cast<uint32_t>(n);
    return call_driver_recv(fd, p);
}

RCV_STATUS plc_packet_recv_gp_serial(int fd, PLC_PACKET* p, SERIAL_INFO* ring) {
    take_first_icount(fd, &icount_ring);
    read_nothing = false;
    uint16_t blocks = ring->mng_cnt;
    if (!ring->first && ring->recv_cnt == (ring->now_cnt + blocks - 1) % blocks) {
        init_gp_serial_info(ring);
        reset_packet(p);
        return RCV_LENERR;
    }
    ssize_t n = board_serial_read(fd, ring->bufp + static_cast<size_t>(ring->recv_cnt) * SIO_RING_BLOCK_SIZE, SIO_RING_BLOCK_SIZE);
    read_nothing = n <= 0;
    if (n <= 0) {
        init_gp_serial_info(ring);
        reset_packet(p);
        return RCV_LENERR;
    }
    ring->real_size[ring->recv_cnt] = static_cast<uint32_t>(n);
    if (ring->first) {
        ring->first = false;
        ring->recv_cnt = 1;
    } else {
        ring->recv_cnt = static_cast<uint16_t>((ring->recv_cnt + 1) % blocks);
    }
    check_line_errors(fd, &icount_ring);
    if (active_port_driver() == nullptr || plc_take_received() != 0) return RCV_ADD;  // the block waits in the ring
    uint32_t size = ring->real_size[ring->now_cnt];
    const uint8_t* block = ring->bufp + static_cast<size_t>(ring->now_cnt) * SIO_RING_BLOCK_SIZE;
    ring->now_cnt = static_cast<uint16_t>((ring->now_cnt + 1) % blocks);
    if (size > p->recv_buf_size - p->recv_cnt) {
        reset_packet(p);  // the frame would outgrow the receive buffer
        return RCV_LENERR;
    }
    std::memcpy(p->recv_buf + p->recv_cnt, block, size);
    p->recv_cnt += size;
    return call_driver_recv(fd, p);
}

void sio0_init() {
#ifndef PLC_IFACE_OLD
    uint8_t idx = port_station();
    PLC_INFO_DATA* st = get_plc_info(idx);
    // The port thread stores the descriptor too (when it starts running).
    if (st != nullptr && get_plc_info_fd(st) != __atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE))
        __atomic_store_n(&plc_fd, get_plc_info_fd(st), __ATOMIC_RELEASE);
    uint8_t model = station_model(idx);
#else
    uint8_t model = machine_config.basic_config.plc_model;
#endif
    if (__atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE) == -1) {
        if (sio0_port < 0 || sio0_port > 2) return;
        const char* node = sio0_port_dev[sio0_port];
        int fd = board_serial_open(node, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            put_message("open(%s) : %s", node, strerror(errno));
            return;
        }
        __atomic_store_n(&plc_fd, fd, __ATOMIC_RELEASE);
#ifndef PLC_IFACE_OLD
        if (st != nullptr) set_plc_info_fd(st, fd);
#endif
    }
    const int fd = __atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE);
    start_sio0_thread(fd);

    {
        std::lock_guard<std::mutex> hold(pkt_lock);
        select_port_recv_buffer(&pkt);
    }

    termios t{};
    if (board_serial_tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | SIO_BOARD_LINE_FLAG | CRTSCTS);
    t.c_iflag &= ~INPCK;
    t.c_cflag |= CLOCAL | CREAD;
    if (sio0_port == 2) t.c_cflag |= SIO_BOARD_LINE_FLAG;
    if (is_general_serial_model(model) && sio0_port == 0 && machine_config.csrs_config.csrs == 0) t.c_cflag |= CRTSCTS;
    t.c_iflag |= IGNBRK | IGNPAR;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    t.c_cflag |= (plc_speed.character & 0x80) ? CS8 : CS7;
    switch (plc_speed.character & 0x0F) {
    case 0:
        break;
    case 1:
        t.c_cflag |= PARENB | PARODD;
        t.c_iflag |= INPCK;
        break;
    case 2:
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
        break;
    default:
        put_message("sio0_init() : parity err");
        return;
    }
    if (plc_speed.character & 0x40) t.c_cflag |= CSTOPB;
    speed_t speed;
    switch (plc_speed.baudrate) {
    case SIO_SPEED_9600: speed = B9600; break;
    case SIO_SPEED_19200: speed = B19200; break;
    case SIO_SPEED_38400: speed = B38400; break;
    case SIO_SPEED_57600: speed = B57600; break;
    case SIO_SPEED_115200: speed = B115200; break;
    default:
        put_message("sio0_init() : baudrate err");
        return;
    }
    if (!apply_settings(fd, &t, B0)) return;
    apply_settings(fd, &t, speed);
}

namespace {
void send_packet(bool fresh) {
    auto f = plc_drv_slot<PLC_SEND_FUNC>(active_port_driver(), DRV_PLC_DRV_SEND);
    if (f == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(pkt_lock);
        const int fd = __atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE);
        if (fresh && may_drop_stale_input()) {
            // What came after the last exchange ended (an answer later
            // than its time-out, the rest of a cut frame) answers no
            // request of now: it goes, or it would pass for this one's.
            rcv_clear(fd);
            drop_stale_frame(&pkt);
        }
        pkt.send_len = plc_send_len;
#ifndef PLC_IFACE_OLD
        pkt.plc_info_index = PLC_INFO_SERIAL;
#endif
        f(fd, &pkt);
    }
    __atomic_store_n(&plc_rcv_processing, 0, __ATOMIC_RELAXED);
    clear_receive_start();
}
}  // namespace

void sio0_send() { send_packet(false); }

void sio0_send_request() { send_packet(true); }

void sio0_timer() {
    std::lock_guard<std::mutex> hold(pkt_lock);
    run_port_timer(__atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE), &pkt);
}

void sio0_exit() {
    int fd = __atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE);
    if (fd != -1) tcflush(fd, TCOFLUSH);
}

void sio0_shutdown() {
    if (sio0_thread_running.load(std::memory_order_acquire)) {
        sio0_thread_quit.store(true, std::memory_order_release);
#ifndef PLC_IFACE_OLD
        sem_post(&plc_info_table.r_sem[PLC_PORT_SERIAL]);
#else
        if (sio0_quit_fd >= 0) eventfd_write(sio0_quit_fd, 1);
#endif
        while (sem_wait(&sio0_thread_done) != 0 && errno == EINTR) {
        }
#ifdef PLC_IFACE_OLD
        // Taken back, so that the next thread waits again.
        eventfd_t taken = 0;
        if (sio0_quit_fd >= 0) eventfd_read(sio0_quit_fd, &taken);
#endif
    }
    int fd = __atomic_load_n(&plc_fd, __ATOMIC_ACQUIRE);
    if (fd != -1) board_serial_close(fd);
    __atomic_store_n(&plc_fd, -1, __ATOMIC_RELEASE);
#ifndef PLC_IFACE_OLD
    for (auto& st : plc_info_table.plc_info) {
        if (get_plc_info_fd(&st) == fd) set_plc_info_fd(&st, -1);
    }
    // The wake-up the thread did not take must not reach the next thread.
    while (sem_trywait(&plc_info_table.r_sem[PLC_PORT_SERIAL]) == 0) {
    }
    set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_CLOSED);
#endif
    icount_normal = ICOUNT_STATE{};
    icount_ring = ICOUNT_STATE{};
    line_down = BOARD_SERIAL_DOWN{};
    read_nothing = false;
    std::lock_guard<std::mutex> hold(pkt_lock);
    reset_packet(&pkt);
}

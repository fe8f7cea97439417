// Test helpers shared by the driver plug-in suites: a plug-in of this
// model's interface generation loaded by name with its slots at hand, a
// port packet over the test's own buffers, answer texts as DENBUN_MSG, and a
// serial line set up from a descriptor's character code as the panel's
// serial port does it.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <termios.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/plc_driver.h"

#ifndef PLC_IFACE_OLD
#define DRV_IFACE "new"
#else
#define DRV_IFACE "old"
#endif

struct DrvPlugin {
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;

    explicit DrvPlugin(const char* name) {
        std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/" DRV_IFACE "/plcdrv_" + name + ".so.1.0.0";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) ADD_FAILURE() << dlerror();
        else drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
    }
    ~DrvPlugin() {
        if (handle != nullptr) dlclose(handle);
    }
    DrvPlugin(const DrvPlugin&) = delete;
    DrvPlugin& operator=(const DrvPlugin&) = delete;

    template <typename F>
    F slot(int s) const { return plc_drv_slot<F>(drv, s); }
    template <typename T>
    T* sym(const char* name) const { return reinterpret_cast<T*>(dlsym(handle, name)); }

    // The request builders, in the table layout the plug-in was built for.
    int read(DEVICE_TABLE_OLD* r, uint8_t* out) const { return slot<PLC_MAKE_READ_OLD_FUNC>(DRV_MAKE_READ_DENBUN)(r, out); }
    int write(WRITE_DEVICE_OLD* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_OLD_FUNC>(DRV_MAKE_WRITE_DENBUN)(w, out);
    }
    int read(DEVICE_TABLE* r, uint8_t* out) const { return slot<PLC_MAKE_READ_FUNC>(DRV_MAKE_READ_DENBUN)(r, out); }
    int write(WRITE_DEVICE* w, uint8_t* out) const { return slot<PLC_MAKE_WRITE_FUNC>(DRV_MAKE_WRITE_DENBUN)(w, out); }
#ifndef PLC_IFACE_OLD
    int read12(DEVICE_TABLE_OLD_V1_2* r, uint8_t* out) const {
        return slot<PLC_MAKE_READ_OLD_V1_2_FUNC>(DRV_MAKE_READ_DENBUN_V1_2)(r, out);
    }
    int write12(WRITE_DEVICE_OLD_V1_2* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_OLD_V1_2_FUNC>(DRV_MAKE_WRITE_DENBUN_V1_2)(w, out);
    }
    int read12(DEVICE_TABLE_V1_2* r, uint8_t* out) const {
        return slot<PLC_MAKE_READ_V1_2_FUNC>(DRV_MAKE_READ_DENBUN_V1_2)(r, out);
    }
    int write12(WRITE_DEVICE_V1_2* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_V1_2_FUNC>(DRV_MAKE_WRITE_DENBUN_V1_2)(w, out);
    }
#endif
    void send(int fd, PLC_PACKET* p) const { slot<PLC_SEND_FUNC>(DRV_PLC_DRV_SEND)(fd, p); }
    RCV_STATUS recv(int fd, PLC_PACKET* p) const { return slot<PLC_RECV_FUNC>(DRV_PLC_DRV_RECV)(fd, p); }
    // The check slot on a copy of exactly the message's characters.
    bool valid(const std::string& m) const {
        std::string c = m;
        return slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(reinterpret_cast<uint8_t*>(c.data()),
                                                                 static_cast<int>(c.size())) != 0;
    }
    bool is_error(const std::string& m) const {
        std::string c = m;
        return slot<PLC_IS_ERROR_FUNC>(DRV_IS_ERROR_RESPONSE)(reinterpret_cast<uint8_t*>(c.data())) != 0;
    }
    errcd_t errcode(const std::string& m) const {
        std::string c = m;
        return slot<PLC_RES_ERRCODE_FUNC>(DRV_GET_RESPONSE_ERRCODE)(reinterpret_cast<uint8_t*>(c.data()));
    }
    errcd_t query(uint8_t q) const { return plc_drv_query(drv, q); }
};

// A telegram as the read cycle hands it to slots 6 and 7.
struct Msg {
    std::string text;
    DENBUN_MSG m{};
    explicit Msg(std::string t = "") : text(std::move(t)) {
        m.len = static_cast<int16_t>(text.size());
        m.msg = text.empty() ? nullptr : reinterpret_cast<uint8_t*>(text.data());
    }
};

// A packet over the test's own buffers, as a port sets it up, receiving
// into a buffer of RecvSize bytes.
template <size_t RecvSize>
struct BasicTestPacket {
    uint8_t recv[RecvSize] = {};
    uint8_t sendb[PLC_SEND_BUFF_SIZE] = {};
    PLC_PACKET pkt{};
    BasicTestPacket() {
        pkt.recv_buf = recv;
        pkt.recv_buf_size = sizeof(recv);
        pkt.send_buf = sendb;
        pkt.send_buf_size = sizeof(sendb);
#ifndef PLC_IFACE_OLD
        pkt.plc_info_index = PLC_INFO_SERIAL;
#endif
    }
    void set_send(const std::string& s) { set_send(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size())); }
    void set_send(const uint8_t* p, int n) {
        std::memcpy(sendb, p, static_cast<size_t>(n));
        pkt.send_len = static_cast<uint32_t>(n);
    }
    std::string sent() const { return std::string(reinterpret_cast<const char*>(sendb), pkt.send_len); }
    // Feeds bytes one read at a time (chunk bytes each) until the driver
    // ends the frame; returns the last result.
    RCV_STATUS feed(const DrvPlugin& d, const std::string& bytes, size_t chunk = 1, int fd = -1) {
        RCV_STATUS st = RCV_ADD;
        for (size_t i = 0; i < bytes.size(); i += chunk) {
            size_t n = std::min(chunk, bytes.size() - i);
            std::memcpy(recv + pkt.recv_cnt, bytes.data() + i, n);
            pkt.recv_cnt += static_cast<uint32_t>(n);
            st = d.recv(fd, &pkt);
            if (st != RCV_ADD) break;
        }
        return st;
    }
    // The same in pieces whose sizes piece(rng) draws, one for each piece.
    template <class RNG, class DIST>
    RCV_STATUS feed_random(const DrvPlugin& d, const std::string& bytes, RNG& rng, DIST& piece, int fd = -1) {
        RCV_STATUS st = RCV_ADD;
        size_t fed = 0;
        while (fed < bytes.size() && st == RCV_ADD) {
            size_t n = std::min(static_cast<size_t>(piece(rng)), bytes.size() - fed);
            std::memcpy(recv + pkt.recv_cnt, bytes.data() + fed, n);
            pkt.recv_cnt += static_cast<uint32_t>(n);
            fed += n;
            st = d.recv(fd, &pkt);
        }
        return st;
    }
    // What the port does before it waits for a new frame.
    void reset_frame() {
        pkt.recv_cnt = 0;
        pkt.mode = 0;
        pkt.recv_len = 0;
        pkt.received = 0;
        pkt.plc_receive_start = 0;
    }
    std::string frame() const { return std::string(reinterpret_cast<const char*>(recv), pkt.recv_len); }
};
using TestPacket = BasicTestPacket<PLC_RECV_BUFF_SIZE>;

// The terminal settings the panel's serial port takes for a speed-list
// entry: raw, receiver on, local line, seven or eight data bits, parity
// with input checking, and characters with framing or parity errors
// ignored.
inline termios line_termios(const termios& from, SIO_PARAM p) {
    termios t = from;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag |= (p.character & 0x80) ? CS8 : CS7;
    if ((p.character & 0x0F) == 1) {
        t.c_cflag |= PARENB | PARODD;
        t.c_iflag |= INPCK;
    } else if ((p.character & 0x0F) == 2) {
        t.c_cflag |= PARENB;
        t.c_iflag |= INPCK;
    }
    t.c_iflag |= IGNBRK | IGNPAR;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetspeed(&t, B9600);
    return t;
}

// Opens a pty slave as the panel's serial port for a speed-list entry.
// A pseudo-terminal always carries eight-bit characters without parity
// (the kernel keeps CS8 whatever is asked), so the character format
// itself is the simulator's side of the line: a PLC on a 7-bit line sees
// no eighth bit. Returns the settings asked for, or nothing on failure.
inline bool open_line(int fd, SIO_PARAM p, termios* asked) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return false;
    *asked = line_termios(t, p);
    return tcsetattr(fd, TCSANOW, asked) == 0;
}

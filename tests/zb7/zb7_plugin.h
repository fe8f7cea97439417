// Loads a ZANTOCOL7 plug-in of this model's interface generation and hands
// out its slots; a packet over test-owned buffers as a port sets it up; and
// the frame check worked out bit by bit, apart from the plug-in's table.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/plc_driver.h"

#ifndef PLC_IFACE_OLD
#define ZB7_IFACE "new"
#else
#define ZB7_IFACE "old"
#endif

struct Zb7Plugin {
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;

    explicit Zb7Plugin(const char* name) {
        std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/" ZB7_IFACE "/plcdrv_" + name + ".so.1.0.0";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) ADD_FAILURE() << dlerror();
        else drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
    }
    ~Zb7Plugin() {
        if (handle != nullptr) dlclose(handle);
    }
    Zb7Plugin(const Zb7Plugin&) = delete;
    Zb7Plugin& operator=(const Zb7Plugin&) = delete;

    template <typename F>
    F slot(int s) const { return plc_drv_slot<F>(drv, s); }
    template <typename T>
    T* sym(const char* name) const { return reinterpret_cast<T*>(dlsym(handle, name)); }

    int read(DEVICE_TABLE* r, uint8_t* out) const { return slot<PLC_MAKE_READ_FUNC>(DRV_MAKE_READ_DENBUN)(r, out); }
    int write(WRITE_DEVICE* w, uint8_t* out) const { return slot<PLC_MAKE_WRITE_FUNC>(DRV_MAKE_WRITE_DENBUN)(w, out); }
#ifndef PLC_IFACE_OLD
    int read12(DEVICE_TABLE_V1_2* r, uint8_t* out) const {
        return slot<PLC_MAKE_READ_V1_2_FUNC>(DRV_MAKE_READ_DENBUN_V1_2)(r, out);
    }
    int write12(WRITE_DEVICE_V1_2* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_V1_2_FUNC>(DRV_MAKE_WRITE_DENBUN_V1_2)(w, out);
    }
#endif
    void send(int fd, PLC_PACKET* p) const { slot<PLC_SEND_FUNC>(DRV_PLC_DRV_SEND)(fd, p); }
    RCV_STATUS recv(int fd, PLC_PACKET* p) const { return slot<PLC_RECV_FUNC>(DRV_PLC_DRV_RECV)(fd, p); }
    bool valid(const std::string& m) const {
        std::string c = m;
        return slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(reinterpret_cast<uint8_t*>(c.data()),
                                                                 static_cast<int>(c.size())) != 0;
    }
};

// A packet over caller-owned buffers, as a port sets it up (the ZANTOCOL7
// plug-ins receive into the large buffer).
struct Zb7Packet {
    uint8_t recv[PLC_RECV_BUFF_4K_SIZE] = {};
    uint8_t sendb[PLC_SEND_BUFF_SIZE] = {};
    PLC_PACKET pkt{};
    Zb7Packet() {
        pkt.recv_buf = recv;
        pkt.recv_buf_size = sizeof(recv);
        pkt.send_buf = sendb;
        pkt.send_buf_size = sizeof(sendb);
#ifndef PLC_IFACE_OLD
        pkt.plc_info_index = PLC_INFO_SERIAL;
#endif
    }
    void set_send(const std::string& s) {
        std::memcpy(sendb, s.data(), s.size());
        pkt.send_len = static_cast<uint32_t>(s.size());
    }
    void set_send(const uint8_t* p, int n) {
        std::memcpy(sendb, p, static_cast<size_t>(n));
        pkt.send_len = static_cast<uint32_t>(n);
    }
    // Feeds bytes one read at a time (chunk bytes each) until the driver
    // ends the frame; returns the last result.
    RCV_STATUS feed(const Zb7Plugin& z, const std::string& bytes, size_t chunk = 1, int fd = -1) {
        RCV_STATUS st = RCV_ADD;
        for (size_t i = 0; i < bytes.size(); i += chunk) {
            size_t n = std::min(chunk, bytes.size() - i);
            std::memcpy(recv + pkt.recv_cnt, bytes.data() + i, n);
            pkt.recv_cnt += static_cast<uint32_t>(n);
            st = z.recv(fd, &pkt);
            if (st != RCV_ADD) break;
        }
        return st;
    }
    // What the port does after a result other than RCV_ADD.
    void reset_frame() {
        pkt.recv_cnt = 0;
        pkt.mode = 0;
        pkt.recv_len = 0;
        pkt.received = 0;
        pkt.plc_receive_start = 0;
    }
    std::string frame() const { return std::string(reinterpret_cast<const char*>(recv), pkt.recv_len); }
};

// CRC-16 of the frame check worked out bit by bit: polynomial 0x1021
// reflected (0x8408), initial value 0xFFFF, no final XOR.
inline uint16_t zb7_crc_ref(const std::string& s) {
    uint16_t crc = 0xFFFF;
    for (unsigned char c : s) {
        crc ^= c;
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// A frame body closed with its four upper-case CRC digits and CR.
inline std::string zb7_close(const std::string& body) {
    char crc[8];
    std::snprintf(crc, sizeof(crc), "%04X", zb7_crc_ref(body));
    return body + crc + "\r";
}

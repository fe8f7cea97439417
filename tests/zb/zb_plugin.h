// Loads a ZANTOCOL plug-in of this model's interface generation and hands
// out its slots.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "drivers/plc_driver.h"

#ifndef PLC_IFACE_OLD
// Spliced into the library path below, so the macro that picks the interface at compile time also
// picks the directory the plug-in is loaded from.
#define ZB_IFACE "new"
#else
#define ZB_IFACE "old"
#endif

// Owns the dlopen handle of one plug-in. drv and the pointers taken from slot() or sym() point
// into the mapped library, so they must not be used after this object is destroyed.
struct ZbPlugin {
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;

    explicit ZbPlugin(const char* name) {
        std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/" ZB_IFACE "/plcdrv_" + name + ".so.1.0.0";
        // RTLD_NOW resolves the library's functions at load, so a missing one fails here and not
        // in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for libraries
        // loaded later.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // Records the failure without leaving the constructor; drv then stays null.
        if (handle == nullptr) ADD_FAILURE() << dlerror();
        else drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
    }
    ~ZbPlugin() {
        if (handle != nullptr) dlclose(handle);
    }
    // A copy would close the same handle a second time.
    ZbPlugin(const ZbPlugin&) = delete;
    ZbPlugin& operator=(const ZbPlugin&) = delete;

    template <typename F>
    F slot(int s) const { return plc_drv_slot<F>(drv, s); }
    template <typename T>
    T* sym(const char* name) const { return reinterpret_cast<T*>(dlsym(handle, name)); }

    int read(DEVICE_TABLE_OLD* r, uint8_t* out) const { return slot<PLC_MAKE_READ_OLD_FUNC>(DRV_MAKE_READ_DENBUN)(r, out); }
    int write(WRITE_DEVICE_OLD* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_OLD_FUNC>(DRV_MAKE_WRITE_DENBUN)(w, out);
    }
#ifndef PLC_IFACE_OLD
    int read12(DEVICE_TABLE_OLD_V1_2* r, uint8_t* out) const {
        return slot<PLC_MAKE_READ_OLD_V1_2_FUNC>(DRV_MAKE_READ_DENBUN_V1_2)(r, out);
    }
    int write12(WRITE_DEVICE_OLD_V1_2* w, uint8_t* out) const {
        return slot<PLC_MAKE_WRITE_OLD_V1_2_FUNC>(DRV_MAKE_WRITE_DENBUN_V1_2)(w, out);
    }
#endif
    void send(int fd, PLC_PACKET* p) const { slot<PLC_SEND_FUNC>(DRV_PLC_DRV_SEND)(fd, p); }
    RCV_STATUS recv(int fd, PLC_PACKET* p) const { return slot<PLC_RECV_FUNC>(DRV_PLC_DRV_RECV)(fd, p); }
    // Works on a copy because the slot takes a mutable pointer. The length is passed separately,
    // so the check does not depend on a terminating zero.
    bool valid(const std::string& m) const {
        std::string c = m;
        return slot<PLC_IS_VALID_FUNC>(DRV_IS_VALID_PLC_MESSAGE)(reinterpret_cast<uint8_t*>(c.data()),
                                                                 static_cast<int>(c.size())) != 0;
    }
};

// A packet over caller-owned buffers, as a port sets it up.
struct TestPacket {
    // pkt points at these two arrays of the same object, so a TestPacket has to be used where it
    // was built.
    uint8_t recv[PLC_RECV_BUFF_SIZE] = {};
    uint8_t sendb[PLC_SEND_BUFF_SIZE] = {};
    PLC_PACKET pkt{};
    TestPacket() {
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
    RCV_STATUS feed(const ZbPlugin& z, const std::string& bytes, size_t chunk = 1, int fd = -1) {
        // Stays the result for empty input, as the driver is not called then. Five bytes with
        // chunk 2 arrive as 2, 2 and 1.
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
    // feed() advances recv_cnt but leaves recv_len to the driver, so this is empty until the
    // driver has set a length.
    std::string frame() const { return std::string(reinterpret_cast<const char*>(recv), pkt.recv_len); }
};

// Fixture of the port suites: a fresh root with the loader, the station
// table and the serial port set back to their start, helpers to place
// driver files and to give the panel a pseudo-terminal as a serial node.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "board/board_path.h"
#include "board/board_serial.h"
#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_serial.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/line_state.h"
#include "support/plc_ports.h"
#include "support/test_root.h"
#include "support/wait.h"

#ifndef PLC_IFACE_OLD
#define PORT_IFACE "new"
#else
#define PORT_IFACE "old"
#endif

// The stored driver file the cases place a plug-in at.
inline constexpr const char* DRV0 = "/qv/data/system/01-51-00000000";

// A shipped plug-in, or one of this suite's test plug-ins, of this model's
// interface generation.
inline std::string shipped_plugin(const char* name) {
    return std::string(PANEL_BUILD_DIR) + "/drivers/" PORT_IFACE "/plcdrv_" + name + ".so.1.0.0";
}
inline std::string test_plugin(const char* name) {
    return std::string(PANEL_BUILD_DIR) + "/tests/plcport/" PORT_IFACE "/" + name + ".so.1.0.0";
}

class PortTest : public RootTest {
protected:
    int master = -1;

    void SetUp() override {
        unload_all_drivers();
        clear_machine_config();
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
        machine_config.com_config.com_port.src_unit = 1;
#if PANEL_HAS_ETHERNET
        for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{6, 1};
        ASSERT_EQ(reset_station_table(), OK);
        plc_com_answer_wait_ms = 2000;
#else
        machine_config.basic_config.plc_model = 6;
#endif
        sio0_port = 0;
        detach_plc_com();
        plc_speed = SIO_PARAM{};
        clear_received_frame();
        // The automatic speed search starts at the head of the list.
        while (get_next_baudrate() != &machine_config.com_config.com_port.speed) {
        }
    }

    void TearDown() override {
        sio0_shutdown();
#if PANEL_HAS_ETHERNET
        // The Ethernet thread a hand-over may have started ends with the
        // test, so that it cannot answer for the next test's stand-in.
        ether_plc_shutdown();
#endif
        if (master >= 0) close(master);
        unload_all_drivers();
    }

    // Places a host file (a plug-in) at a panel path.
    void place(const std::string& panel_path, const std::string& host_file) {
        std::filesystem::path p = root.path(panel_path);
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::remove(p);
        std::filesystem::create_symlink(host_file, p);
    }

    // A pseudo-terminal whose slave appears at a serial node of the root;
    // the test holds the master end.
    int make_pty(const char* node) {
        int m = posix_openpt(O_RDWR | O_NOCTTY);
        if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return -1;
        termios t{};
        tcgetattr(m, &t);
        cfmakeraw(&t);
        tcsetattr(m, TCSANOW, &t);
        std::filesystem::path p = root.path(node);
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::remove(p);
        std::filesystem::create_symlink(ptsname(m), p);
        master = m;
        return m;
    }

    // Writes bytes to the panel's end of "/dev/ttymxc0" and waits until its
    // port thread has read them all.
    void feed(const std::string& bytes, const char* node = "/dev/ttymxc0") {
        uint32_t before = board_serial_rx_count(node);
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(eventually([&] { return board_serial_rx_count(node) == before + bytes.size(); })) << bytes;
    }

    // What arrived at the test's end within the wait.
    std::string drain_master(int wait_ms = 2000) {
        std::string out;
        pollfd p{master, POLLIN, 0};
        while (poll(&p, 1, out.empty() ? wait_ms : 50) > 0) {
            char b[256];
            ssize_t n = read(master, b, sizeof(b));
            if (n <= 0) break;
            out.append(b, static_cast<size_t>(n));
        }
        return out;
    }

    // The settings last applied to a serial node.
    bool line(const char* node, termios* t, uint32_t* baud) { return board_serial_get_line(node, t, baud); }
};

// A LAN client of the network-setting protocol that sends nothing: a
// search finds the units a test put in `units`, and the state turns to
// NETSET_RECEIVED only when the test calls answer(), from any thread, as
// the client's own thread would. It records the commands it was given and
// the request of the last set-IP command.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "firmware/netset_client.h"

struct FakeNetsetClient {
    std::vector<NETSET_UNIT_NODE> units;
    std::atomic<int> state{NETSET_INIT};
    std::atomic<int> error_code{0};
    std::atomic<int> inits{0};
    std::atomic<bool> released{false};
    std::mutex lock;
    std::vector<uint8_t> commands;
    NETSET_CLIENT_SEND_INFO sent{};
    NETSET_CLIENT_SEND_INFO send_info{};

    void reset() {
        units.clear();
        state = NETSET_INIT;
        error_code = 0;
        inits = 0;
        released = false;
        std::lock_guard<std::mutex> g(lock);
        commands.clear();
        sent = {};
        send_info = {};
    }
    // The answers are in, with this status for a set-IP request.
    void answer(int code = 0) {
        error_code = code;
        state = NETSET_RECEIVED;
    }
    std::vector<uint8_t> sent_commands() {
        std::lock_guard<std::mutex> g(lock);
        return commands;
    }
};
extern FakeNetsetClient fake_netset;

// Option rows of the fake: row 1 needs the user and password screen
// (pass_id 0) and offers no DHCP; every other row uses the stored
// defaults and offers DHCP.
inline constexpr uint8_t kModelUserPass = 1;

/*
 * Backs the client's free functions with one global record, so a test and the code it drives work
 * on the same data. Sending a command only logs it and moves the state to a waiting value. Units
 * are handed out from the test's own vector until the list is released; after that the count is 0
 * and each lookup gives null.
 */
#include "lanunit/fake_netset_client.h"

#include <algorithm>

FakeNetsetClient fake_netset;

namespace {
constexpr NETSET_CMD_IPSET_OPT with_defaults = {TRUE, 1, TRUE, FALSE, FALSE, 1};
constexpr NETSET_CMD_IPSET_OPT with_user_pass = {TRUE, 1, FALSE, FALSE, FALSE, 0};
}  // namespace

const uint8_t NETSET_MODEL_CODE[NETSET_MODEL_CODE_NUM] = {};
// Holds 38 rows, indexes 0 to 37. Row 1 is the one that differs and must stay at the index
// kModelUserPass names.
const NETSET_CMD_IPSET_OPT netset_cmd_ipset_opt[NETSET_MODEL_CODE_NUM + 1] = {
    with_defaults, with_user_pass, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults,
    with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults,
    with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults,
    with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults,
    with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults, with_defaults,
    with_defaults, with_defaults, with_defaults,
};
const char netset_cmd_ipset_pass_list[NETSET_PASS_LIST_NUM][NETSET_PASS_LEN] = {};

int init_netset_client() {
    ++fake_netset.inits;
    fake_netset.state = NETSET_IDLE;
    return 0;
}

// Command 65 copies the whole request, so the test can still read the user and password from the
// copy after the caller has wiped send_info. The log is written before the state changes.
int netset_client_send_command(uint8_t command) {
    std::lock_guard<std::mutex> g(fake_netset.lock);
    fake_netset.commands.push_back(command);
    if (command == 65) fake_netset.sent = fake_netset.send_info;
    fake_netset.state = command == 64 ? NETSET_WAIT_SEACH_RESPONSE : NETSET_WAIT_RESPONSE;
    return 0;
}

NETSET_CLIENT_STATE get_netset_client_state() { return NETSET_CLIENT_STATE(fake_netset.state.load()); }
int get_netset_client_error_code() { return fake_netset.error_code; }
int get_netset_client_unit_num() { return fake_netset.released ? 0 : int(fake_netset.units.size()); }
// The pointer leads into the vector itself: a write through it changes the test's unit, and
// resizing the vector invalidates it.
NETSET_UNIT_NODE* get_netset_client_unit(int index) {
    if (fake_netset.released || index < 0 || index >= int(fake_netset.units.size())) return nullptr;
    return &fake_netset.units[size_t(index)];
}
// Only the flag changes, so a test can still inspect the units after the release; reset() clears
// it again.
void release_netset_client_unit_list() { fake_netset.released = true; }
NETSET_CLIENT_SEND_INFO* get_netset_client_send_info() { return &fake_netset.send_info; }
// Clearing first drops the user and password of an earlier request. An index without a unit leaves
// unit_data zeroed.
void init_netset_client_send_info(int index) {
    fake_netset.send_info = {};
    fake_netset.send_info.unit_index = uint16_t(index);
    if (const NETSET_UNIT_NODE* u = get_netset_client_unit(index)) fake_netset.send_info.unit_data = *u;
}
// Gives the index one past the model codes, which is still valid in the option table because that
// has one row more.
uint8_t get_netset_model_id(uint8_t) { return NETSET_MODEL_CODE_NUM; }
size_t make_netset_ipset_packet(const NETSET_CLIENT_SEND_INFO&, uint8_t*) { return 0; }

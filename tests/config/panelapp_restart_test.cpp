// The panel's own settings files through a start of panelapp on the host
// board: what the rewriters stored is still there, unchanged, and is found
// again after the application ran.
#include "config_store_fixture.h"

#include "board/board_devices.h"
#include "board/board_models.h"
#include "support/programs.h"

#include <csignal>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs panelapp on the root until its main loop runs, then ends it with
// SIGTERM. True when it reached the loop and exited 0.
bool run_panelapp_once(const std::string& root_dir) {
    PanelRun run = run_panelapp(root_dir);
    return run.reached_loop && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
}

}  // namespace

TEST_F(StoredConfigTest, OwnSettingsSurviveARunOfPanelapp) {
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
    // A configuration with the multi-panel link on, so that the start-up
    // takes the unit number from its file.
    ConfigFile cfg = head::minimal();
    std::vector<uint8_t> link(sizeof(NETWORK_CONFIG), 0);
    link[0] = 1;
    cfg.section(9, link).end();
    root.write_file(kConfigPath, cfg.finish());
    restart();
    ASSERT_EQ(load_machine_config(), 0);

#if PANEL_HAS_ETHERNET
    machine_config.com_config.ether_port.setting = 1;
    machine_config.com_config.ether_port.ipv4_addr = 0xC0A8050A;
#else
    machine_config.net_config.setting = 1;
    machine_config.net_config.ip_addr = 0xC0A8050A;
#endif
    plc_str_sending = 6;
    ASSERT_EQ(Set_FROM_UnitNumber(), 0);
    ASSERT_EQ(Set_FROM_IPAddress(), 0);
    std::vector<uint8_t> ip = root.read_file(kIpPath);
    std::vector<uint8_t> unit = root.read_file(kUnitPath);

    ASSERT_TRUE(run_panelapp_once(root.dir()));
    EXPECT_EQ(root.read_file(kIpPath), ip);
    EXPECT_EQ(root.read_file(kUnitPath), unit);

    plc_str_sending = 0;
    clear_machine_config();
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(plc_str_sending, 6);
    ASSERT_NE(get_ip_addr_data_address(), nullptr);
    EXPECT_EQ(get_unit_num_data_address() - get_ip_addr_data_address(), 85);
    EXPECT_EQ(get_ip_addr_data_address()[58], 192);
    EXPECT_EQ(get_ip_addr_data_address()[61], 10);
}

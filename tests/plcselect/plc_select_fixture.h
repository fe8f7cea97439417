// The target-PLC selection over configurations a test builds in the
// machine-configuration record: the ZB-family models of the slots, the
// 1:N link table, the configured LAN stations, stand-in drivers that do or
// do not use three-digit stations, and the list widget's page size.
#pragma once

#include "settings/settings_fixture.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "parts/alarmlist.h"
#include "plcif/fake_driver.h"
#include "sysscreens/plc_list.h"

inline constexpr const char* kSelectPlcFile = "/usr/local/bin/selectplc.dat";
// The word the screen's wake-up and port buttons write the port into.
inline constexpr DWORD kPortWord = 200;

class PlcSelectTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        make_board_dirs("/usr/local/bin");
        init_plc_list();
        select_plc = {SELECT_PLC_NONE, 0};
        alarmlist_common.rows = 5;
        alarmlist_index = 0;
        alarmlist_cursor = ALARMLIST_NO_CURSOR;
        for (int i = 0; i < std::min(4, PLC_DRV_SLOTS); ++i) plc_driver_info[i] = nullptr;
    }
    void TearDown() override {
        select_plc = {SELECT_PLC_NONE, 0};
        SettingsTest::TearDown();
    }

#if PANEL_HAS_ETHERNET
    // Slot `slot` holds PLC model `model` behind a driver that uses
    // three-digit stations or not.
    void set_slot(int slot, uint8_t model, bool three_digit = false) {
        machine_config.plc_model_config[slot].model = model;
        fake_caps[size_t(slot)].q5 = three_digit ? 1 : 0;
        drivers_[size_t(slot)] = make_driver(slot, model);
        plc_driver_info[slot] = &drivers_[size_t(slot)];
    }
    // The 1:N serial link with these stations (two-digit entries carry
    // the station in the second byte, three-digit ones in the low 10 bits
    // of the little-endian field).
    void set_link_1n(const std::vector<uint16_t>& stations, bool three_digit = false) {
        machine_config.network_config.link_type |= 0x02;
        NETWORK_CONFIG2& t = machine_config.network_config2;
        t.link_num = uint8_t(stations.size());
        for (size_t i = 0; i < stations.size(); ++i) {
            auto* b = reinterpret_cast<uint8_t*>(&t.plc_info[i]);
            if (three_digit) {
                b[0] = uint8_t(stations[i]);
                b[1] = uint8_t(0x0C | (stations[i] >> 8));  // port bits above the station
            } else {
                b[0] = 0x07;
                b[1] = uint8_t(stations[i]);
            }
            t.plc_info[i].name = names_.emplace_back("PLC" + std::to_string(stations[i])).c_str();
            t.plc_info[i].name_size = uint8_t(names_.back().size());
        }
    }
    // A configured LAN station of a slot.
    void add_station(uint8_t slot, uint16_t info_idx, const std::string& name) {
        PLC_STATION_CONFIG& c = machine_config.plc_station_config;
        PLC_STA_INFO& s = c.plc_sta_info[c.info_cnt++];
        s.model_idx = slot;
        s.info_idx = info_idx;
        s.name = names_.emplace_back(name).c_str();
        s.size = char(name.size());
    }
#endif

    std::vector<std::string> row_texts() {
        std::vector<std::string> out;
        for (int i = 0; i <= get_plc_list_tailidx(); ++i) {
            const ALARM_DATA_TIME* r = get_plc_list(i);
            out.push_back(r != nullptr ? r->date : "<none>");
        }
        return out;
    }
    void write_select_file(const std::string& text) {
        root.write_file(kSelectPlcFile, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string select_file() {
        if (!exists(kSelectPlcFile)) return "<missing>";
        const std::vector<uint8_t> b = root.read_file(kSelectPlcFile);
        return std::string(b.begin(), b.end());
    }
    // The data store's start-up step: the stored target, then the lists.
    void load_selection() { init_plc_select_data(ReadSelectPLC()); }

    std::vector<uchar> wakeup_entry = entry(0x101D, 0xAF, kPortWord);
    std::vector<uchar> com_entry = entry(0x11B0, 0xAF, kPortWord);
    std::vector<uchar> lan_entry = entry(0x11B1, 0xAF, kPortWord);
    std::vector<uchar> esc_entry = entry(0x11B2, 0xAF, kPortWord);

private:
    static PLC_DRIVER make_driver(int slot, uint8_t model) {
        switch (slot) {
            case 0: return make_fake_driver<0>(model);
            case 1: return make_fake_driver<1>(model);
            case 2: return make_fake_driver<2>(model);
            default: return make_fake_driver<3>(model);
        }
    }
    DriverTableGuard guard_;
    std::array<PLC_DRIVER, 4> drivers_{};
    std::deque<std::string> names_;
};

// Target-PLC selection: the stored target, the COM and LAN lists of screen
// 0xE033, their handlers and the station suffix of the PLC command texts.
#include "sysscreens/plc_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "board/board_path.h"
#include "drivers/plc_driver.h"
#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "parts/alarmlist.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

// Keeps one target PLC in select_plc as a driver slot and a station, and lets the operator change
// it from a list of rows. At start-up the stored file is read first; init_plc_select_data then
// finds which of the COM and LAN lists exist and fills in a default only when no target was
// stored. When the screen opens, the rows of one port are built into plc_list, and the list widget
// fetches them one by one and moves alarmlist_index and alarmlist_cursor over them. Leaving the
// screen turns that position back into a row, sets select_plc from it and writes the file. The
// text helper at the end reads select_plc to put a station into PLC commands.
SELECT_PLC_INFO select_plc = {SELECT_PLC_NONE, 0};
PLC_LIST plc_list{};
uint8_t plc_list_port_enable = 1;
uint8_t plc_list_selected_port = PLC_LIST_PORT_COM;
std::array<int32_t, 2> holding_plc_list_index{};
std::array<uint8_t, 2> holding_plc_list_cursor{};

namespace {

constexpr const char* SELECT_PLC_FILE = "/usr/local/bin/selectplc.dat";
constexpr uint8_t LINK_1N = 0x02;
constexpr int LAN_SLOT_FIRST = 1;
constexpr int LAN_SLOT_LAST = 3;
// Stations a slot can name: the low 10 bits of a 1:N table entry or the
// broadcast on the serial slot, a station-table record on a LAN slot.
constexpr int COM_STATION_MAX = 0x3FF;
constexpr int LAN_STATION_MAX = 64;
constexpr long NOT_SELECTED_WAIT_MS = 1000;
// A name longer than this is cut to NAME_CUT characters.
constexpr int NAME_FULL_MAX = 19;
constexpr int NAME_CUT = 20;

// The drawn row handed to the widget.
ALARM_DATA_TIME row{};
char row_text[PLC_LIST_TEXT_BYTES] = {};
const SIZE zero_size{};
const RGB row_text_color{0, 0, 0};
const RGB row_back_color{0xFF, 0xFF, 0xFF};

bool is_zb_family(uint8_t model) { return model == 6 || model == 7 || model == 11 || model == 12; }

// 255 stands for a slot without a model. is_zb_family rejects it, so callers need no range check
// of their own.
uint8_t get_slot_model(int slot) {
#if PANEL_HAS_ETHERNET
    return slot >= 0 && slot < PLC_MODEL_SLOT_MAX ? machine_config.plc_model_config[slot].model : 255;
#else
    return slot == 0 ? machine_config.basic_config.plc_model : 255;
#endif
}

// The slot's driver answers capability 5: three-digit stations.
bool is_three_digit_slot(int slot) { return plc_drv_query(get_plc_driver(slot), DRV_QUERY_EXTENDED_ADDR) != 0; }

bool is_link_1n() { return (machine_config.network_config.link_type & LINK_1N) != 0; }

uint16_t get_broadcast_station(int slot) {
    return is_three_digit_slot(slot) ? SELECT_PLC_BROADCAST3 : SELECT_PLC_BROADCAST;
}

// Configured stations; both lists read them only on the models with a LAN.
int get_station_count() {
#if PANEL_HAS_ETHERNET
    // The stored count is capped at the table size, because loops up to this count index
    // plc_sta_info directly.
    return std::min<int>(machine_config.plc_station_config.info_cnt, PLC_STATION_MAX);
#else
    return 0;
#endif
}

// The station's slot when it is a LAN slot of a ZB-family model, else -1.
int get_zb_lan_slot(int station) {
#if PANEL_HAS_ETHERNET
    // The station index is not checked here; callers pass one below get_station_count() or the
    // ref_idx of a row built from such an index.
    const int slot = machine_config.plc_station_config.plc_sta_info[station].model_idx;
    if (slot < LAN_SLOT_FIRST || slot > LAN_SLOT_LAST || !is_zb_family(get_slot_model(slot))) return -1;
    return slot;
#else
    (void)station;
    return -1;
#endif
}

bool is_station_in_range(int slot, int station) {
    // The two-digit broadcast 0xEE (238) already lies within 0-1023; 0xEEE (3822) does not and
    // needs its own test.
    if (slot == 0) return (station >= 0 && station <= COM_STATION_MAX) || station == SELECT_PLC_BROADCAST3;
    return station >= 0 && station <= LAN_STATION_MAX;
}

void add_row(uint16_t ref_idx, uint16_t station) {
    // PLC_LIST_NONE is 65535, so without this reset the limit test below would drop even the first
    // row. Rows past PLC_LIST_MAX are dropped silently.
    if (plc_list.list_num == PLC_LIST_NONE) plc_list.list_num = 0;
    if (plc_list.list_num >= PLC_LIST_MAX) return;
    PLC_LIST_ROW& r = plc_list.list[plc_list.list_num++];
    r.ref_idx = ref_idx;
    r.plc_idx = station;
    std::memset(r.text, 0, sizeof r.text);
}

void set_com_rows() {
#if PANEL_HAS_ETHERNET
    const NETWORK_CONFIG2& table = machine_config.network_config2;
    const bool three = is_three_digit_slot(0);
    for (int i = 0; i < table.link_num && i < NETCONF_PLC_INFO_MAX; ++i) {
        const NETCONF_PLC_INFO& e = table.plc_info[i];
        const auto* b = reinterpret_cast<const uint8_t*>(&e);
        // The 16-bit field is little-endian whatever the processor.
        const uint16_t station = three ? uint16_t((b[0] | b[1] << 8) & 0x3FF) : b[1];
        add_row(uint16_t(i), station);
    }
#endif
    // A 1:N link with an empty table still offers station 1. Its ref_idx lies outside the table,
    // so get_row_name gives it an empty name.
    if (plc_list.list_num == PLC_LIST_NONE) add_row(PLC_LIST_NONE, 1);
}

void set_lan_rows() {
#if PANEL_HAS_ETHERNET
    for (int i = 0; i < get_station_count(); ++i) {
        if (get_zb_lan_slot(i) < 0) continue;
        // The row keeps the table index i, not its own position: skipped stations make the two
        // differ, and the name and the slot are looked up by ref_idx later.
        add_row(uint16_t(i), machine_config.plc_station_config.plc_sta_info[i].info_idx);
    }
#endif
}

// The name of a row, and its length; none for the default row.
const char* get_row_name(const PLC_LIST_ROW& r, int* len) {
    *len = 0;
#if PANEL_HAS_ETHERNET
    const char* name = nullptr;
    if (plc_list.port == PLC_LIST_PORT_COM) {
        if (r.ref_idx < NETCONF_PLC_INFO_MAX) {
            const NETCONF_PLC_INFO& e = machine_config.network_config2.plc_info[r.ref_idx];
            name = e.name;
            *len = e.name_size;
        }
    } else if (r.ref_idx < PLC_STATION_MAX) {
        const PLC_STA_INFO& s = machine_config.plc_station_config.plc_sta_info[r.ref_idx];
        name = s.name;
        *len = static_cast<uint8_t>(s.size);
    }
    if (name == nullptr) *len = 0;
    return name != nullptr ? name : "";
#else
    (void)r;
    return "";
#endif
}

// The text is made in two steps: the first snprintf writes the name length into a format, the
// second applies it. A COM name of 5 characters gives "%3d %.5s". The precision also keeps the
// read within the stored length, whether or not the name ends in a null. The longest usual text is
// 4 characters of station and space plus 20 of name, which with the null fills the 25 bytes
// exactly.
void set_row_text(PLC_LIST_ROW& r) {
    int len = 0;
    const char* name = get_row_name(r, &len);
    const int shown = len <= NAME_FULL_MAX ? len : NAME_CUT;
    char format[16];
    std::snprintf(format, sizeof format, plc_list.port == PLC_LIST_PORT_COM ? "%%3d %%.%ds" : "E%%2d %%.%ds", shown);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(r.text, sizeof r.text, format, int(r.plc_idx), name);
#pragma GCC diagnostic pop
}

// Never below 1, since wakeup_select_plc divides by it.
int get_page_rows() { return alarmlist_common.rows > 0 ? alarmlist_common.rows : 1; }

// Leaving with no row chosen where a choice is needed.
bool is_choice_needed() { return plc_list.port == PLC_LIST_PORT_LAN || is_link_1n(); }

}  // namespace

STATUS init_plc_list() {
    plc_list.list_num = PLC_LIST_NONE;
    plc_list.port = PLC_LIST_PORT_COM;
    plc_list_port_enable = 1;
    plc_list_selected_port = PLC_LIST_PORT_COM;
    holding_plc_list_index = {0, 0};
    holding_plc_list_cursor = {1, 1};
    return OK;
}

int ReadSelectPLC() {
    // Cleared first, so each early return below leaves no target selected.
    select_plc = {SELECT_PLC_NONE, 0};
    if constexpr (PANEL_MODEL == MODEL_QV350) return -1;
    std::FILE* f = std::fopen(board_path(SELECT_PLC_FILE).c_str(), "r");
    if (f == nullptr) return -1;
    int slot = -1, station = -1;
    const int n = std::fscanf(f, "%d%d", &slot, &station);
    std::fclose(f);
    // The file is outside input: a slot or station the lists cannot name
    // would index the driver and station tables out of range.
    if (n != 2) return -1;
    // A stored 255 means that no target was chosen and counts as a good read whatever the station.
    // It must be tested before the range check, which would refuse it.
    if (slot == SELECT_PLC_NONE) return 0;
    if (slot < 0 || slot > LAN_SLOT_LAST || !is_station_in_range(slot, station)) return -1;
    select_plc = {uint8_t(slot), uint16_t(station)};
    return 0;
}

int WriteSelectPLC() {
    if constexpr (PANEL_MODEL == MODEL_QV350) return 0;
    std::FILE* f = std::fopen(board_path(SELECT_PLC_FILE).c_str(), "w");
    if (f == nullptr) return 0;
    std::fprintf(f, "%d\n", int(select_plc.model_idx));
    std::fprintf(f, "%d\n", int(select_plc.plc_idx));
    std::fclose(f);
    return 0;
}

int ClearSelectPLC() {
    // The memory is cleared on every model; only the file removal is skipped on QV350.
    select_plc.model_idx = SELECT_PLC_NONE;
    if constexpr (PANEL_MODEL == MODEL_QV350) return 0;
    ::unlink(board_path(SELECT_PLC_FILE).c_str());
    return 0;
}

int init_plc_select_data(int) {
    if constexpr (PANEL_MODEL == MODEL_QV350) return 0;
    plc_list_port_enable = 0;
    if (is_zb_family(get_slot_model(0))) {
        plc_list_port_enable |= PORT_BIT_COM;
        // A target read from the file takes precedence; the defaults apply only while none is set.
        // COM is tried before LAN.
        if (select_plc.model_idx == SELECT_PLC_NONE) {
            select_plc = {0, is_link_1n() ? uint16_t(1) : get_broadcast_station(0)};
        }
    }
    for (int i = 0; i < get_station_count(); ++i) {
        const int slot = get_zb_lan_slot(i);
        if (slot < 0) continue;
        plc_list_port_enable |= PORT_BIT_LAN;
        if (select_plc.model_idx == SELECT_PLC_NONE) {
#if PANEL_HAS_ETHERNET
            select_plc = {uint8_t(slot), machine_config.plc_station_config.plc_sta_info[i].info_idx};
#endif
        }
        // One matching station is enough to prove that the LAN list exists, and the first one is
        // also the default.
        break;
    }
    // With no ZB-family slot at all, the target still becomes slot 0 with its broadcast station,
    // while plc_list_port_enable stays 0.
    if (select_plc.model_idx == SELECT_PLC_NONE) select_plc = {0, get_broadcast_station(0)};
    plc_list_selected_port = select_plc.model_idx == 0 ? PLC_LIST_PORT_COM : PLC_LIST_PORT_LAN;
    return 0;
}

void set_plc_list_selected_port(uint8_t port) {
    const uint8_t bit = port == PLC_LIST_PORT_COM ? PORT_BIT_COM : PORT_BIT_LAN;
    if ((plc_list_port_enable & bit) != 0) {
        plc_list_selected_port = port;
        return;
    }
    // The other port is taken without testing its bit; wakeup_select_plc returns early when
    // neither list exists.
    plc_list_selected_port = port == PLC_LIST_PORT_COM ? PLC_LIST_PORT_LAN : PLC_LIST_PORT_COM;
    select_plc = {SELECT_PLC_NONE, 0};
}

void set_plc_list_data(uint8_t port) {
    plc_list.port = port;
    plc_list.list_num = PLC_LIST_NONE;
    if (port == PLC_LIST_PORT_COM) {
        // Without a 1:N link the COM port has no rows and list_num stays PLC_LIST_NONE.
        if (is_link_1n()) set_com_rows();
    } else {
        set_lan_rows();
    }
    // Needed before the loop, which would otherwise take 65535 as the row count and run past the
    // array.
    if (plc_list.list_num == PLC_LIST_NONE) return;
    for (int i = 0; i < plc_list.list_num; ++i) set_row_text(plc_list.list[size_t(i)]);
}

void change_plc_list_selected_port(uint8_t port, const uchar* entry) {
    // The position is saved under plc_list.port, the port whose rows are on show, so this must
    // come before set_plc_list_data overwrites it. From then on plc_list_selected_port is used
    // instead of the argument, because the request may have fallen back to the other port.
    holding_plc_list_index[plc_list.port & 1] = alarmlist_index;
    holding_plc_list_cursor[plc_list.port & 1] = alarmlist_cursor;
    set_plc_list_selected_port(port);
    set_entry_value(entry, plc_list_selected_port);
    set_plc_list_data(plc_list_selected_port);
    alarmlist_index = holding_plc_list_index[plc_list_selected_port];
    alarmlist_cursor = holding_plc_list_cursor[plc_list_selected_port];
    alarmlist_draw(1, 1);
}

const ALARM_DATA_TIME* get_plc_list(int index) {
    if (plc_list.list_num == PLC_LIST_NONE || index < 0 || index >= plc_list.list_num) return nullptr;
    // The row and its text live in static storage that the next call overwrites, so a caller must
    // finish with one row before asking for another.
    std::memcpy(row_text, plc_list.list[size_t(index)].text, sizeof row_text);
    row_text[sizeof row_text - 1] = 0;
    row = ALARM_DATA_TIME{};
    row.mesg_size = &zero_size;
    row.event_size = &zero_size;
    row.date = row_text;
    row.text_color = &row_text_color;
    row.back_color = &row_back_color;
    return &row;
}

int get_plc_list_tailidx() {
    if (plc_list.list_num == PLC_LIST_NONE) return -1;
    return int(plc_list.list_num) - 1;
}

// Writes the station characters from text[1] on, leaves text[0] alone and returns TRUE for the
// three-digit form. Up to three characters and a null are written, so text needs at least 5 bytes.
// Station 5 on a 1:N link becomes "05" or "005"; a LAN target, no target or a link that is not 1:N
// gives "EE" or "EEE".
BOOL add_cmd_select_plc_unit_no(char* text) {
    // The test for no target comes first so that 255 is never used as a driver slot.
    const bool three = select_plc.model_idx != SELECT_PLC_NONE && is_three_digit_slot(select_plc.model_idx);
    if (select_plc.model_idx == 0 && is_link_1n()) {
        // The station fits its width: three digits hold 0-999.
        const unsigned station = select_plc.plc_idx % (three ? 1000u : 100u);
        std::snprintf(text + 1, 4, three ? "%03u" : "%02u", station);
    } else {
        std::snprintf(text + 1, 4, "%s", three ? "EEE" : "EE");
    }
    return three ? TRUE : FALSE;
}

// ---- handlers ---------------------------------------------------------------------------

STATUS wakeup_select_plc(uchar* entry) {
    if (plc_list_port_enable == 0) return OK;
    set_plc_list_selected_port(plc_list_selected_port);
    const uint8_t port = plc_list_selected_port;
    set_entry_value(entry, port);
    set_plc_list_data(port);
    holding_plc_list_index = {0, 0};
    holding_plc_list_cursor = {1, 1};
    // Without a 1:N link the COM port has no row for a cursor to stand on.
    if (!is_link_1n()) holding_plc_list_cursor[PLC_LIST_PORT_COM] = ALARMLIST_NO_CURSOR;
    if (plc_list.list_num != PLC_LIST_NONE) {
        const int rows = get_page_rows();
        for (int i = 0; i < plc_list.list_num; ++i) {
            if (plc_list.list[size_t(i)].plc_idx != select_plc.plc_idx) continue;
            // Opens on the page that holds the selected station. With 4 rows a page and a match at
            // i = 9, the first row is 9 / 4 * 4 = 8 and the 1-based cursor is 9 - 8 + 1 = 2.
            holding_plc_list_index[port] = i / rows * rows;
            holding_plc_list_cursor[port] = uint8_t(i - holding_plc_list_index[port] + 1);
            break;
        }
    }
    alarmlist_index = holding_plc_list_index[port];
    alarmlist_cursor = holding_plc_list_cursor[port];
    return OK;
}

STATUS push_select_plc_com(uchar* entry) {
    if (plc_list_selected_port == PLC_LIST_PORT_COM) return OK;
    change_plc_list_selected_port(PLC_LIST_PORT_COM, entry);
    return OK;
}

STATUS push_select_plc_lan(uchar* entry) {
    if (plc_list_selected_port == PLC_LIST_PORT_LAN) return OK;
    change_plc_list_selected_port(PLC_LIST_PORT_LAN, entry);
    return OK;
}

STATUS push_select_plc_esc(uchar*) {
    // Turns page and cursor back into a row index: first row 8 with cursor 2 gives 9. Without a
    // list the last index is -1, so no position counts as chosen.
    const int pos = alarmlist_index + alarmlist_cursor - 1;
    const bool chosen = alarmlist_cursor != ALARMLIST_NO_CURSOR && pos >= 0 && pos <= get_plc_list_tailidx();
    if (!chosen) {
        if (is_choice_needed()) {
            put_message("PLC is not selected!");
            // The handler blocks here for a second and then returns with the screen and the target
            // unchanged.
            sleep_ms(NOT_SELECTED_WAIT_MS);
            return OK;
        }
        // Reached only for COM without a 1:N link, where add_cmd_select_plc_unit_no writes the E
        // form and does not use this station number.
        select_plc = {0, uint16_t(is_three_digit_slot(0) ? 0 : SELECT_PLC_BROADCAST)};
    } else {
        const PLC_LIST_ROW& r = plc_list.list[size_t(pos)];
        uint8_t slot = 0;
        // A COM row belongs to slot 0; a LAN row's slot is looked up again from its station entry,
        // since the row does not store it.
        if (plc_list.port == PLC_LIST_PORT_LAN) slot = uint8_t(get_zb_lan_slot(r.ref_idx));
        select_plc = {slot, r.plc_idx};
    }
    set_change_prev_screen();
    // select_plc must be set by now: this stores it for the next start, and init_system_menu then
    // sets the system-menu modules up again with the new target in place.
    WriteSelectPLC();
    init_system_menu();
    return OK;
}

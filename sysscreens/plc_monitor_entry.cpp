// Paging of the entry monitor and scrolling of the easy monitor. A page with bit rows is shown through a
// redraw of the whole screen, so that its bit switches take the rows' new
// devices when the screen is built; word rows are only read again. Main
// loop only.
#include "kernel/change_screen.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_value.h"
#include "plccom/device_ref.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysscreen_func.h"

BOOL is_after_redraw = FALSE;

namespace {

bool page_has_bit_kind(int index) {
    for (int row = 0; row < MONI_ROWS && index + row < ENTRY_DEVICE_MAX; ++row) {
        const MONITOR_DEVICE& e = entry_monitor.entry_device[index + row];
        if (e.style_format == ADD_STYLE) continue;
        const int kind = change_plc_mon_datatype_for_machine(e.m_dev.dev_type);
        if (kind >= T_DEVICE && kind <= L_DEVICE) return true;
    }
    return false;
}

void page_entry_list(int next) {
    if (is_after_redraw) {
        is_after_redraw = FALSE;
        return;
    }
    const int old = entry_list_index;
    if (next == old) return;
    entry_list_index = uint8_t(next);
    show_entry_moni_rows();
    const bool pending = is_moni_plc_error_pending();
    if (pending || (!page_has_bit_kind(old) && !page_has_bit_kind(next))) {
        // The rows' address words changed: their indexed values are read
        // again in a new read cycle.
        mark_moni_rows_changed(234, 4);
        switch_error_denbun = nullptr;
        moni_draw_stat = STAT_MONI_DENBUN_RESET;
        return;
    }
    is_after_redraw = TRUE;
    chgscr_for_redraw();
}

}  // namespace

STATUS push_entry_moni_listup(uchar*) {
    page_entry_list(get_entry_list_index_up(entry_list_index));
    return OK;
}

STATUS push_entry_moni_listdown(uchar*) {
    page_entry_list(get_entry_list_index_down(entry_list_index, entry_monitor.entry_num));
    return OK;
}

// ---- the easy monitor's scrolling ----

namespace {

void scroll_easy_moni(int dir) {
    if (is_after_redraw) {
        is_after_redraw = FALSE;
        return;
    }
    const int kind = sysmenu_word(208);
    const int style = sysmenu_word(230);
    DWORD addr = get_moni_dword(206);
    addr = move_moni_devaddr(addr, kind, long(dir) * get_easy_moni_step(kind, style));
    update_all_devaddr_easy_moni(addr, kind, style);
    if (kind < T_DEVICE) {
        mark_moni_rows_changed(206, 3);
        moni_draw_stat = STAT_MONI_DENBUN_RESET;
        return;
    }
    is_after_redraw = TRUE;
    chgscr_for_redraw();
}

}  // namespace

STATUS push_easy_moni_listup(uchar*) {
    scroll_easy_moni(-1);
    return OK;
}

STATUS push_easy_moni_listdown(uchar*) {
    scroll_easy_moni(1);
    return OK;
}

// Flowing message: a pre-rendered text scrolled 8 pixels per tick from
// right to left through its own strip (memory-map area 4), which the
// compositor lays over the screen band, so the screen beneath is never
// redrawn while the text moves. The message bitmap is a row of 16-pixel
// column blocks (16-row blocks in portrait); each tick draws only the
// visible blocks straight from the data image. Main loop only.
#include "parts/flowdisplay.h"

#include <algorithm>
#include <array>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/scan_flowdisplay.h"
#include "store/machine_config.h"

namespace {

constexpr int BLOCK = 16;
// Rows (columns in portrait) of the strip above (left of) the band.
constexpr int BAND_START = 8;
// Rows of the screen band a message may cover.
constexpr int BAND_ROWS = 69;
constexpr int PORTRAIT_STRIP_COLUMNS = 80;

typedef struct _FLOWDISPLAY_MES {
    RECT rect;  // {(0, height - 1), (width - 1, 0)}
    const uchar* bmp;
    int head_bank;
    BOOL is_across;
    uchar comp;
    uchar char_type;
    RGB bgcolor;
} FLOWDISPLAY_MES;

std::array<FLOWDISPLAY_MES, FLOW_MESSAGE_MAX> flow_mes;
uint16_t flow_cnt = 0;
RGB flow_basecolor = {0, 0, 0};
int16_t flow_before_num = -1;
// Where the message bitmap lies in canvas coordinates along the scroll axis
// (x in landscape, y in portrait): its leading and trailing edge.
int flow_lead = 0, flow_trail = 0;
uint16_t flow_move_x = 8;
int flow_pos = 0;
const uchar* flow_before = nullptr;  // first block of the last drawing
const uchar* flow_next = nullptr;    // the block after it
int flow_block_size = 0;
int16_t flow_rest_width = 0;
int16_t screen_changing_initialized = 0;
bool restarted_last_tick = false;
// Target of the last drawing along the scroll axis, for a redraw in place.
int last_start = 0, last_end = -1;
bool last_drawn = false;

bool portrait() { return is_vertical() != 0; }
int axis_length() { return portrait() ? model::canvas_height : model::canvas_width; }
// The message's length along the scroll axis and its thickness across it.
int mes_length(const FLOWDISPLAY_MES& m) {
    return portrait() ? m.rect.leftbottom.y - m.rect.righttop.y + 1 : m.rect.righttop.x - m.rect.leftbottom.x + 1;
}
int mes_thickness(const FLOWDISPLAY_MES& m) {
    return portrait() ? m.rect.righttop.x - m.rect.leftbottom.x + 1 : m.rect.leftbottom.y - m.rect.righttop.y + 1;
}

// Bytes of one stored block.
int block_bytes(int thickness) {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        return BLOCK * thickness * 2;
    } else {
        // Landscape rows of 16 pixels: four groups of 4 pixels in 3 bytes.
        // Portrait rows run across the message: groups of 4 pixels.
        return portrait() ? BLOCK * 3 * ((thickness + 3) / 4) : 12 * thickness;
    }
}

// The band in strip coordinates: the display width, the message's rows.
RECT band_rect(int thickness) {
    if (portrait())
        return make_rect(BAND_START, model::canvas_height - 1 - model::canvas_margin,
                         BAND_START + thickness - 1, model::canvas_margin);
    return make_rect(model::canvas_margin, BAND_START + thickness - 1, model::canvas_width - 1 - model::canvas_margin,
                     BAND_START);
}

// The band's place on the screen, canvas coordinates.
RECT screen_band() {
    if (portrait())
        return make_rect(display_rect.leftbottom.x, display_rect.leftbottom.y,
                         display_rect.leftbottom.x + PORTRAIT_STRIP_COLUMNS, display_rect.righttop.y);
    return make_rect(display_rect.leftbottom.x, display_rect.leftbottom.y, display_rect.righttop.x,
                     display_rect.leftbottom.y - (BAND_ROWS - 1));
}

// The strip cell of a block whose leading edge is at `at`.
RECT block_cell(int at, int thickness) {
    if (portrait()) return make_rect(BAND_START, at + BLOCK - 1, BAND_START + thickness - 1, at);
    return make_rect(at, BAND_START + thickness - 1, at + BLOCK - 1, BAND_START);
}

const RGB& background_of(const FLOWDISPLAY_MES& m) { return (m.char_type & 0x10) != 0 ? m.bgcolor : flow_basecolor; }

// Draws one block into the strip; the next block's address, null when the
// block could not be read.
const uchar* draw_block(const FLOWDISPLAY_MES& m, const uchar* block, int at) {
    RECT cell = block_cell(at, mes_thickness(m));
    MARGINMASK mask{};
    uchar* strip = get_canvas_address(MMAP_FLOW_CANVAS);
    uchar* src = const_cast<uchar*>(block);
    if (m.comp != 0)
        return draw_packed_bmp_core(&flow_draw_rect, src, uchar(m.head_bank), DWORD(flow_block_size), m.is_across,
                                    &cell, &mask, strip);
    draw_bitmap_core(&flow_draw_rect, src, uchar(m.head_bank), DWORD(flow_block_size), m.is_across, &cell, &mask,
                     strip);
    return block + flow_block_size;
}

void init_draw_flowdisplay(int n) {
    const FLOWDISPLAY_MES& m = flow_mes[size_t(n)];
    flow_lead = axis_length() + 8;
    flow_trail = flow_lead + mes_length(m) - 1;
    flow_before = m.bmp;
    flow_next = m.bmp;
    flow_pos = 0;
    flow_block_size = block_bytes(mes_thickness(m));
    flow_rest_width = int16_t(mes_length(m) % BLOCK);
    flow_before_num = int16_t(n);
    last_drawn = false;
    if (machine_info.screen_changing) screen_changing_initialized = 1;
}

// Draws the blocks of the target [start, end] beginning with `first`.
void draw_target(const FLOWDISPLAY_MES& m, const uchar* first, int start, int end) {
    const int blocks = (end - start + 1) / BLOCK;
    const uchar* p = first;
    int at = start;
    for (int i = 0; i < blocks && p != nullptr; ++i, at += BLOCK) {
        const uchar* next = draw_block(m, p, at);
        if (i == 0) flow_next = next;
        p = next;
    }
    flow_before = first;
    // The message's end inside the canvas: its last, partial block, with
    // the rest of the cell in the background colour.
    if (p != nullptr && flow_trail <= axis_length() - 1 && flow_rest_width != 0 && at <= flow_trail) {
        const uchar* next = draw_block(m, p, at);
        if (blocks == 0) flow_next = next;
        RECT rest = block_cell(at, mes_thickness(m));
        if (portrait()) {
            rest.righttop.y = short(at + flow_rest_width);
        } else {
            rest.leftbottom.x = short(at + flow_rest_width);
        }
        make_rect_bitmap_core(&flow_draw_rect, &rest, &background_of(m), get_canvas_address(MMAP_FLOW_CANVAS));
    }
    last_start = start;
    last_end = end;
    last_drawn = true;
}

}  // namespace

void set_flow_draw_rect(void) {
    flow_draw_rect = portrait() ? make_rect(0, model::canvas_height - 1, PORTRAIT_STRIP_COLUMNS - 1, 0)
                                : make_rect(0, model::canvas_height - 1, model::canvas_width - 1, 0);
}

STATUS init_flowdisplay_use() {
    flow_cnt = 0;
    flow_before_num = -1;
    flow_move_x = 8;
    screen_changing_initialized = 0;
    restarted_last_tick = false;
    last_drawn = false;
    return OK;
}

STATUS init_flowdisplay(int cnt) {
    flow_cnt = uint16_t(cnt < 0 ? 0 : cnt > FLOW_MESSAGE_MAX ? FLOW_MESSAGE_MAX : cnt);
    return OK;
}

STATUS init_flowdisplay_mes(int num, SIZE size, const uchar* bmp, BOOL comp, BOOL is_across_bank, uchar head_bank) {
    if (num < 0 || num >= FLOW_MESSAGE_MAX) return NG;
    FLOWDISPLAY_MES& m = flow_mes[size_t(num)];
    m.rect = make_rect(0, size.height - 1, size.width - 1, 0);
    m.bmp = bmp;
    m.comp = comp ? 1 : 0;
    m.is_across = is_across_bank;
    m.head_bank = head_bank;
    return OK;
}

STATUS init_flowdisplay_mes_detail(int num, uchar char_type, RGB bgcolor) {
    if (num < 0 || num >= FLOW_MESSAGE_MAX) return NG;
    flow_mes[size_t(num)].char_type = char_type;
    flow_mes[size_t(num)].bgcolor = bgcolor;
    return OK;
}

STATUS init_flowdisplay_basecolor(const RGB* rgb) {
    flow_basecolor = *rgb;
    return OK;
}

BOOL is_there_flowdisplay() { return flow_cnt > 0 && flow_before_num != -1 ? TRUE : FALSE; }

STATUS draw_flowdisplay_main(int num, int scroll) {
    int n = num;
    if (scroll == 0) {
        n = flow_before_num;
        if (screen_changing_initialized) {
            screen_changing_initialized = 0;
            return OK;
        }
    }
    if (n == -1) {
        flow_before_num = -1;
        return OK;
    }
    // Only the loaded messages exist: number flow_cnt is one past the table.
    if (n < 0 || n >= flow_cnt || n >= FLOW_MESSAGE_MAX) return NG;

    const FLOWDISPLAY_MES& shown = flow_mes[size_t(flow_before_num != -1 ? flow_before_num : n)];
    const RECT band = band_rect(mes_thickness(shown));
    make_rect_bitmap_core(&flow_draw_rect, &band, &background_of(shown), get_canvas_address(MMAP_FLOW_CANVAS));
    add_canvas_flow(&band);

    if (scroll == 0) {
        if (restarted_last_tick) return NG;
        if (last_drawn) draw_target(flow_mes[size_t(n)], flow_before, last_start, last_end);
        return OK;
    }

    if (restarted_last_tick) {
        const RECT screen = screen_band();
        add_canvas_(&screen, 0);
    }
    flow_lead -= flow_move_x;
    flow_trail -= flow_move_x;
    if (flow_trail < 0 || n != flow_before_num) {
        init_draw_flowdisplay(n);
        restarted_last_tick = true;
        return NG;
    }
    restarted_last_tick = false;

    const FLOWDISPLAY_MES& m = flow_mes[size_t(n)];
    int start;
    const uchar* first;
    if (flow_lead >= 0) {
        start = flow_lead;
        first = flow_before;
    } else {
        flow_pos += flow_move_x;
        if (flow_pos % BLOCK != 0) {
            start = 8;
            first = flow_next;
        } else {
            start = 0;
            first = flow_before;
        }
    }
    const int end = std::min(flow_trail, axis_length() - 1);
    if (flow_pos < mes_length(m) - 1 && start < axis_length() && end > 8) draw_target(m, first, start, end);
    return OK;
}

STATUS dispose_flowdisplay_back() {
    // A message forgotten by a tick with number -1 may still have its band
    // on the screen: that band goes too.
    const bool running = flow_before_num != -1;
    if (running || is_there_flow) {
        const RECT screen = screen_band();
        add_canvas_(&screen, 0);
        remove_canvas_flow();
    }
    flow_before_num = -1;
    return running ? OK : NG;
}

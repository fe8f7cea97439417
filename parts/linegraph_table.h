// The line graphs' part table and module state, shared by the part module
// (linegraph_part.cpp: set-up, feeds, the once-a-second check) and the
// drawing module (linegraph_draw.cpp). Nothing outside these two includes it.
//
// Two threads meet here: the main loop (set-up, feeds, stop and restart
// requests) and the line-graph thread (the check and all drawing). There is
// no lock: the flags that one side writes and the other polls are atomics;
// the rest of a part is written only while its screen is set up, when the
// thread draws nothing for that screen.
#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "parts/linegraph.h"
#include "plccom/plc_device.h"

// Graph data types of a line.
inline constexpr uint8_t GRAPH_BCD4 = 0;
inline constexpr uint8_t GRAPH_BCD8 = 16;
inline constexpr uint8_t GRAPH_U16 = 1;
inline constexpr uint8_t GRAPH_S16 = 17;
inline constexpr uint8_t GRAPH_U32 = 129;
inline constexpr uint8_t GRAPH_S32 = 145;
inline constexpr int LINE_HIST_GROUPS = 5;
// No part recorded as stopped.
inline constexpr uint8_t STOP_PART_NONE = 255;

typedef struct _LINE_SETTING {
    uint8_t line_num;
    uint8_t data_type;
    uint8_t line_type;
    RGB color;
    RGB rev_color;
    uint8_t mark_type;
    uint8_t max_type;
    uint32_t max;
    PLC_DEVICE max_dev;
    uint32_t min;
    PLC_DEVICE dev;
    std::atomic<uint8_t> blink_code;
    uint8_t is_bargraph;
    int16_t area_index;
    int16_t group_num;
    uint8_t data_show_type;
    RGB bar_color, pat_color, frame_color;
    uint8_t is_frame;
    uint8_t bar_type;
} LINE_SETTING;

typedef struct _LINEGRAPH_COMMON {
    std::atomic<BOOL> enabled;
    std::atomic<BOOL> do_draw;
    std::atomic<BOOL> cancel_reload;
    std::atomic<BOOL> blink_do_draw;
    std::atomic<BOOL> pos_changed;
    BOOL is_first_call;
    uchar prev_blink;
    int16_t* dispdata;
    uchar set_dispdata;
    int16_t disp_plot_num;
    const uchar* back;
    BOOL is_across_back;
    uchar head_bank_back;
    uint32_t back_byte;
    uchar compress;
    COLORTBL ctbl;
    POINT base_pos;
    POINT base_bar_pos;
    DIRECTION bottom;
    SIZE size;
    RECT rect;
    MARGINMASK mask;
    int16_t plot_num;
    uchar gra_data;
    int16_t scroll_num;
    uchar type;
    uchar direction;
    int16_t margin;
    uchar group_num;
    uchar line_cnt;
    uchar bar_cnt;
    std::atomic<uint16_t> reloaded;
    PLC_DEVICE dev;
    LINE_SETTING line[LINEGRAPH_LINE_MAX];
    std::atomic<BOOL> is_draw_stop;
    int16_t marge;
    int16_t bar_width;
    int16_t bar_margin;
    bool is_ref_sd;
    bool is_draw_bit_use;
    uchar term_type;
} LINEGRAPH_COMMON;

typedef struct _LINE_LOCK_INFO {
    char group;
    BOOL locking;
    int16_t curr_idx;
} LINE_LOCK_INFO;

extern LINEGRAPH_COMMON linegraph[LINEGRAPH_MAX];
extern int graph_plot_pos[LINEGRAPH_MAX];
extern int no_reloading_cnt[LINEGRAPH_MAX];
extern int cur_gr_add_cnt;
extern std::atomic<uchar> is_graph_update_onoff[LINEGRAPH_MAX];
extern BOOL is_blink_do_draw;
extern std::atomic<BOOL> linegraph_pos_changed;
extern std::atomic<BOOL> is_stop_linegraph;
extern std::atomic<BOOL> is_restart_line_request;
extern std::atomic<BOOL> is_csv_file_reading;
extern std::atomic<uchar> stop_line_part_num;
extern std::atomic<int> csv_file_reading_num;

// Off-graph marker of a point without value: the larger canvas dimension + 1.
inline constexpr int16_t LINE_OFF_GRAPH =
    int16_t((model::canvas_width > model::canvas_height ? model::canvas_width : model::canvas_height) + 1);

// ---- part module (linegraph_part.cpp) ----
BOOL is_graph_binary(uint8_t data_type);
int lock_linedata(int group);
int unlock_linedata();
int16_t get_linedata_index(int group);
int get_linedata_tailidx(int group);
uint32_t get_linedata_hist(int group, int line, int index, int pos);
BOOL is_linedata_changed_hist(int group);
uint32_t get_linedata_lump(const PLC_DEVICE* dev, uint8_t data_type, int index);
int check_stop_linegraph();
int clear_stop_linegraph_request();
int restart_draw_linegraph();

// ---- drawing module (linegraph_draw.cpp) ----
int draw_linegraph(int part, BOOL scroll, BOOL blink);
int get_linegraph_basepoint(int part, int direction, POINT* point);
int get_linebargraph_basepoint(int part, int direction, POINT* point, DIRECTION* bottom);
int16_t get_point_val(int size, uint32_t max, uint32_t min, uint32_t value, uint8_t data_type);
int check_line_data(uint32_t* max, uint32_t* min, uint32_t* value, uint8_t data_type);
int get_linegraph_point(int part, int line, int bar_no, uint32_t value, int index, POINT* point);
int get_linebargraph_rect(int part, int line, const POINT* point, RECT* rect);
int set_pos_dispdata(int part, int16_t* entry, const POINT* point);
// Plot point `index` of a line: the position of a value, and its store.
int get_chg_value_to_pos(int part, int line, int index, const uint32_t* value, POINT* point);
int set_graph_plot_pos(int part, int line, int index, const POINT* point);
int get_pos_dispdata(int part, int line, int bar_no, const int16_t* entry, int index, POINT* point);
const RGB* get_line_color(int part, int line);
int get_barline_color(int part, int line, RGB* pat, RGB* bar, RGB* frame);
// The abort test before each plot point: -1 when the thread must leave
// the overlay canvas.
int check_abort_linegraph(int part);

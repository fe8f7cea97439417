// Line graph parts, drawn by the line-graph thread. The main thread asks
// that thread to pause before it draws into the overlay canvas and to go on
// afterwards; the flags are polled by the thread.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// Start-up of the widget; the once-a-second update of the line-graph thread.
STATUS init_linegraph_first();
int check_linegraph();

// Pause and resume requests to the line-graph thread.
STATUS stop_draw_linegraph();
STATUS restart_draw_line_request();
// Drawing switches of the line-graph parts 0-3 of the current screen.
void set_linegraph_do_draw(int part, int flag);
void restart_draw_line_request_num(int part);

// A line-history group got a sample or was cleared: its graphs redraw
// (flag 1); the plot position of its graphs starts again after a clear. 0.
int set_linedata_changed_hist(int group, int flag);
int refresh_cur_plotpos(int group);

// At most 4 line graphs on a screen, 8 lines in a graph.
inline constexpr int LINEGRAPH_MAX = 4;
inline constexpr int LINEGRAPH_LINE_MAX = 8;

// Registration of a screen's line graphs by the screen compiler (main
// loop, while a screen is compiled). Each line first, then the graph.
// Limits are unsigned 32-bit numbers (a 2-byte constant zero-extended); a
// device limit is given as its device with limit 0 until its value entry
// reads it. Colour and device pointers are never null and hold only for
// the call: the widget copies what it keeps, since its thread draws while
// the main loop goes on. 0, or -1 for a part or line outside the table.
int init_linegraph_line(int part, int line, uint8_t dataformat, uint8_t kind_line, const RGB* color_line,
                        uint8_t mark, uint8_t type_maxdata, uint32_t maxvalue, const PLC_DEVICE* max_device,
                        uint32_t minvalue, const PLC_DEVICE* line_device, uint8_t area_index, uint16_t column,
                        uint8_t data_show_type, BOOL is_bar, const RGB* bar_color, const RGB* ptrn_color,
                        const RGB* frame_color, uint8_t frame_enabled, uint8_t ptrn_code);
// bmp: the background image (language 0), ctbl its colour table (a null
// `color` inside: none); pos and size already turned for portrait.
int init_linegraph(int part, const uchar* bmp, BOOL is_across, uchar bank, BOOL packed, const COLORTBL* ctbl,
                   POINT pos, SIZE size, uint16_t numberofdisplay, uint8_t dataforgraph, uint8_t typegraph,
                   uint8_t numberofscroll, uint8_t displaydirection, uint16_t intervaldata,
                   uint8_t historyreference, uint8_t numberofgraph, uint8_t bar_cnt, const PLC_DEVICE* graph_device,
                   uint16_t marge, uint16_t bar_width, uint16_t bar_margin, BOOL is_logging, BOOL is_draw_bit_use,
                   uint8_t term_type);
// The graph's rectangle in canvas coordinates, as init_linegraph laid it
// out (the redraw entry of the graph covers it).
RECT get_linegraph_rect(int part);
// Frees a slot: a dropped graph's number goes to the next graph.
int reset_linegraph(int part);

// Run time (scan handlers, main loop): the reload request word of a
// PLC-array graph (bits 0-7 requests, 8-15 the answers written back), the
// scale limits of a line (BCD data types 0 and 16 converted by the
// widget) and the reverse/blink draw code of a line.
int set_linegraph_reloaded(uint16_t value, int part);
int set_linegraph_maxval(int part, int line, uint32_t value);
int set_linegraph_minval(int part, int line, uint32_t value);
int set_linegraph_blink(int part, int line, uint8_t code);

// The read cycle holds a reloading graph until its fresh values are read
// (stop) and releases it when the cycle has passed (restart).
void stop_draw_linegraph_num(int part);
// Screen change: the per-screen reset of every part and flag, and the
// history snapshot released with the new-sample flags cleared. 0.
STATUS init_linegraph_use();
STATUS clear_linedata();
STATUS init_linedata();
// 1 when the current screen has a line graph; their backgrounds are drawn
// into the base canvas at screen start (main loop).
BOOL is_exist_linegraph_part();
STATUS draw_linegraph_first();
// Logged-data source of a line graph: reads the plot points of the lines
// to reload into the part's plot table. 0, or -1.
int get_plot_info_from_sd(int part);
// One line (read_plot_sd) and one maximum group (read_max_plot_sd, its
// group 0 or 1 into *group); the start date from the line's words. 0, or -1.
int read_plot_sd(int part, int line);
int read_max_plot_sd(int part, int line, int* group);
int get_graph_head_datetime(int part, int line, DATETIME* date);
// Waits until the SD writer is not writing the area, then keeps it off. 0.
int lock_logging_area_write(int area);
// BCD of up to eight nibbles to binary; nibbles above 9 count as their value.
uint32_t decode_graph_bcd(uint32_t v);

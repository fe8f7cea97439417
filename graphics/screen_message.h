// Timed pop-up message screens drawn over the current screen. A pop-up is a
// system screen whose base bitmaps are drawn into the overlay canvas and
// copied to the LCD at once; its rectangle is registered as the message
// overlay so that flushes leave it alone, and a one-shot timer calls the
// requester back, which hides it, keeps it or shows it again.
#pragma once

#include "graphics/bitmap_core.h"
#include "kernel/touch.h"
#include "kernel/types.h"

#include <mutex>

// Called when the pop-up's timer expires; -1 keeps it registered.
typedef STATUS (*MSG_CALLBACK)(void);

// System screen shown or last shown.
extern unsigned short screen_message_num;
// A pop-up is up.
extern BOOL is_show_screen_message;
// A pop-up's bitmaps are being drawn (the language choice reads it).
extern BOOL is_message_drawing;
// Bounding box of the bitmaps drawn for the pop-up (canvas coordinates) and
// how many were drawn since it was last hidden or dropped.
extern RECT screen_message_rect;
extern int32_t screen_message_rect_cnt;
// Touch area of the first bitmap drawn; touches there are the pop-up's.
extern TOUCH_AREA screen_message_area;
// The pop-up's one-shot timer, -1 when none, and its expiry callback.
extern TIMER_ID message_timer_id;
extern MSG_CALLBACK msg_callback;
// The switch-disabled pop-up of the multi-panel link is wanted.
extern BOOL is_sw_disable_show;

// The pop-up is used by the main loop and by the line-graph thread (the
// SD-reading pop-up): every operation below holds this lock. The canvas
// flush takes it before its own, so the order is always pop-up first.
std::recursive_mutex& screen_message_lock();

STATUS init_screen_message();
// At start-up and every screen change: keeps a pop-up that belongs to a
// persistent state or to an in-place redraw (painted again at the first
// flush), drops any other.
STATUS init_screen_message_use();

// Shows system screen screen_num for show_time ms with the callback (may
// be null). A pop-up that is up blocks other requests (the same one only
// restarts its timer) unless a persistent state (log saving, SD reading)
// is active, which lets the new one replace it.
STATUS show_screen_message(unsigned long show_time, unsigned short screen_num,
                           MSG_CALLBACK callback);
// Replaces a pop-up that is up while SD reading is active, then shows.
STATUS show_screen_message_sd(unsigned long show_time, unsigned short screen_num,
                              MSG_CALLBACK callback);
// Draws the pop-up screen again and registers its overlay rectangle.
STATUS paint_screen_message();
// Draws screen_num as a pop-up without overlay entry, timer or state.
STATUS only_paint_screen_message(unsigned short screen_num);
// Draws the base bitmaps of a screen record into the overlay canvas.
STATUS draw_screen_message(uchar* screen_data);
// One base bitmap of a pop-up (rectangle in LCD coordinates).
STATUS draw_screen_message_bmp(RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte,
                               BOOL is_across, uchar head_bank, COLORTBL* ctbl);
// Hides the pop-up; a persistent state's message is shown again (-1 while
// the log-saving message stays).
STATUS hide_screen_message();
STATUS hide_screen_message_core();
// Marks the pop-up's rectangle dirty so that the next flush restores it.
STATUS delete_screen_message();
STATUS start_message_timer(unsigned long show_time);
STATUS kill_message_timer();
// Once per status step: an expired timer calls the callback.
extern "C" STATUS check_screen_msg_timer();

// Switch-disabled pop-up of the multi-panel link.
extern "C" STATUS draw_sw_disable();
STATUS check_draw_sw_disable();
extern "C" STATUS clear_sw_disable();

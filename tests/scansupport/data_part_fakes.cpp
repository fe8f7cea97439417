// Fonts, text rectangles and device index numbers for the data-part
// compiler: 8x16 bitmap cells, a TrueType font found (number 3 unless a
// test sets data_fake_true_type_num), index numbers in the reference's
// index byte.
#include "graphics/font.h"
#include "plccom/device_ref.h"
#include "store/true_type.h"

STATUS get_text_rectmask(int length, uchar, uchar, POINT* pos, int frame, RECT* rect, MARGINMASK* mask) {
    const int grow = frame != 0 ? 2 : 0;
    *rect = RECT{{short(pos->x - grow), short(pos->y + grow)},
                 {short(pos->x + 8 * length - 1 + grow), short(pos->y - 15 - grow)}};
    *mask = MARGINMASK{0xFF, 0xFF};
    return OK;
}
STATUS get_true_text_rectmask(int length, WORD height, WORD width, const POINT* pos, int, RECT* rect,
                              MARGINMASK* mask) {
    *rect = RECT{*pos, {short(pos->x + width * length - 1), short(pos->y - height + 1)}};
    *mask = MARGINMASK{0xFF, 0xFF};
    return OK;
}
WORD data_fake_true_type_num = 3;
WORD search_true_type_num(WORD, WORD, BYTE, const BYTE*, BYTE*) { return data_fake_true_type_num; }
#ifndef PLC_IFACE_OLD
uint8_t get_dev_index_no(const PLC_DEVICE* dev) { return dev->index_no & 0x3F; }
void set_dev_index_no(PLC_DEVICE* dev, uint8_t n) { dev->index_no = uint8_t((dev->index_no & 0xC0) | (n & 0x3F)); }
#else
uint8_t get_dev_index_no(const PLC_DEVICE* dev) { return dev->port_no_org & 0x3F; }
void set_dev_index_no(PLC_DEVICE* dev, uint8_t n) {
    dev->port_no_org = uint8_t((dev->port_no_org & 0xC0) | (n & 0x3F));
}
#endif
#include "store/machine_config.h"
INDEX_REFDEV mc_index_refdev;

// Table of the drawing areas.
#include "graphics/canvas_area.h"

#include "kernel/mmap.h"

#include <array>

namespace {
// Indexed directly by area id. Slot 0 belongs to no area and stays null, and every slot is null
// until init_canvas_areas runs.
std::array<uchar*, 6> canvas_area{};

// The size depends on the id alone, so an area whose address is null still reports its full size.
size_t area_size_of(int id) {
    switch (id) {
    case MMAP_LCD_MEMORY: return canvas_geometry::lcd_bytes;
    case MMAP_WORK_CANVAS:
    case MMAP_BASE_CANVAS:
    case MMAP_OVERLAY_CANVAS: return canvas_geometry::canvas_bytes;
    case MMAP_FLOW_CANVAS: return canvas_geometry::flow_bytes;
    default: return 0;
    }
}
}  // namespace

void init_canvas_areas(uchar* lcd, uchar* work, uchar* base, uchar* flow, uchar* overlay) {
    canvas_area = {nullptr, lcd, work, base, flow, overlay};
}

void init_canvas_areas_from_mmap() {
    init_canvas_areas((uchar*)get_mmap_address(MMAP_LCD_MEMORY),
                      (uchar*)get_mmap_address(MMAP_WORK_CANVAS),
                      (uchar*)get_mmap_address(MMAP_BASE_CANVAS),
                      (uchar*)get_mmap_address(MMAP_FLOW_CANVAS),
                      (uchar*)get_mmap_address(MMAP_OVERLAY_CANVAS));
}

// The range check keeps ids outside 1-5 from indexing past the table.
uchar* get_canvas_address(int id) {
    if (id < MMAP_LCD_MEMORY || id > MMAP_OVERLAY_CANVAS) return nullptr;
    return canvas_area[size_t(id)];
}

size_t get_canvas_area_size(int id) { return area_size_of(id); }

// Null is refused first because a missing area also holds null and would otherwise match. If two
// areas share a buffer, the lower id is returned.
int get_canvas_id(const uchar* bmp) {
    if (bmp == nullptr) return 0;
    for (int id = MMAP_LCD_MEMORY; id <= MMAP_OVERLAY_CANVAS; ++id)
        if (canvas_area[size_t(id)] == bmp) return id;
    return 0;
}

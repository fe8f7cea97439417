/*
 * Resolves one directory row into a self-contained PART_BITMAP, combining the address list with
 * the row's record in the base screen. The language index is settled first, because the packed
 * flag and the transparency bit both depend on it. Results also go to two globals that the next
 * successful call overwrites.
 */
#include "compiler/part_bitmap.h"

#include "compiler/custom_switch.h"

const uchar* Image_Start_Address = nullptr;

void get_part_bitmap(const BASESCREEN* base, const PARTBITADDRESS* bits, int k, BOOL lang_zero, PART_BITMAP* out) {
    *out = PART_BITMAP{};
    // A count in the record that runs past the directory names no bitmap.
    if (k < 0 || k >= PART_BITMAP_ROWS) return;
    const PART_INFOMATION& info = base->partbitdata.part[k];
    out->address = bits->Address_Partbitdata[k];
    out->lang = lang_zero ? 0 : get_lang_index_(info.use_language, FALSE);
    out->bank = get_bmp_bank_num(int16_t(k));
    out->is_across = is_across_bank_bmp(int16_t(k));
    out->packed = is_packed_bmp(info.use_language, info.compress, out->lang) ? TRUE : FALSE;
    // A table number of COLOR_TABLE_MAX or above means no colour table: has_ctbl stays FALSE and
    // part_bitmap_ctbl then answers null.
    if (info.color_table_number < COLOR_TABLE_MAX) {
        const COLOR_TABLE_ADDRESS& t = base->colortable[info.color_table_number];
        out->has_ctbl = TRUE;
        out->ctbl.compress = uchar(out->packed);
        out->ctbl.color_num = t.color_num;
        out->ctbl.color = reinterpret_cast<FBMEM*>(const_cast<uchar*>(t.address));
        // One bit per language, kept in place rather than reduced to 1: with 0x05, language 2
        // gives 4 and language 1 gives 0. Test it for non-zero.
        out->ctbl.use_transparent_color =
            out->lang < 8 ? uchar(info.use_transparent_color & 0xFF & (1u << out->lang)) : uchar(0);
        out->ctbl.transparent_color = RGB_to_FBMEM(info.transparent_color);
    }
    // Reached only for a row inside the directory; after an early return both globals still
    // describe the previous bitmap.
    Image_Start_Address = out->address;
    No_ML = out->lang;
}

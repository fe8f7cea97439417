// Bitmap decompressor. Compressed bitmaps come in two schemes, chosen per
// screen: LZ4 blocks (mode 1), unpacked in one piece into a heap buffer, and
// the panel's own sliding-window scheme (any other mode), unpacked in chunks
// into a fixed ring window so that a bitmap of any size is drawn without a
// buffer of its size.
//
// Own scheme: a sequence of tokens, each starting with a header byte h.
//   h < 0x80   literal run: the next h + 1 bytes are output as they stand.
//   h >= 0x80  back reference: a distance byte o and a literal byte c follow;
//              (h & 0x7F) + 1 bytes are copied one by one from 256 - o bytes
//              behind the output position, then c is output.
// 256 constant seed bytes precede the first output byte of every stream. The
// stream carries no length: the caller asks for exactly what the bitmap's
// rectangle needs.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <array>

// The window: a ring of UNPACK_RING_SIZE bytes followed by a spill area into
// which a token that runs over the ring's end is written before its spilled
// part is copied to the ring's start, so that every chunk is contiguous.
#if PANEL_RGB565
inline constexpr int UNPACK_RING_SIZE = 57472;
// Largest chunk one call of the own scheme aims for.
inline constexpr int UNPACK_CHUNK_LIMIT = 0xE000;
#else
inline constexpr int UNPACK_RING_SIZE = 63872;
inline constexpr int UNPACK_CHUNK_LIMIT = 0xF900;
#endif
inline constexpr int UNPACK_SPILL_SIZE = 128;
inline constexpr int UNPACK_WINDOW_SIZE = UNPACK_RING_SIZE + UNPACK_SPILL_SIZE;
// unpack_mode of the LZ4 block scheme.
inline constexpr int UNPACK_MODE_LZ4 = 1;
inline constexpr int UNPACK_MODE_OWN = 0;

// The seed of the ring.
extern const std::array<uchar, 256> RefWindowInit;
// The window (the decompressor's own memory, as large as the general work
// area of the memory map) and the write position in its ring.
extern uchar* unpk_worktbl;
extern int unpk_worktblptr;

// Takes the window, seeds ring bytes 0-255 and sets the write position to
// 256. Called before each compressed bitmap, in both modes.
STATUS init_unpacktbl();

// Unpacks the next chunk of a stream. *pbmpaddr is the caller's data
// position (advanced token by token in the own scheme, left alone in LZ4
// mode); data_end is the end of the stream's stored bytes (the drawers take
// it from get_bmp_stream_room, graphics/bitmap_core.h): no byte at or
// beyond it is read, and a stream that needs one is refused. The
// chunk's start is returned through *targetaddr and its length as the
// result; -1 when the stream is corrupt, truncated or memory is short.
// In the own scheme the chunk lies in the window and stays valid until the
// next call. In LZ4 mode the whole bitmap comes in one chunk in a heap
// buffer that the caller owns and frees (also after a failure, when
// *targetaddr is not null). An LZ4 block is decoded up to the bitmap's
// size: its end need not be known, and output it holds beyond the bitmap is
// never produced.
int32_t unpack_bmp(uchar** pbmpaddr, uchar** targetaddr, DWORD rest_unpack_size, int unpack_mode,
                   const uchar* data_end);

// Copies len bytes forward one at a time (an overlapping copy repeats).
void copy_memory(uchar* dst, const uchar* src, long len);

/*
 * Encodes RGB pixels as a PNG in memory and optionally writes it to a file. make_png puts a filter
 * byte before each row, compresses the rows with zlib and wraps the result in chunks;
 * write_png_file touches the file only after that has succeeded, so a bad size or failed
 * compression leaves an existing file as it was.
 */
#include "board/tools/tool_png.h"

#include <zlib.h>

#include <fstream>

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length field, so its start is noted after
    // the length is written.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool make_png(int width, int height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& png) {
    // The product is formed in size_t, not int. A 2 x 3 picture needs exactly 18 bytes.
    if (width <= 0 || height <= 0 || rgb.size() != 3 * static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    std::vector<uint8_t> raw;
    // One filter byte and three bytes per pixel in each row: 2 x 3 pixels make 3 * 7 = 21 bytes.
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        auto row = rgb.begin() + static_cast<long>(y) * 3 * width;
        raw.insert(raw.end(), row, row + 3 * width);
    }
    uLongf packed_len = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_len);
    // packed_len goes in as the buffer's capacity and comes back as the length used, hence the
    // resize below.
    if (compress2(packed.data(), &packed_len, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    packed.resize(packed_len);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    // PNG requires IHDR first and IEND last.
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return true;
}

bool write_png_file(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> png;
    if (!make_png(width, height, rgb, png)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // A failed open also shows here, since writing to a stream in a failed state does nothing.
    return static_cast<bool>(out);
}

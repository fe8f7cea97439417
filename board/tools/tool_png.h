// PNG pictures written by the host tools (fbdump, panelview): one writer so
// that pictures of the same pixels are the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An 8-bit RGB PNG of `rgb` (rows top down, 3 bytes per pixel, width x
// height pixels). False when the compression fails.
bool make_png(int width, int height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& png);

// make_png into the file `path`; false (errno of the failing call, if any)
// when it cannot be made or written.
bool write_png_file(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

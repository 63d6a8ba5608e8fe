#pragma once
// Small pictures written with the real codecs, for tests of decoding and hashing.

#include <cstdint>
#include <string>
#include <vector>

namespace ondrel::testing {

// `samples`: rows of width × channels values (8- or 16-bit values in uint16_t); channels 1 (grey),
// 2 (grey + alpha), 3 (RGB) or 4 (RGBA).
std::string png_bytes(unsigned width, unsigned height, int channels, int bit_depth,
                      const std::vector<std::uint16_t>& samples);
std::string grey_png(unsigned width, unsigned height, const std::vector<std::uint8_t>& grey);

struct GifFrame {
    unsigned left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indexes;  // rows of palette indexes
    int transparent = -1;
};
// A GIF on a logical screen of `width` × `height` with a greyscale palette (index i = grey i).
std::string gif_bytes(unsigned width, unsigned height, const std::vector<GifFrame>& frames);

std::string grey_jpeg(unsigned width, unsigned height, const std::vector<std::uint8_t>& grey, int quality = 95);
// `rgb`: rows of width × 3 bytes; progressive in libjpeg's usual scan script, or baseline.
std::string rgb_jpeg(unsigned width, unsigned height, const std::vector<std::uint8_t>& rgb, bool progressive,
                     int quality = 90);

}  // namespace ondrel::testing

#pragma once
// Decoding of JPEG, PNG and GIF pictures to 8-bit RGB for the perceptual hash, with a bound on the
// memory a decoded picture may take.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ondrel {

inline constexpr std::uint64_t kMaxDecodedPictureBytes = std::uint64_t{512} << 20;

enum class PictureFormat { Png, Jpeg, Gif };

struct RgbPicture {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::vector<std::uint8_t> rgb;  // rows of width × 3 bytes
};

// From the leading bytes only (at most 16), never from a file name.
std::optional<PictureFormat> guess_picture_format(std::span<const std::uint8_t> bytes);

// Samples of 16 bits become (v + 128) / 257; alpha is dropped; a GIF gives its first frame on the
// logical screen, black where the frame leaves the screen uncovered or transparent.
std::optional<RgbPicture> decode_picture(std::span<const std::uint8_t> bytes,
                                         std::uint64_t max_bytes = kMaxDecodedPictureBytes);

}  // namespace ondrel

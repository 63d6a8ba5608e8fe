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

// What a picture's first bytes tell before any decoding: its size, and the memory that decoding it and
// taking its luminance will take at most (pixels, luminance, and a progressive JPEG's coefficients).
struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t decode_bytes = 0;
};

// From the leading bytes of a file (a PNG's and a GIF's size sit at the start; a JPEG's frame header is
// searched for in `head` past the segments before it). None when `head` holds no such header.
std::optional<PictureHeader> read_picture_header(std::span<const std::uint8_t> head);

// Whether the decoder would refuse a picture of this size under `max_bytes` (its own rule, applied early).
bool picture_exceeds_bound(const PictureHeader& header, std::uint64_t max_bytes = kMaxDecodedPictureBytes);

// Samples of 16 bits become (v + 128) / 257; alpha is dropped; a GIF gives its first frame on the
// logical screen, black where the frame leaves the screen uncovered or transparent.
std::optional<RgbPicture> decode_picture(std::span<const std::uint8_t> bytes,
                                         std::uint64_t max_bytes = kMaxDecodedPictureBytes);

}  // namespace ondrel

#pragma once
// The perceptual hash: a 64-bit difference hash of a picture's luminance on a 9 × 8 Lanczos3 grid,
// written as 16 lower-case hex digits. Pictures whose hashes differ in at most a few bits look alike.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel {

inline constexpr std::array<std::string_view, 4> kPhashExtensions = {"jpg", "jpeg", "png", "gif"};
inline constexpr int kPhashMatchMaxDistance = 4;

// `lower_extension` already lower-cased.
bool is_phash_extension(std::string_view lower_extension);

// None when the bytes are no picture that decodes within the memory bound.
std::optional<std::string> compute_perceptual_hash(std::span<const std::uint8_t> bytes);
// The same under another bound on the decoded picture (decode_picture's `max_bytes`).
std::optional<std::string> compute_perceptual_hash(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes);
std::optional<std::string> compute_perceptual_hash(std::string_view bytes);

// The hash of a luminance image (rows of `width` bytes).
std::uint64_t luminance_dhash(const std::vector<std::uint8_t>& luma, std::uint64_t width, std::uint64_t height);
std::uint8_t rgb_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Hamming distance of two hash texts; none when either is not exactly 16 hex digits (either case).
std::optional<int> phash_distance(std::string_view a, std::string_view b);
bool phashes_match(std::string_view a, std::string_view b);

std::string phash_text(std::uint64_t value);

}  // namespace ondrel

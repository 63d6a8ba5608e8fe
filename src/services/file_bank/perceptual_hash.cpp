/*
 * Turns picture bytes into a 64-bit hash text and compares two such texts. compute_perceptual_hash
 * decodes the bytes to RGB and reduces each pixel to one luminance byte. luminance_dhash then
 * shrinks that plane to 9 columns by 8 rows in two passes, with weights from make_taps, and
 * compares each cell with its right neighbour to give one bit. phash_distance parses two texts
 * back into integers and counts the bits that differ.
 */
#include "services/file_bank/perceptual_hash.hpp"

// The grid arithmetic is pinned to single precision, ascending sums and no fused multiply-add, so
// that every build gives the same bits for the same picture (baseline x86-64 has no FMA to contract to).

#include <algorithm>
#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "services/file_bank/image_decode.hpp"

namespace ondrel {

namespace {

constexpr float kPi = 3.14159265358979323846f;

float sinc(float t) {
    // The limit at zero, where the division below would be 0/0 and turn all weights of that output
    // into NaN through their sum.
    if (t == 0.0f) return 1.0f;
    const float a = t * kPi;
    return std::sin(a) / a;
}

float lanczos3(float x) { return std::fabs(x) < 3.0f ? sinc(x) * sinc(x / 3.0f) : 0.0f; }

struct Taps {
    std::uint64_t left = 0;
    std::vector<float> weights;
};

// The source samples and normalised weights of each of the m outputs of one pass over n samples.
std::vector<Taps> make_taps(std::uint64_t n, int m) {
    const float r = static_cast<float>(n) / static_cast<float>(m);
    // Shrinking widens the filter with the ratio: 90 samples to 9 outputs give r = 10 and a
    // support of 30 samples on each side. Enlarging keeps s at 1.
    const float s = std::max(r, 1.0f);
    const float support = 3.0f * s;
    std::vector<Taps> taps(static_cast<std::size_t>(m));
    const auto last = static_cast<long long>(n) - 1;
    for (int j = 0; j < m; ++j) {
        const float c = (static_cast<float>(j) + 0.5f) * r;
        // Stopping left at n - 1 keeps left + 1 <= n, which the clamp of right needs, so each
        // output has at least one sample. n must not be 0.
        const long long left = std::clamp(static_cast<long long>(std::floor(c - support)), 0LL, last);
        const long long right =
            std::clamp(static_cast<long long>(std::ceil(c + support)), left + 1, static_cast<long long>(n));
        // Sample i has its centre at i + 0.5, so the half is taken off here. With r = 2, output 0
        // has c = 1 and c0 = 0.5, and samples 0 and 1 weigh the same.
        const float c0 = c - 0.5f;
        float sum = 0.0f;
        auto& t = taps[static_cast<std::size_t>(j)];
        t.left = static_cast<std::uint64_t>(left);
        for (long long i = left; i < right; ++i) {
            const float w = lanczos3((static_cast<float>(i) - c0) / s);
            t.weights.push_back(w);
            sum += w;
        }
        // The picture's edge cuts off part of the filter; weights that add up to 1 keep a flat
        // area at its brightness.
        for (float& w : t.weights) w /= sum;
    }
    return taps;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::uint64_t> parse_phash(std::string_view text) {
    if (text.size() != 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (!is_hex(c)) return std::nullopt;
        // Setting bit 0x20 folds upper case to lower: 'B' (0x42) becomes 'b' (0x62) and gives 11.
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    return v;
}

}  // namespace

bool is_phash_extension(std::string_view lower_extension) {
    return std::find(kPhashExtensions.begin(), kPhashExtensions.end(), lower_extension) != kPhashExtensions.end();
}

std::uint8_t rgb_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The weights add up to 10000, so white stays 255 and the cast cannot overflow. The division
    // rounds down: pure red gives 542130 / 10000 = 54.
    return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b) / 10000u);
}

// luma must hold width * height bytes, as it is indexed without a check. A zero width or height
// leaves the grid at zero and gives hash 0.
std::uint64_t luminance_dhash(const std::vector<std::uint8_t>& luma, std::uint64_t width, std::uint64_t height) {
    std::uint8_t grid[8][9] = {};
    if (width == 9 && height == 8) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 9; ++x) grid[y][x] = luma[static_cast<std::size_t>(y * 9 + x)];
        }
    } else if (width > 0 && height > 0) {
        const auto vertical = make_taps(height, 8);
        const auto horizontal = make_taps(width, 9);
        // Vertical pass first, kept unrounded; accumulating row by row keeps each cell's ascending order.
        std::vector<float> rows(static_cast<std::size_t>(8 * width), 0.0f);
        for (std::size_t y = 0; y < 8; ++y) {
            float* acc = &rows[y * width];
            const auto& t = vertical[y];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const std::uint8_t* src = &luma[(t.left + k) * width];
                const float w = t.weights[k];
                for (std::uint64_t x = 0; x < width; ++x) acc[x] += w * static_cast<float>(src[x]);
            }
        }
        for (std::size_t y = 0; y < 8; ++y) {
            for (std::size_t x = 0; x < 9; ++x) {
                const auto& t = horizontal[x];
                float acc = 0.0f;
                for (std::size_t k = 0; k < t.weights.size(); ++k) acc += t.weights[k] * rows[y * width + t.left + k];
                // The filter has negative lobes, so near sharp edges a sum can leave 0 to 255,
                // where the cast to a byte would be undefined.
                acc = std::clamp(acc, 0.0f, 255.0f);
                grid[y][x] = static_cast<std::uint8_t>(std::round(acc));
            }
        }
    }
    std::uint64_t v = 0;
    for (int y = 0; y < 8; ++y) {
        // Nine columns give eight comparisons, and equal neighbours give 0. The top left cell
        // lands in bit 63, the last comparison in bit 0.
        for (int x = 0; x < 8; ++x) v = (v << 1) | (grid[y][x] > grid[y][x + 1] ? 1u : 0u);
    }
    return v;
}

std::string phash_text(std::uint64_t value) { return fmt::format("{:016x}", value); }

std::optional<std::string> compute_perceptual_hash(std::span<const std::uint8_t> bytes) {
    return compute_perceptual_hash(bytes, kMaxDecodedPictureBytes);
}

std::optional<std::string> compute_perceptual_hash(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    const auto picture = decode_picture(bytes, max_bytes);
    if (!picture) return std::nullopt;
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(picture->width * picture->height));
    for (std::size_t i = 0; i < luma.size(); ++i) {
        luma[i] = rgb_luminance(picture->rgb[3 * i], picture->rgb[3 * i + 1], picture->rgb[3 * i + 2]);
    }
    return phash_text(luminance_dhash(luma, picture->width, picture->height));
}

std::optional<std::string> compute_perceptual_hash(std::string_view bytes) {
    return compute_perceptual_hash(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<int> phash_distance(std::string_view a, std::string_view b) {
    const auto x = parse_phash(a);
    const auto y = parse_phash(b);
    if (!x || !y) return std::nullopt;
    return std::popcount(*x ^ *y);
}

bool phashes_match(std::string_view a, std::string_view b) {
    const auto d = phash_distance(a, b);
    // A text that does not parse matches nothing, not even itself.
    return d && *d <= kPhashMatchMaxDistance;
}

}  // namespace ondrel

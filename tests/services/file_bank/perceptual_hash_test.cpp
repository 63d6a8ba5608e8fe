/*
 * Pins the perceptual hash to known values and checks that each picture format leads to the same
 * hash as its plain grey pixels. Test pictures are built from formulas, encoded in memory and
 * hashed; the expected text is either a literal or comes from running the luminance hash directly
 * on the pixels, which leaves the decoder out. The remaining checks cover the decoder's size
 * bound, the distance between two hash texts and the accepted file extensions.
 */
#include "services/file_bank/perceptual_hash.hpp"

#include <gtest/gtest.h>

#include "services/file_bank/image_decode.hpp"
#include "support/picture_writer.hpp"

namespace ondrel {
namespace {

using testing::GifFrame;
using testing::grey_png;

// Pixels are laid out row by row, so (x, y) lies at y * w + x, the order the hash and the picture
// writers are given. Results past 255 wrap.
std::vector<std::uint8_t> formula(unsigned w, unsigned h, auto f) {
    std::vector<std::uint8_t> out;
    for (unsigned y = 0; y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) out.push_back(static_cast<std::uint8_t>(f(x, y)));
    }
    return out;
}

TEST(PerceptualHash, WorkedValues) {
    struct Case {
        const char* what;
        unsigned w, h;
        std::vector<std::uint8_t> grey;
        const char* hash;
    };
    // Each of 8 rows gives 8 bits, one for each pair of neighbours in 9 columns, set when the left
    // one is strictly brighter. A bright column 0 sets just the first bit of a row, 10000000 or
    // 80, so the leftmost pair is the high bit, and row 0 gives the first two digits. In the 5x4
    // case the bits come from wrapping: its row 1 is 35, 95, 155, 215, 19, which falls only at its
    // right end.
    const std::vector<Case> cases = {
        {"all rows decreasing", 9, 8, formula(9, 8, [](unsigned x, unsigned) { return 200 - 10 * x; }),
         "ffffffffffffffff"},
        {"row 0 decreasing", 9, 8, formula(9, 8, [](unsigned x, unsigned y) { return y == 0 ? 200 - 10 * x : 50; }),
         "ff00000000000000"},
        {"row 7 decreasing", 9, 8, formula(9, 8, [](unsigned x, unsigned y) { return y == 7 ? 200 - 10 * x : 50; }),
         "00000000000000ff"},
        {"column 0 brighter", 9, 8, formula(9, 8, [](unsigned x, unsigned) { return x == 0 ? 200 : 50; }),
         "8080808080808080"},
        {"90x64", 90, 64, formula(90, 64, [](unsigned x, unsigned y) { return (x * x + 2 * y * y) % 251; }),
         "52d68fad6daa49b5"},
        {"300x200", 300, 200, formula(300, 200, [](unsigned x, unsigned y) { return (x * x + 2 * y * y) % 251; }),
         "5aa9a516d59556a1"},
        {"5x4", 5, 4, formula(5, 4, [](unsigned x, unsigned y) { return (60 * x + 35 * y) % 256; }),
         "0000070707070c1c"},
        {"uniform", 37, 23, std::vector<std::uint8_t>(37 * 23, 77), "0000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compute_perceptual_hash(grey_png(c.w, c.h, c.grey)), c.hash) << c.what;
        // The same value without encoding or decoding: if only the check above fails, the fault
        // lies on the picture's way through the PNG.
        EXPECT_EQ(phash_text(luminance_dhash(c.grey, c.w, c.h)), c.hash) << c.what;
    }
}

TEST(PerceptualHash, FormatComesFromTheBytesNotTheName) {
    EXPECT_FALSE(compute_perceptual_hash(std::string_view("%PDF-1.7 not a picture")).has_value());
    EXPECT_FALSE(compute_perceptual_hash(std::string_view("")).has_value());
    auto png = grey_png(9, 8, std::vector<std::uint8_t>(72, 3));
    // A PNG cut in half gives no hash at all, not one of the rows that survived.
    EXPECT_FALSE(compute_perceptual_hash(std::string_view(png).substr(0, png.size() / 2)).has_value());
}

TEST(PerceptualHash, SixteenBitSamplesReduceToTheirEightBitHash) {
    std::vector<std::uint16_t> wide;
    std::vector<std::uint8_t> narrow;
    for (unsigned y = 0; y < 64; ++y) {
        for (unsigned x = 0; x < 90; ++x) {
            const auto v = static_cast<std::uint16_t>((x * 977 + y * y * 131) % 65536);
            wide.push_back(v);
            // Rounds to the nearest eighth-bit step, as 65535 is 255 * 257: 128 gives 0 and 129
            // gives 1, where keeping just the high byte would give 0 for both.
            narrow.push_back(static_cast<std::uint8_t>((v + 128) / 257));
        }
    }
    const auto hash16 = compute_perceptual_hash(testing::png_bytes(90, 64, 1, 16, wide));
    ASSERT_TRUE(hash16.has_value());
    EXPECT_EQ(hash16, compute_perceptual_hash(grey_png(90, 64, narrow)));
    // The decoder's own reduction is the exact one.
    std::vector<std::uint16_t> all(65536);
    // One pixel for each 16-bit value, 256 * 256 in all, so the reduction is checked over its
    // whole range.
    for (unsigned v = 0; v < 65536; ++v) all[v] = static_cast<std::uint16_t>(v);
    const auto bytes = testing::png_bytes(256, 256, 1, 16, all);
    const auto picture = decode_picture({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(picture.has_value());
    // The decoded picture has three bytes a pixel, so 3 * v is the first channel of pixel v. The
    // fatal form stops at the first wrong value instead of reporting thousands.
    for (unsigned v = 0; v < 65536; ++v) ASSERT_EQ(picture->rgb[3 * v], (v + 128) / 257) << v;
}

TEST(PerceptualHash, TransparencyIsIgnoredAndColoursUseTheLuminanceWeights) {
    std::vector<std::uint16_t> rgba;
    std::vector<std::uint8_t> luma;
    for (unsigned y = 0; y < 32; ++y) {
        for (unsigned x = 0; x < 40; ++x) {
            const std::uint8_t r = static_cast<std::uint8_t>(x * 6), g = static_cast<std::uint8_t>(y * 7),
                               b = static_cast<std::uint8_t>((x * y) % 256);
            // The left half is fully transparent and the right half opaque, while the expected
            // luminance leaves alpha out; blending with a background would change the left half.
            rgba.insert(rgba.end(), {r, g, b, static_cast<std::uint16_t>(x < 20 ? 0 : 255)});
            luma.push_back(rgb_luminance(r, g, b));
        }
    }
    EXPECT_EQ(compute_perceptual_hash(testing::png_bytes(40, 32, 4, 8, rgba)),
              phash_text(luminance_dhash(luma, 40, 32)));
    // White must stay at 255, so the weights add up to the full scale. Full blue gives 18, about 7
    // percent; a blue weight of 0.114 would give 29.
    EXPECT_EQ(rgb_luminance(255, 255, 255), 255);
    EXPECT_EQ(rgb_luminance(0, 0, 255), 18);
}

TEST(PerceptualHash, GifGivesItsFirstFrameOnTheScreen) {
    const auto grey = formula(90, 64, [](unsigned x, unsigned y) { return (x * x + 2 * y * y) % 251; });
    GifFrame first{0, 0, 90, 64, grey, -1};
    // A uniform frame hashes to all zeros, so using it in place of the first would show.
    GifFrame second{0, 0, 90, 64, std::vector<std::uint8_t>(90 * 64, 9), -1};
    EXPECT_EQ(compute_perceptual_hash(testing::gif_bytes(90, 64, {first, second})), "52d68fad6daa49b5");

    // A frame smaller than the screen, with a transparent index: uncovered and transparent pixels are black.
    std::vector<std::uint8_t> part(4 * 8, 200);
    part[0] = 7;
    GifFrame small{0, 0, 4, 8, part, 7};
    // The expected screen is 9 wide and the frame 4, hence the stride of 9 below. Each row falls
    // from 200 to 0 after column 3, which sets its fourth bit: 00010000, or 10.
    std::vector<std::uint8_t> expected(9 * 8, 0);
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 4; ++x) expected[y * 9 + x] = (x == 0 && y == 0) ? 0 : 200;
    }
    EXPECT_EQ(compute_perceptual_hash(testing::gif_bytes(9, 8, {small})), phash_text(luminance_dhash(expected, 9, 8)));
}

TEST(PerceptualHash, JpegDecodesAndPicturesPastTheBoundGiveNone) {
    const auto grey = formula(90, 64, [](unsigned x, unsigned) { return x < 45 ? 220 : 30; });
    const auto jpeg = testing::grey_jpeg(90, 64, grey);
    const auto hash = compute_perceptual_hash(jpeg);
    ASSERT_TRUE(hash.has_value());
    // JPEG is lossy, so its hash need only lie within the matching distance of the PNG's, not
    // equal it.
    EXPECT_LE(phash_distance(*hash, *compute_perceptual_hash(grey_png(90, 64, grey))).value(), kPhashMatchMaxDistance);

    const auto png = grey_png(300, 200, std::vector<std::uint8_t>(300 * 200, 1));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    // The bound is inclusive: 300 * 200 * 3 = 180,000 bytes is accepted and one byte less is
    // refused.
    EXPECT_TRUE(decode_picture(bytes, 300 * 200 * 3).has_value());
    EXPECT_FALSE(decode_picture(bytes, 300 * 200 * 3 - 1).has_value());
    const std::span<const std::uint8_t> jbytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size());
    // The bound holds for JPEG too: 90 * 64 * 3 is 17,280 bytes, far above 100.
    EXPECT_FALSE(decode_picture(jbytes, 100).has_value());
}

TEST(PerceptualHash, Distance) {
    // The distance counts differing bits: f is four of them and 1f is five, on either side of the
    // matching limit.
    EXPECT_EQ(phash_distance("0000000000000000", "000000000000000f"), 4);
    EXPECT_EQ(phash_distance("0000000000000000", "000000000000001f"), 5);
    EXPECT_EQ(phash_distance("ABCDEF0123456789", "abcdef0123456789"), 0);
    EXPECT_TRUE(phashes_match("0000000000000000", "000000000000000f"));
    EXPECT_FALSE(phashes_match("0000000000000000", "000000000000001f"));
    // Exactly 16 hex digits are required. The last three have the right length, but a lenient
    // number parser would accept their prefix, space or sign.
    for (const char* bad : {"000000000000000", "00000000000000000", "000000000000000g", "0x00000000000000",
                            " 000000000000000", "-000000000000000"}) {
        EXPECT_FALSE(phash_distance("0000000000000000", bad).has_value()) << bad;
        EXPECT_FALSE(phash_distance(bad, "0000000000000000").has_value()) << bad;
    }
    // Extensions are compared in lower case only, unlike the hex digits above.
    EXPECT_TRUE(is_phash_extension("jpeg"));
    EXPECT_FALSE(is_phash_extension("JPG"));
    EXPECT_FALSE(is_phash_extension("webp"));
}

}  // namespace
}  // namespace ondrel

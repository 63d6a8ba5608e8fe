/*
 * Builds small sound pictures in memory and spoils them one property at a time, pairing each
 * result with the answer a decoder should give and, where the case needs it, a memory bound. The
 * pixels come from one computed ramp, so no picture file is read and each run makes the same
 * bytes. The helpers walk a format's own structure (PNG chunks, JPEG segments, GIF blocks) to find
 * the field to change, and the PNG ones can repair the chunk's CRC so that the damage reaches the
 * layer it is meant for. The fixed cases and the seeded mutations share these generators.
 */
#include "support/hostile_pictures.hpp"

#include <utility>

#include <zlib.h>

#include "support/byte_mutator.hpp"
#include "support/picture_writer.hpp"

namespace ondrel::testing {

namespace {

// Interleaved samples, row by row, rising from 0 to 255 across the width and shifted by 60 for
// each channel and 3 for each row, wrapped to a byte. At width 64, x = 63 gives 255 in channel 0
// and 315 & 0xff = 59 in channel 1. A width of one divides by 1 instead of 0.
std::vector<std::uint8_t> ramp(unsigned width, unsigned height, unsigned channels) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * channels);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            for (unsigned c = 0; c < channels; ++c)
                out[(static_cast<std::size_t>(y) * width + x) * channels + c] =
                    static_cast<std::uint8_t>((x * 255 / (width > 1 ? width - 1 : 1) + c * 60 + y * 3) & 0xff);
        }
    }
    return out;
}

std::string rgb_png(unsigned width, unsigned height) {
    const auto v = ramp(width, height, 3);
    return png_bytes(width, height, 3, 8, std::vector<std::uint16_t>(v.begin(), v.end()));
}

std::string rgba16_png(unsigned width, unsigned height) {
    const auto v = ramp(width, height, 4);
    std::vector<std::uint16_t> wide;
    // Times 257 repeats the byte in both halves, so 0xab becomes 0xabab and 255 becomes 65535: the
    // full 16-bit range is used.
    for (const auto b : v) wide.push_back(static_cast<std::uint16_t>(b * 257));
    return png_bytes(width, height, 4, 16, wide);
}

// One frame at 0, 0 that covers the whole screen, filled with the one-channel ramp.
std::string grey_gif(unsigned width, unsigned height) {
    return gif_bytes(width, height, {{0, 0, width, height, ramp(width, height, 1), -1}});
}

// Each byte goes through unsigned char first, because a signed char of 0x80 or more would spread
// its sign over the higher bits. The caller must make sure that four bytes are there.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(s[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(s[at + 2])} << 8) | static_cast<unsigned char>(s[at + 3]);
}
void set_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}
void set_be16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>((v >> 8) & 0xff);
    s[at + 1] = static_cast<char>(v & 0xff);
}
// GIF keeps its numbers low byte first, unlike PNG and JPEG, so it needs its own setter.
void set_le16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

// Where the PNG chunk of `type` starts (its length field); npos when there is none.
std::size_t png_chunk(const std::string& png, const char* type) {
    // Starts behind the 8-byte signature; 12 is a chunk's length, type and CRC without its data.
    // IHDR at 8 holds 13 bytes, so the next chunk starts at 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + be32(png, at)) {
        if (png.compare(at + 4, 4, type) == 0) return at;
    }
    return std::string::npos;
}

// The chunk's CRC made right again after its data was changed.
void fix_png_crc(std::string& png, std::size_t chunk) {
    const auto length = be32(png, chunk);
    // The CRC covers the type and the data but not the length field, hence the start at +4 and the
    // 4 extra bytes. For IHDR that is 17 bytes from 12, with the result stored at 29.
    const auto crc = ::crc32(0, reinterpret_cast<const Bytef*>(png.data() + chunk + 4), length + 4);
    set_be32(png, chunk + 8 + length, static_cast<std::uint32_t>(crc));
}

// The CRC is repaired so that a decoder has to judge the size itself and cannot stop at a checksum
// error.
std::string png_with_size(std::string png, std::uint32_t width, std::uint32_t height) {
    const auto ihdr = png_chunk(png, "IHDR");
    set_be32(png, ihdr + 8, width);
    set_be32(png, ihdr + 12, height);
    fix_png_crc(png, ihdr);
    return png;
}

// The IDAT's data changed at `offset` from its start (negative: from its end), its CRC made right.
std::string png_idat_changed(std::string png, long offset, char value) {
    const auto idat = png_chunk(png, "IDAT");
    const auto length = be32(png, idat);
    // Data starts 8 bytes into the chunk. With 100 bytes of data, an offset of -2 lands on data
    // byte 98. The offset must stay within the chunk's length.
    const auto at = idat + 8 + static_cast<std::size_t>(offset >= 0 ? offset : static_cast<long>(length) + offset);
    png[at] = value;
    fix_png_crc(png, idat);
    return png;
}

// The JPEG's first marker of `code` (the 0xff before it); npos when there is none.
std::size_t jpeg_marker(const std::string& jpeg, unsigned char code) {
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        if (static_cast<unsigned char>(jpeg[at]) != 0xff) return std::string::npos;
        if (static_cast<unsigned char>(jpeg[at + 1]) == code) return at;
        // After the start of scan come entropy-coded bytes, not segments with lengths, so the walk
        // cannot go on past it.
        if (static_cast<unsigned char>(jpeg[at + 1]) == 0xda) return std::string::npos;
        // A segment's length counts its own two bytes but not the marker, so a length of 16 moves
        // the walk on by 18.
        at += 2 + ((static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8) |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    return std::string::npos;
}

// The frame header holds marker, length and one precision byte before the sizes, and the height
// comes before the width. `frame` must be the marker the file really has: 0xc0 for baseline, 0xc2
// for progressive. JPEG segments carry no checksum to repair.
std::string jpeg_with_size(std::string jpeg, unsigned char frame, std::uint32_t width, std::uint32_t height) {
    const auto sof = jpeg_marker(jpeg, frame);
    set_be16(jpeg, sof + 5, height);
    set_be16(jpeg, sof + 7, width);
    return jpeg;
}

// The last scan (its SOS header and entropy data) repeated `times` before the end marker: each one more
// pass over every block, and at most a warning to the decoder.
std::string jpeg_with_scans_repeated(const std::string& jpeg, std::size_t times) {
    // A plain search from the back works because entropy data writes 0xff as 0xff 0x00, so its
    // bytes cannot look like this marker.
    const auto last = jpeg.rfind("\xff\xda");
    const auto end = jpeg.rfind("\xff\xd9");
    const auto scan = jpeg.substr(last, end - last);
    std::string out = jpeg.substr(0, end);
    out.reserve(out.size() + scan.size() * times + 2);
    for (std::size_t i = 0; i < times; ++i) out += scan;
    out += "\xff\xd9";
    return out;
}

// The GIF's first image descriptor (its ',' separator), after the screen's colour map and the
// graphic control extension gif_bytes writes.
std::size_t gif_image(const std::string& gif) {
    // 6 bytes of signature, 7 of screen descriptor and 256 colours of 3 bytes put the first block
    // at 781.
    std::size_t at = 13 + 3 * 256;
    while (at < gif.size() && gif[at] == '!') {
        // Skips the '!' and the label, then the length-prefixed sub-blocks up to the zero that
        // ends them. A graphic control extension at 781 has its sub-block at 783 and its zero at
        // 788, so the walk ends at 789.
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
        ++at;
    }
    return at;
}

}  // namespace

std::vector<HostilePicture> hostile_pictures() {
    std::vector<HostilePicture> out;
    // A `max` of 0 leaves the decoder's usual bound in force.
    const auto add = [&](std::string name, std::string bytes, PictureAnswer expected, std::uint64_t max = 0) {
        out.push_back({std::move(name), std::move(bytes), expected, max});
    };
    using enum PictureAnswer;

    const auto png = rgb_png(64, 48);
    add("png sound", png, Hash);
    add("png empty", "", None);
    add("png signature alone", png.substr(0, 8), None);
    add("png cut in its header", png.substr(0, 20), None);
    // Keeps the chunk's length and type and the first 32 bytes of its data.
    add("png cut in its image data", png.substr(0, png_chunk(png, "IDAT") + 40), None);
    add("png cut before its end chunk", png.substr(0, png_chunk(png, "IEND")), Either);
    add("png claiming the largest size", png_with_size(png, 0x7fffffff, 0x7fffffff), None);
    add("png claiming 100000 x 100000", png_with_size(png, 100000, 100000), None);
    add("png claiming a size of zero", png_with_size(png, 0, 48), None);
    add("png claiming more rows than its data holds", png_with_size(png, 64, 4800), None);
    {
        auto bad = png;
        // An exclusive or with a nonzero value is sure to change the byte, whatever it was.
        bad[png_chunk(png, "IDAT") + 8 + 10] ^= 0x40;  // CRC left as it was
        add("png with a bad image data CRC", bad, None);
        bad = png;
        bad[png_chunk(png, "IHDR") + 8 + 9] ^= 0x01;
        add("png with a bad header CRC", bad, None);
    }
    // The low four bits of the first zlib byte name the method, and 0x7f makes them 15 where
    // deflate is 8. The chunk's CRC is right, so the refusal has to come from zlib.
    add("png with a damaged zlib header", png_idat_changed(png, 0, 0x7f), None);
    add("png with a damaged zlib checksum", png_idat_changed(png, -2, 0x00), None);
    add("png with damage inside its zlib stream", png_idat_changed(png, 30, 0x5a), Either);
    // 64 * 48 * 3 = 9216 bytes of pixels. The bound is inclusive: 9216 must give a hash and 9215
    // none.
    add("png exactly at the bound", png, Hash, 64 * 48 * 3);
    add("png one byte past the bound", png, None, 64 * 48 * 3 - 1);
    // Four channels of two bytes make 8 bytes a pixel, 8192 in all: the bound counts samples at
    // their own depth, not reduced to 8 bits.
    const auto wide = rgba16_png(32, 32);
    add("16-bit RGBA png exactly at its native bound", wide, Hash, 32 * 32 * 8);
    add("16-bit RGBA png one byte past its native bound", wide, None, 32 * 32 * 8 - 1);

    const auto baseline = rgb_jpeg(64, 48, ramp(64, 48, 3), false);
    const auto progressive = rgb_jpeg(64, 48, ramp(64, 48, 3), true);
    add("jpeg sound", baseline, Hash);
    add("progressive jpeg sound", progressive, Hash);
    add("jpeg marker alone", baseline.substr(0, 3), None);
    add("jpeg cut before its frame", baseline.substr(0, jpeg_marker(baseline, 0xc0)), None);
    add("jpeg cut before its scan", baseline.substr(0, baseline.find("\xff\xda")), None);
    add("jpeg cut in half", baseline.substr(0, baseline.size() / 2), None);
    add("jpeg without its end marker", baseline.substr(0, baseline.size() - 2), Either);
    add("progressive jpeg cut in half", progressive.substr(0, progressive.size() / 2), None);
    add("jpeg claiming 65535 x 65535", jpeg_with_size(baseline, 0xc0, 65535, 65535), None);
    add("jpeg claiming 8000 x 8000 with the data of 64 x 48", jpeg_with_size(baseline, 0xc0, 8000, 8000), None);
    add("progressive jpeg claiming 8000 x 8000 with the data of 64 x 48", jpeg_with_size(progressive, 0xc2, 8000, 8000),
        None);
    add("jpeg claiming a height of zero", jpeg_with_size(baseline, 0xc0, 64, 0), None);
    add("jpeg exactly at the bound", baseline, Hash, 64 * 48 * 3);
    add("jpeg one byte past the bound", baseline, None, 64 * 48 * 3 - 1);
    // A progressive decoder holds the coefficients of the whole picture until the last scan, so
    // the 9216 bytes that suffice for the baseline file are too few here.
    add("progressive jpeg at the pixels' bound, its coefficients past it", progressive, None, 64 * 48 * 3);
    add("progressive jpeg with room for its coefficients", progressive, Hash, 64 * 48 * 12);
    {
        // A flat colour makes scans of few bytes, so thousands of repeats stay cheap to store
        // while each still costs a pass over a megapixel.
        const auto flat = rgb_jpeg(1024, 1024, std::vector<std::uint8_t>(std::size_t{1024} * 1024 * 3, 128), true);
        add("progressive jpeg of 20000 scans", jpeg_with_scans_repeated(flat, 20000), None);
        add("progressive jpeg of a few repeated scans", jpeg_with_scans_repeated(flat, 20), Hash);
        add("progressive megapixel jpeg at its pixels' bound", flat, None, std::uint64_t{1024} * 1024 * 3);
        add("progressive megapixel jpeg with room for its coefficients", flat, Hash, std::uint64_t{1024} * 1024 * 7);
    }

    const auto gif = grey_gif(64, 48);
    const auto image = gif_image(gif);
    add("gif sound", gif, Hash);
    add("gif signature alone", gif.substr(0, 6), None);
    add("gif cut in its screen", gif.substr(0, 10), None);
    // The descriptor takes ten bytes; the other 40 begin with the LZW code size.
    add("gif cut in its image data", gif.substr(0, image + 10 + 40), None);
    add("gif without its trailer", gif.substr(0, gif.size() - 1), Either);
    // The trailer follows the screen at once: complete to its end, but with no picture to hash.
    add("gif without a frame", gif.substr(0, image) + ";", None);
    // GIF code sizes run from 2 to 8. A size of 1 is left open, since decoders may take it.
    for (const int code_size : {0, 1, 9, 12, 13, 255}) {
        auto bad = gif;
        bad[image + 10] = static_cast<char>(code_size);
        add("gif with an LZW code size of " + std::to_string(code_size), bad, code_size == 1 ? Either : None);
    }
    {
        auto huge = gif;
        set_le16(huge, 6, 65535);
        set_le16(huge, 8, 65535);
        add("gif claiming a 65535 x 65535 screen", huge, None);
        auto empty = gif;
        set_le16(empty, 6, 0);
        set_le16(empty, 8, 0);
        add("gif with a screen of no pixels", empty, None);
        auto frame = gif;
        // After the ',' come left, top, width and height, two bytes each, at +1, +3, +5 and +7.
        set_le16(frame, image + 5, 65535);
        set_le16(frame, image + 7, 65535);
        add("gif frame of 65535 x 65535 on a small screen", frame, None);
        auto off = gif;
        set_le16(off, image + 1, 60000);
        add("gif frame placed past the screen", off, Either);
    }
    // A GIF pixel counts as four bytes here, not three: 64 * 48 * 4 = 12288.
    add("gif exactly at the bound", gif, Hash, 64 * 48 * 4);
    add("gif one byte past the bound", gif, None, 64 * 48 * 4 - 1);
    return out;
}

std::vector<HostilePicture> mutated_pictures(std::uint64_t seed, std::size_t count) {
    const std::vector<std::pair<std::string, std::string>> bases = {
        {"png", rgb_png(24, 16)},
        {"16-bit png", rgba16_png(12, 10)},
        {"jpeg", rgb_jpeg(24, 16, ramp(24, 16, 3), false)},
        {"progressive jpeg", rgb_jpeg(24, 16, ramp(24, 16, 3), true)},
        {"grey jpeg", grey_jpeg(24, 16, ramp(24, 16, 1))},
        {"gif", grey_gif(24, 16)},
    };
    std::vector<HostilePicture> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A fresh mutator for each index makes case i depend on seed and i alone, so it can be
        // made again without the cases before it and does not change with `count`.
        ByteMutator m(seed + i);
        // The formats take turns: with six bases, index 8 mutates base 2, the baseline jpeg.
        const auto& [base_name, base] = bases[i % bases.size()];
        auto [how, bytes] = m.mutate_binary(base);
        out.push_back({"mutation " + std::to_string(i) + " of a " + base_name + " (" + how + ")", std::move(bytes),
                       PictureAnswer::Either, 0});
    }
    return out;
}

}  // namespace ondrel::testing

/*
 * Turns PNG, JPEG or GIF bytes held in memory into packed 8-bit RGB, and separately estimates from
 * a picture's header what decoding it would cost. Both paths pick the format by the leading bytes;
 * the estimate then parses the header itself and calls no codec. Each decoder learns the size from
 * its library, holds it against max_bytes before allocating pixels, and then writes rows of three
 * bytes per pixel. PNG and JPEG errors jump back to a setjmp that frees the codec, while GIF
 * errors come as return codes and a destructor cleans up. Either way the caller gets an empty
 * optional without a reason.
 */
#include "services/file_bank/image_decode.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include <gif_lib.h>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>
#include <png.h>

namespace ondrel {

namespace {

// The codecs report errors by longjmp; the functions that call setjmp hold only values that need
// no destructor between the setjmp and the codec calls, apart from buffers declared before it.

struct MemoryInput {
    // Borrowed: the caller's bytes must outlive the codec that reads them.
    const std::uint8_t* data;
    std::size_t size;
    // Stays at or below size, so size - pos in the read callbacks cannot wrap around.
    std::size_t pos = 0;
};

// Divides instead of multiplying, so sizes claimed by a header cannot overflow: once width <=
// max_bytes / height holds, width * height fits. For 10 x 10 pixels of 3 bytes, a bound of 299
// gives 299 / 3 = 99, and 100 > 99 exceeds it; a bound of 300 is just enough. An empty picture
// does not exceed any bound, so callers that cannot use one must test for it themselves.
bool exceeds(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel, std::uint64_t max_bytes) {
    if (width == 0 || height == 0) return false;
    if (width > max_bytes / height) return true;
    return width * height > max_bytes / bytes_per_pixel;
}

// ---- PNG

void png_read_memory(png_structp png, png_bytep out, png_size_t n) {
    // libpng expects exactly n bytes or an error, so a short read is not passed on; png_error does
    // not return.
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (in->size - in->pos < n) png_error(png, "unexpected end of data");
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
}

void png_quiet(png_structp, png_const_charp) {}
// libpng requires that its error handler does not return. The jump lands in the setjmp of
// decode_png, which frees both structs.
[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Size of a pixel once palette entries and tRNS transparency are expanded but before depth and
// alpha are reduced. Depths under 8 count as a whole byte. A 16-bit grey picture with tRNS takes 2
// channels x 2 bytes = 4; a 16-bit RGBA one takes 8.
std::uint64_t png_native_bytes_per_pixel(int color_type, int bit_depth, bool has_trns) {
    std::uint64_t channels = 0;
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY: channels = has_trns ? 2 : 1; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_PALETTE: channels = has_trns ? 4 : 3; break;
        case PNG_COLOR_TYPE_RGB: channels = has_trns ? 4 : 3; break;
        default: channels = 4; break;
    }
    return channels * (bit_depth == 16 ? 2 : 1);
}

std::optional<RgbPicture> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // The vectors are declared ahead of the setjmp so that a jump back does not skip their
    // destructors; they are released by the ordinary return.
    RgbPicture out;
    std::vector<png_bytep> rows;
    MemoryInput input{bytes.data(), bytes.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    // From here on any libpng error resumes at this point with a nonzero value, so the codec calls
    // below need no checks of their own.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &input, png_read_memory);
    // No limit on width or height; the memory bound below decides.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const auto width = static_cast<std::uint64_t>(png_get_image_width(png, info));
    const auto height = static_cast<std::uint64_t>(png_get_image_height(png, info));
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Both layouts must fit: a 16-bit RGBA source is wider than the output at 8 bytes against 3,
    // while a grey one is narrower at 1 byte but still grows to 3. The structs are freed by hand
    // because this exit does not go through the jump.
    if (exceeds(width, height, png_native_bytes_per_pixel(color_type, bit_depth, has_trns), max_bytes) ||
        exceeds(width, height, 3, max_bytes)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    // Together these requests bring every colour type to three 8-bit channels: palettes, low-depth
    // grey and tRNS are expanded, 16-bit samples scaled, alpha dropped and grey tripled. They must
    // come before png_read_update_info, which recomputes the row size from them.
    png_set_expand(png);
    png_set_scale_16(png);  // (v + 128) / 257, exactly
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are spaced width * 3 bytes apart; a longer row would overwrite its
    // neighbour and, at the last row, run past the buffer.
    if (png_get_rowbytes(png, info) != width * 3) png_error(png, "unexpected row layout");
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width * height * 3));
    rows.resize(static_cast<std::size_t>(height));
    // Row y starts at y * width * 3, so for a width of 4 row 2 starts at byte 24. The pointers
    // hold only while out.rgb is not resized.
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = out.rgb.data() + y * width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// ---- JPEG

struct JpegError {
    // Must stay the first member: libjpeg knows just this part, and jpeg_fail casts its address
    // back to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// A progressive picture may hold any number of scans, each a pass over the whole picture: a small file
// of many empty scans would keep the decoder busy for hours. Real encoders write about ten.
constexpr int kMaxJpegScans = 500;

// Serves as libjpeg's error_exit, which must not return, and is also called by the two hooks below
// to give up on a picture.
[[noreturn]] void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
// Warnings are left quiet, but for data that ends before the picture does (at the file's end or at a
// marker): the decoder would fill the rest with grey and the hash would be of a picture nobody has.
void jpeg_quiet_unless_cut(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; zero and above are trace messages, which are dropped.
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        jpeg_fail(cinfo);
}

// What a picture of several scans keeps besides its pixels: every block's coefficients (64 of two bytes),
// over each component's blocks rounded up to whole sampling units. Valid once the header is read.
std::uint64_t jpeg_coefficient_bytes(const jpeg_decompress_struct& cinfo) {
    // A single-scan picture is decoded as it is read and needs no store of coefficients for the
    // whole picture.
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo))) return 0;
    std::uint64_t total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const auto round_up = [](std::uint64_t n, std::uint64_t unit) {
            return unit == 0 ? n : (n + unit - 1) / unit * unit;
        };
        // A component 3 blocks wide with a sampling factor of 2 is stored 4 blocks wide: (3 + 1) /
        // 2 * 2 = 4. Each block then takes 64 x 2 = 128 bytes.
        total += round_up(c.width_in_blocks, static_cast<std::uint64_t>(c.h_samp_factor)) *
                 round_up(c.height_in_blocks, static_cast<std::uint64_t>(c.v_samp_factor)) * DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}
// libjpeg calls this as its progress monitor during its passes. Scan 500 still goes through, and
// scan 501 ends the decode.
void jpeg_scan_guard(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) jpeg_fail(cinfo);
}

std::optional<RgbPicture> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    RgbPicture out;
    std::vector<std::uint8_t> line;
    jpeg_decompress_struct cinfo;
    JpegError err;
    // The handlers and the jump target are in place before jpeg_create_decompress, since that call
    // can already report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet_unless_cut;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = jpeg_scan_guard;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    // Has to follow jpeg_create_decompress, which clears the struct except for a few fields such
    // as err; set earlier, the scan guard would be lost.
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // TRUE makes a stream that holds tables but no picture an error.
    jpeg_read_header(&cinfo, TRUE);
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so four-channel
    // pictures come out as CMYK and are converted in the row loop.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Bytes per pixel before conversion. The test against 3 below already covers grey and colour;
    // only the 4 of CMYK is stricter. Passing the test against 3 also keeps the subtraction from
    // max_bytes from going below zero.
    const std::uint64_t native = cmyk ? 4 : (cinfo.num_components == 1 ? 1 : 3);
    // A picture of several scans (progressive above all) keeps its coefficients beside the pixels; both
    // share the bound. The pixels' size is checked first, so the coefficients' cannot overflow.
    if (exceeds(cinfo.image_width, cinfo.image_height, native, max_bytes) ||
        exceeds(cinfo.image_width, cinfo.image_height, 3, max_bytes) ||
        jpeg_coefficient_bytes(cinfo) > max_bytes - std::uint64_t{cinfo.image_width} * cinfo.image_height * 3) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    // Fixes the output size and component count read next. For a picture of several scans it also
    // takes in all the scans, which is where the scan guard matters most.
    jpeg_start_decompress(&cinfo);
    const std::uint64_t width = cinfo.output_width;
    const std::uint64_t height = cinfo.output_height;
    const auto components = static_cast<std::uint64_t>(cinfo.output_components);
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width * height * 3));
    line.resize(static_cast<std::size_t>(width * components));
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const std::uint64_t y = cinfo.output_scanline;
        JSAMPROW row = line.data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
        std::uint8_t* dst = out.rgb.data() + y * width * 3;
        if (components == 3) {
            std::memcpy(dst, line.data(), static_cast<std::size_t>(width * 3));
        } else {
            // Adobe CMYK is stored inverted: each channel times the key gives the colour.
            for (std::uint64_t x = 0; x < width; ++x) {
                const std::uint8_t* p = &line[x * 4];
                // A channel of 200 with a key of 128 gives 200 * 128 / 255 = 100. A key of 255
                // leaves the channel as it is, and a key of 0 gives black.
                for (int c = 0; c < 3; ++c) dst[x * 3 + c] = static_cast<std::uint8_t>(p[c] * p[3] / 255);
            }
        }
    }
    // Reads on to the end marker, still under the setjmp, so data found cut short here also gives
    // no picture.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// ---- GIF

int gif_read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t want = static_cast<std::size_t>(n < 0 ? 0 : n);
    // Near the end this hands over fewer bytes than asked; giflib compares the count and reports
    // the failure itself.
    const std::size_t take = std::min(want, in->size - in->pos);
    std::memcpy(out, in->data + in->pos, take);
    in->pos += take;
    return static_cast<int>(take);
}

// Closes the GIF on every exit from decode_gif. A destructor works here because giflib reports
// errors by return value and does not jump over it.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif != nullptr) DGifCloseFile(gif, &err);
    }
};

std::optional<RgbPicture> decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    // Declared before the closer so that it outlives the GIF handle, which keeps its address as
    // UserData.
    MemoryInput input{bytes.data(), bytes.size()};
    int error = 0;
    GifCloser gif{DGifOpen(&input, gif_read_memory, &error)};
    if (gif.gif == nullptr) return std::nullopt;
    // Clamped before the cast, since a negative int would turn into a huge unsigned size.
    const auto width = static_cast<std::uint64_t>(std::max(gif.gif->SWidth, 0));
    const auto height = static_cast<std::uint64_t>(std::max(gif.gif->SHeight, 0));
    // The first frame is composed onto an RGBA canvas of the logical screen. A screen of no pixels
    // would give the hash of nothing.
    if (width == 0 || height == 0 || exceeds(width, height, 4, max_bytes)) return std::nullopt;
    // Lies outside the index range, so nothing is transparent until a graphics control extension
    // names a colour. That extension precedes its frame, so the value has to survive from one
    // record to the next.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.gif, &type) == GIF_ERROR) return std::nullopt;
        // The file ended before any frame came up.
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.gif, &code, &ext) == GIF_ERROR) return std::nullopt;
            // ext[0] is the length of the sub-block and its data starts at ext[1]; the transparent
            // colour is read only if four data bytes are there.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read off, or the next DGifGetRecordType would take
            // extension data for a record type.
            while (ext != nullptr) {
                if (DGifGetExtensionNext(gif.gif, &ext) == GIF_ERROR) return std::nullopt;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.gif) == GIF_ERROR) return std::nullopt;
        const GifImageDesc& desc = gif.gif->Image;
        // A frame's own colour table takes precedence over the one shared by the whole file.
        const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif.gif->SColorMap;
        if (colors == nullptr || desc.Width < 0 || desc.Height < 0) return std::nullopt;
        // The frame is decoded whole, whatever of it the screen shows: it is held to the screen's bound.
        if (exceeds(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height), 4, max_bytes))
            return std::nullopt;
        RgbPicture out;
        out.width = width;
        out.height = height;
        // Zero filling supplies the black for every pixel the loops below skip.
        out.rgb.assign(static_cast<std::size_t>(width * height * 3), 0);
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        std::vector<int> order;
        // The order list maps the n-th decoded line to its row in the frame. Interlaced lines come
        // in four passes: for a height of 8 the rows are 0, then 4, then 2 and 6, then 1, 3, 5 and
        // 7.
        if (desc.Interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1};
            static constexpr int kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass) {
                for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < desc.Height; ++y) order.push_back(y);
        }
        for (const int fy : order) {
            // Lines that fall off the screen are decoded too, because the compressed stream can
            // only be read in sequence.
            if (desc.Width > 0 && DGifGetLine(gif.gif, line.data(), desc.Width) == GIF_ERROR) return std::nullopt;
            // Widened to 64 bits so that adding the frame's offset cannot overflow, and signed so
            // that a row above the screen shows up as negative.
            const std::int64_t cy = static_cast<std::int64_t>(desc.Top) + fy;
            if (cy < 0 || static_cast<std::uint64_t>(cy) >= height) continue;
            for (int fx = 0; fx < desc.Width; ++fx) {
                const std::int64_t cx = static_cast<std::int64_t>(desc.Left) + fx;
                if (cx < 0 || static_cast<std::uint64_t>(cx) >= width) continue;
                const int index = line[static_cast<std::size_t>(fx)];
                // An index past the end of the colour table has no colour to read, so its pixel
                // stays black like a transparent one.
                if (index == transparent || index >= colors->ColorCount) continue;
                const GifColorType& c = colors->Colors[index];
                std::uint8_t* dst =
                    &out.rgb[(static_cast<std::uint64_t>(cy) * width + static_cast<std::uint64_t>(cx)) * 3];
                dst[0] = c.Red;
                dst[1] = c.Green;
                dst[2] = c.Blue;
            }
        }
        // Leaves the record loop with the first frame; later frames are not read.
        return out;
    }
}

}  // namespace

std::optional<PictureFormat> guess_picture_format(std::span<const std::uint8_t> bytes) {
    const auto starts = [&](std::string_view magic) {
        // The size test comes first, so input shorter than a signature, or empty, does not match
        // and is not read past its end.
        return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n")) return PictureFormat::Png;
    if (starts("\xff\xd8\xff")) return PictureFormat::Jpeg;
    if (starts("GIF87a") || starts("GIF89a")) return PictureFormat::Gif;
    return std::nullopt;
}

namespace {

// PNG and JPEG store numbers high byte first, GIF low byte first: the bytes 01 02 are 258 for be16
// and 513 for le16. The callers check that the bytes exist.
std::uint64_t be16(const std::uint8_t* p) { return (std::uint64_t{p[0]} << 8) | p[1]; }
std::uint64_t be32(const std::uint8_t* p) { return (be16(p) << 16) | be16(p + 2); }
std::uint64_t le16(const std::uint8_t* p) { return (std::uint64_t{p[1]} << 8) | p[0]; }

// Saturating: a header may claim any size.
std::uint64_t pixel_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel) {
    if (width == 0 || height == 0) return 0;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    if (width > max / height) return max;
    const std::uint64_t pixels = width * height;
    return pixels > max / per_pixel ? max : pixels * per_pixel;
}

// The range c0 to cf holds the frame headers except for three codes: c4 defines Huffman tables, c8
// is reserved and cc sets arithmetic coding conditions.
bool is_frame_marker(std::uint8_t m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

// Walks the segments from just after the two-byte start marker until a frame header turns up.
// Running out of bytes gives none, so a frame that lies beyond the supplied bytes is not found.
std::optional<PictureHeader> jpeg_header(std::span<const std::uint8_t> b) {
    std::size_t i = 2;
    while (i + 4 <= b.size()) {
        if (b[i] != 0xff) return std::nullopt;
        const std::uint8_t marker = b[i + 1];
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        // These markers stand alone with no length field, so just their two bytes are skipped.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            i += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // no frame before the image data
        const std::uint64_t length = be16(&b[i + 2]);
        if (is_frame_marker(marker)) {
            // The component count at i + 9 is the last byte read from the frame header; height
            // sits at i + 5 and width at i + 7, after the marker, the length and the sample
            // precision.
            if (i + 10 > b.size()) return std::nullopt;
            PictureHeader h{PictureFormat::Jpeg, be16(&b[i + 7]), be16(&b[i + 5]), 0};
            const std::uint64_t components = b[i + 9];
            // RGB and luminance, and for a progressive or arithmetic frame two bytes per coefficient.
            const bool whole_image_coefficients = marker != 0xc0 && marker != 0xc1;
            // A progressive frame of three components counts 4 + 2 * 3 = 10 bytes per pixel, so
            // 1000 x 1000 pixels give 10,000,000; a baseline frame (c0) counts 4.
            h.decode_bytes = pixel_bytes(h.width, h.height, 4 + (whole_image_coefficients ? 2 * components : 0));
            return h;
        }
        // The length counts its own two bytes but not the marker, hence the 2: a segment at 2 with
        // length 16 is followed by one at 20. The position advances even for a length of 0, so the
        // walk ends.
        i += 2 + static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureHeader> read_picture_header(std::span<const std::uint8_t> head) {
    const auto format = guess_picture_format(head);
    if (!format) return std::nullopt;
    switch (*format) {
        case PictureFormat::Png: {
            // Signature, then the IHDR chunk: length, "IHDR", width, height.
            if (head.size() < 24 || std::memcmp(&head[12], "IHDR", 4) != 0) return std::nullopt;
            // The 8-byte signature, 4-byte length and 4-byte type put the width at 16 and the
            // height at 20.
            PictureHeader h{PictureFormat::Png, be32(&head[16]), be32(&head[20]), 0};
            h.decode_bytes = pixel_bytes(h.width, h.height, 4);  // RGB and luminance
            return h;
        }
        case PictureFormat::Gif: {
            if (head.size() < 10) return std::nullopt;
            // The screen size follows the 6-byte signature. The 9 bytes per pixel below are 4 + 1
            // + 3 + 1, with the frame taken to be as large as the screen.
            PictureHeader h{PictureFormat::Gif, le16(&head[6]), le16(&head[8]), 0};
            // The RGBA canvas, the frame's indexes, the RGB picture and its luminance.
            h.decode_bytes = pixel_bytes(h.width, h.height, 9);
            return h;
        }
        case PictureFormat::Jpeg: return jpeg_header(head);
    }
    return std::nullopt;
}

// Tests the size alone, at the GIF canvas's 4 bytes or the RGB output's 3. The PNG and JPEG
// decoders also weigh the native pixel layout and the coefficients, so false here does not promise
// a decoded picture.
bool picture_exceeds_bound(const PictureHeader& header, std::uint64_t max_bytes) {
    return exceeds(header.width, header.height, header.format == PictureFormat::Gif ? 4 : 3, max_bytes);
}

// The bound is handed to the chosen decoder, which applies it to its own buffers; unknown formats,
// pictures over the bound and damaged data all give the same empty result.
std::optional<RgbPicture> decode_picture(std::span<const std::uint8_t> bytes, std::uint64_t max_bytes) {
    const auto format = guess_picture_format(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
        case PictureFormat::Png: return decode_png(bytes, max_bytes);
        case PictureFormat::Jpeg: return decode_jpeg(bytes, max_bytes);
        case PictureFormat::Gif: return decode_gif(bytes, max_bytes);
    }
    return std::nullopt;
}

}  // namespace ondrel

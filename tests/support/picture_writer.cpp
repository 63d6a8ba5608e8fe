/*
 * Encodes raw samples into PNG, GIF and JPEG files held in strings, through libpng, giflib and
 * libjpeg. For PNG and GIF the library calls back with chunks, and the callback finds the output
 * string through the library's user pointer; JPEG data collects in a buffer that libjpeg allocates
 * and is copied at the end. Samples are taken row by row without padding, and their number is not
 * compared with the dimensions, so callers must supply a full set.
 */
#include "support/picture_writer.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace ondrel::testing {

namespace {
void png_append(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
// Needed although there is nothing to flush: given a null flush function, libpng uses its default,
// which treats the io pointer as a FILE*.
void png_flush_noop(png_structp) {}

int gif_append(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
    // giflib takes any count other than n as a failed write.
    return n;
}
}  // namespace

std::string png_bytes(unsigned width, unsigned height, int channels, int bit_depth,
                      const std::vector<std::uint16_t>& samples) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png write");
    png_set_write_fn(png, &out, png_append, png_flush_noop);
    // Indexed by the number of channels, so 3 selects RGB. Slot 0 is a filler, and channels must
    // be 1 to 4.
    static constexpr int kTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(png, info, width, height, bit_depth, kTypes[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t per_row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Samples take two bytes at depth 16 and one otherwise. PNG wants the high byte first, so
    // 0x1234 is stored as 0x12, 0x34.
    std::vector<std::uint8_t> row(per_row * (bit_depth == 16 ? 2 : 1));
    for (unsigned y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < per_row; ++i) {
            const std::uint16_t v = samples[y * per_row + i];
            if (bit_depth == 16) {
                row[2 * i] = static_cast<std::uint8_t>(v >> 8);
                row[2 * i + 1] = static_cast<std::uint8_t>(v & 0xff);
            } else {
                row[i] = static_cast<std::uint8_t>(v);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string grey_png(unsigned width, unsigned height, const std::vector<std::uint8_t>& grey) {
    // The range constructor widens each byte to the 16-bit samples png_bytes takes; the values
    // stay the same.
    return png_bytes(width, height, 1, 8, std::vector<std::uint16_t>(grey.begin(), grey.end()));
}

std::string gif_bytes(unsigned width, unsigned height, const std::vector<GifFrame>& frames) {
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gif_append, &err);
    if (gif == nullptr) throw std::runtime_error("gif open");
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    // Palette entry i is grey level i, so a frame's indexes can be read directly as grey values.
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i), static_cast<GifByteType>(i)};
    // Selects GIF89a, which the graphics control extension below belongs to. It must come before
    // the screen descriptor, as the version is written along with it.
    EGifSetGifVersion(gif, true);
    if (EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map) == GIF_ERROR) {
        throw std::runtime_error("gif screen");
    }
    for (const auto& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const auto n = EGifGCBToExtension(&gcb, ext);
        // A control block applies to the image that follows it, so it is written before the
        // frame's descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        EGifPutImageDesc(gif, static_cast<int>(f.left), static_cast<int>(f.top), static_cast<int>(f.width),
                         static_cast<int>(f.height), false, nullptr);
        std::vector<GifPixelType> line(f.width);
        for (unsigned y = 0; y < f.height; ++y) {
            // EGifPutLine takes a non-const row and may mask its pixels in place, so it gets a
            // scratch copy and the caller's frame stays as it was.
            std::memcpy(line.data(), &f.indexes[y * f.width], f.width);
            EGifPutLine(gif, line.data(), static_cast<int>(f.width));
        }
    }
    EGifCloseFile(gif, &err);
    // giflib made its own copy of the palette for the screen descriptor, so this one is still ours
    // to free.
    GifFreeMapObject(map);
    return out;
}

namespace {

std::string jpeg_of(unsigned width, unsigned height, int components, const std::vector<std::uint8_t>& samples,
                    int quality, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one with malloc and grows it as needed. The pointer and
    // size are final after jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality and progression come
    // afterwards, or the defaults would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop. For an RGB picture 2
    // pixels wide the stride is 6, so row 3 starts at sample 18.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[cinfo.next_scanline * stride]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

}  // namespace

std::string grey_jpeg(unsigned width, unsigned height, const std::vector<std::uint8_t>& grey, int quality) {
    return jpeg_of(width, height, 1, grey, quality, false);
}

std::string rgb_jpeg(unsigned width, unsigned height, const std::vector<std::uint8_t>& rgb, bool progressive,
                     int quality) {
    return jpeg_of(width, height, 3, rgb, quality, progressive);
}

}  // namespace ondrel::testing

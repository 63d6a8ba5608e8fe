/*
 * Builds ZIP archives in memory, field by field, so that a test can choose the method, flags,
 * checksum and sizes of an entry, including ones that contradict its content. build_zip packs each
 * entry, appends its local header and data to the output and collects the matching central
 * directory record in a second string. That directory goes after the last entry, followed by the
 * zip64 records if an entry asks for them, and by the end record. ZIP numbers are little-endian,
 * whereas document_key_input writes its lengths big-endian.
 */
#include "support/zip_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace ondrel::testing {

namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string raw_deflate(const std::string& data, int level) {
    z_stream s{};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
    // what a ZIP entry holds.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string out(deflateBound(&s, data.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::string zstd_frame(const std::string& data, int level) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const auto n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    out.resize(n);
    return out;
}

std::string zstd_frames(const std::string& data, int level, std::size_t frames) {
    std::string out;
    // Rounds up, so the last frame may be shorter: 10 bytes in 3 frames gives a step of 4 and
    // frames of 4, 4 and 2 bytes. Fewer frames than asked can result: 5 bytes in 4 frames gives a
    // step of 2 and 3 frames.
    const std::size_t step = frames == 0 ? data.size() : (data.size() + frames - 1) / frames;
    // The test for an empty `out` lets empty data through once, so it still yields one frame.
    for (std::size_t at = 0; at < data.size() || out.empty(); at += step)
        out += zstd_frame(data.substr(at, step), level);
    return out;
}

std::string xz_stream(const std::string& data, int level) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t used = 0;
    if (lzma_easy_buffer_encode(static_cast<std::uint32_t>(level), LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size()) != LZMA_OK)
        throw std::runtime_error("xz");
    out.resize(used);
    return out;
}

void put64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

std::uint32_t crc32_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string build_zip(const std::vector<ZipEntry>& entries, const std::string& comment) {
    std::string out;
    std::string central;
    bool any_zip64 = false;
    for (const auto& e : entries) {
        std::string packed;
        switch (e.method) {
            case ZipMethod::Stored: packed = e.content; break;
            case ZipMethod::Deflate: packed = raw_deflate(e.content, e.level); break;
            case ZipMethod::Zstd: packed = zstd_frames(e.content, e.level, e.frames); break;
            // xz presets end at 9, while zstd, which shares the `level` field, accepts higher
            // ones.
            case ZipMethod::Xz: packed = xz_stream(e.content, std::min(e.level, 9)); break;
        }
        // Runs after packing, so the recorded packed size is that of the changed bytes, while the
        // checksum and plain size still come from the original content unless overridden.
        if (e.mangle) e.mangle(packed);
        const std::uint32_t crc = e.crc_override.value_or(crc32_of(e.content));
        const std::uint64_t size = e.declared_size.value_or(e.content.size());
        std::uint16_t flags = 0;
        if (e.utf8_flag) flags |= 0x0800;
        if (e.encrypted_flag) flags |= 0x0001;
        // Taken before the local header is written, as the directory must point at the header's
        // first byte.
        const std::uint64_t offset = out.size();
        const std::uint16_t version = e.method == ZipMethod::Zstd || e.method == ZipMethod::Xz ? 63
                                      : e.zip64_fields                                         ? 45
                                                                                               : 20;
        any_zip64 = any_zip64 || e.zip64_fields;
        // All ones in a 32-bit field sends the reader to the zip64 extra field for the real value.
        // Without zip64 the value must fit in 32 bits.
        const auto narrow = [&](std::uint64_t v) {
            return e.zip64_fields ? 0xffffffffu : static_cast<std::uint32_t>(v);
        };
        std::string local_extra;
        std::string central_extra;
        if (e.zip64_fields) {
            put16(local_extra, 0x0001);
            // The length counts the values only: two of 8 bytes here, three in the central copy,
            // which adds the offset. Plain size comes before packed size, the reverse of the
            // headers.
            put16(local_extra, 16);
            put64(local_extra, size);
            put64(local_extra, packed.size());
            put16(central_extra, 0x0001);
            put16(central_extra, 24);
            put64(central_extra, size);
            put64(central_extra, packed.size());
            put64(central_extra, offset);
        }

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, flags);
        put16(out, static_cast<std::uint16_t>(e.method));
        put16(out, 0);     // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, crc);
        put32(out, narrow(packed.size()));
        put32(out, narrow(size));
        put16(out, static_cast<std::uint16_t>(e.name.size()));
        put16(out, static_cast<std::uint16_t>(local_extra.size()));
        out += e.name;
        out += local_extra;
        out += packed;

        put32(central, 0x02014b50);
        put16(central, 0x031e);  // made by: unix
        put16(central, version);
        put16(central, flags);
        put16(central, static_cast<std::uint16_t>(e.method));
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, narrow(packed.size()));
        put32(central, narrow(size));
        put16(central, static_cast<std::uint16_t>(e.name.size()));
        put16(central, static_cast<std::uint16_t>(central_extra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        // The high half is a Unix mode, which goes with the "made by" value above: 0x41ed is a
        // directory with 0755, 0x81a4 a regular file with 0644. The low 0x10 is the DOS directory
        // bit.
        put32(central, e.name.ends_with('/') ? 0x41ed0010u : 0x81a40000u);
        put32(central, narrow(offset));
        central += e.name;
        central += central_extra;
    }
    const std::uint64_t cd_offset = out.size();
    out += central;
    if (any_zip64) {
        const std::uint64_t record_offset = out.size();
        put32(out, 0x06064b50);
        // The size of the record after this field: 2+2+4+4+8+8+8+8 = 44 bytes.
        put64(out, 44);
        put16(out, 0x031e);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, cd_offset);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // One entry with zip64 fields switches the whole end record to all ones; large counts or sizes
    // alone do not. With no entries, the archive is just this 22-byte record plus the comment.
    put16(out, any_zip64 ? 0xffff : static_cast<std::uint16_t>(entries.size()));
    put16(out, any_zip64 ? 0xffff : static_cast<std::uint16_t>(entries.size()));
    put32(out, any_zip64 ? 0xffffffffu : static_cast<std::uint32_t>(central.size()));
    put32(out, any_zip64 ? 0xffffffffu : static_cast<std::uint32_t>(cd_offset));
    put16(out, static_cast<std::uint16_t>(comment.size()));
    out += comment;
    return out;
}

// The lengths keep names and contents apart: ("ab", "c") and ("a", "bc") join to the same letters
// but give different output. The latter takes 8+1+8+2 = 19 bytes. Pairs are written in the order
// given, so the caller has to sort them.
std::string document_key_input(const std::vector<std::pair<std::string, std::string>>& sorted) {
    std::string out;
    const auto be = [&](std::uint64_t n) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    };
    for (const auto& [name, content] : sorted) {
        be(name.size());
        out += name;
        be(content.size());
        out += content;
    }
    return out;
}

}  // namespace ondrel::testing

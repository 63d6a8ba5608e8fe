#include "support/zip_builder.hpp"

#include <stdexcept>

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

}  // namespace

std::uint32_t crc32_of(const std::string& data) {
    return static_cast<std::uint32_t>(
        ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string build_zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        std::string packed;
        switch (e.method) {
            case ZipMethod::Stored: packed = e.content; break;
            case ZipMethod::Deflate: packed = raw_deflate(e.content, e.level); break;
            case ZipMethod::Zstd: packed = zstd_frame(e.content, e.level); break;
        }
        const std::uint32_t crc = e.crc_override.value_or(crc32_of(e.content));
        std::uint16_t flags = 0;
        if (e.utf8_flag) flags |= 0x0800;
        if (e.encrypted_flag) flags |= 0x0001;
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t version = e.method == ZipMethod::Zstd ? 63 : 20;

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, flags);
        put16(out, static_cast<std::uint16_t>(e.method));
        put16(out, 0);  // time
        put16(out, 0x21);  // date: 1980-01-01
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(e.content.size()));
        put16(out, static_cast<std::uint16_t>(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += packed;

        put32(central, 0x02014b50);
        put16(central, 0x031e);  // made by: unix
        put16(central, version);
        put16(central, flags);
        put16(central, static_cast<std::uint16_t>(e.method));
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(packed.size()));
        put32(central, static_cast<std::uint32_t>(e.content.size()));
        put16(central, static_cast<std::uint16_t>(e.name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, e.name.ends_with('/') ? 0x41ed0010u : 0x81a40000u);
        put32(central, offset);
        central += e.name;
    }
    const auto cd_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put16(out, static_cast<std::uint16_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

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

/*
 * Runs zlib over whole buffers: decoding fills a string that doubles up to a given limit, encoding
 * takes a single call into a string sized for the worst case.
 */
#include "commands/pdf_operations/page_ops/copying/flate.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace ondrel::pdf::copying {

std::optional<std::string> inflate_all(std::string_view data, std::size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string out;
    // The first guess is four times the input, at least 4096 bytes and at most the limit: 1000
    // bytes of input start with 4096, 2000 with 8000.
    out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(4096, data.size() * 4)));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::size_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (produced == out.size()) {
            // Leaving here keeps rc at Z_OK, which the test after the loop turns into nullopt.
            if (out.size() >= limit) break;
            out.resize(std::min(limit, out.size() * 2));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z.avail_out = static_cast<uInt>(out.size() - produced);
        rc = ::inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ends before the stream does
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

std::string deflate_all(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        throw std::runtime_error("deflate failed");
    }
    // compress2 has set size to the bytes it used, so the unused rest of the bound is cut off.
    out.resize(size);
    return out;
}

}  // namespace ondrel::pdf::copying

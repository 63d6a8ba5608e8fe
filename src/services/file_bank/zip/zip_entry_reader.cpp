#include "services/file_bank/zip/zip_entry_reader.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <zlib.h>
#include <zstd.h>

namespace ondrel {

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 16;

// The compressed bytes of one entry, read a chunk at a time.
class CompressedInput {
public:
    CompressedInput(const ZipSource& source, std::uint64_t start, std::uint64_t length)
        : source_(source),
          next_(start),
          left_(length),
          buffer_(static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunk))) {}

    std::uint64_t left() const { return left_; }
    // The next chunk; empty at the end or when it cannot be read (`failed()` tells which).
    std::span<const std::uint8_t> next() {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
        if (n == 0) return {};
        if (!source_.read_at(next_, std::span(buffer_.data(), n))) {
            failed_ = true;
            left_ = 0;
            return {};
        }
        next_ += n;
        left_ -= n;
        return std::span(buffer_.data(), n);
    }
    bool failed() const { return failed_; }

private:
    const ZipSource& source_;
    std::uint64_t next_;
    std::uint64_t left_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
};

// Counts, checks and passes on what an entry expands to; never more than the recorded size.
class CheckedOutput {
public:
    CheckedOutput(const ZipDirectoryEntry& entry, const ZipContentSink& sink)
        : expected_(entry.uncompressed_size), sink_(sink) {}

    bool put(std::span<const std::uint8_t> piece) {
        if (piece.empty()) return true;
        if (piece.size() > expected_ - written_) return false;
        written_ += piece.size();
        crc_ = ::crc32_z(crc_, piece.data(), piece.size());
        sink_(piece);
        return true;
    }
    bool complete(std::uint32_t expected_crc) const { return written_ == expected_ && crc_ == expected_crc; }

private:
    std::uint64_t expected_;
    std::uint64_t written_ = 0;
    uLong crc_ = ::crc32_z(0, nullptr, 0);
    const ZipContentSink& sink_;
};

bool copy_stored(CompressedInput& input, CheckedOutput& output) {
    while (input.left() > 0) {
        if (!output.put(input.next())) return false;
    }
    return !input.failed();
}

struct InflateEnd {
    void operator()(z_stream* s) const {
        ::inflateEnd(s);
        delete s;
    }
};

bool inflate_raw(CompressedInput& input, CheckedOutput& output) {
    std::unique_ptr<z_stream, InflateEnd> stream;
    {
        auto s = std::make_unique<z_stream>();
        if (::inflateInit2(s.get(), -MAX_WBITS) != Z_OK) return false;
        stream.reset(s.release());
    }
    std::vector<std::uint8_t> out(kChunk);
    std::span<const std::uint8_t> in;
    for (;;) {
        if (stream->avail_in == 0) {
            in = input.next();
            if (input.failed()) return false;
            stream->next_in = const_cast<Bytef*>(in.data());
            stream->avail_in = static_cast<uInt>(in.size());
        }
        stream->next_out = out.data();
        stream->avail_out = static_cast<uInt>(out.size());
        const int r = ::inflate(stream.get(), Z_NO_FLUSH);
        if (!output.put(std::span(out.data(), out.size() - stream->avail_out))) return false;
        // The stream must end exactly where the entry's compressed bytes do.
        if (r == Z_STREAM_END) return stream->avail_in == 0 && input.left() == 0;
        if (r == Z_BUF_ERROR && stream->avail_in == 0 && input.left() == 0) return false;  // truncated
        if (r != Z_OK && r != Z_BUF_ERROR) return false;
    }
}

struct ZstdFree {
    void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};

// One or more frames, which together must use up the entry's compressed bytes.
bool decompress_zstd(CompressedInput& input, CheckedOutput& output) {
    std::unique_ptr<ZSTD_DCtx, ZstdFree> context(ZSTD_createDCtx());
    if (!context) return false;
    std::vector<std::uint8_t> out(ZSTD_DStreamOutSize());
    ZSTD_inBuffer in{nullptr, 0, 0};
    std::size_t frame_left = 1;  // ZSTD_decompressStream's hint: 0 once a frame is complete
    for (;;) {
        if (in.pos == in.size && input.left() > 0) {
            const auto chunk = input.next();
            if (input.failed()) return false;
            in = ZSTD_inBuffer{chunk.data(), chunk.size(), 0};
        }
        const bool no_more_input = in.pos == in.size && input.left() == 0;
        if (no_more_input && frame_left == 0) return true;
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        frame_left = ZSTD_decompressStream(context.get(), &o, &in);
        if (ZSTD_isError(frame_left)) return false;
        if (!output.put(std::span(out.data(), o.pos))) return false;
        // Out of input with the frame unfinished and nothing more to flush: the data is truncated.
        if (no_more_input && frame_left != 0 && o.pos < o.size) return false;
    }
}

}  // namespace

bool can_stream_zip_entry(const ZipDirectoryEntry& entry) {
    return entry.method == kZipMethodStored || entry.method == kZipMethodDeflate || entry.method == kZipMethodZstd;
}

bool stream_zip_entry(const ZipSource& source, const ZipDirectoryEntry& entry, std::uint64_t max_output,
                      const ZipContentSink& sink) {
    if (entry.encrypted() || !can_stream_zip_entry(entry)) return false;
    // The content must come to the recorded size, so a larger one is refused before any work.
    if (entry.uncompressed_size > max_output) return false;
    if (entry.method == kZipMethodStored && entry.compressed_size != entry.uncompressed_size) return false;
    if (entry.data_offset > source.size() || entry.compressed_size > source.size() - entry.data_offset) return false;
    CompressedInput input(source, entry.data_offset, entry.compressed_size);
    CheckedOutput output(entry, sink);
    bool ok = false;
    switch (entry.method) {
        case kZipMethodStored: ok = copy_stored(input, output); break;
        case kZipMethodDeflate: ok = inflate_raw(input, output); break;
        case kZipMethodZstd: ok = decompress_zstd(input, output); break;
        default: break;
    }
    return ok && output.complete(entry.crc32);
}

}  // namespace ondrel

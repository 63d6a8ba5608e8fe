#include "services/file_bank/content_key.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text/utf8.hpp"
#include "blake3.h"
#include "platform/fs/unique_fd.hpp"
#include "platform/locale/scoped_utf8_ctype.hpp"
#include "platform/locale/unicode_lower.hpp"
#include "services/file_bank/zip/zip_directory.hpp"
#include "services/file_bank/zip/zip_entry_reader.hpp"
#include "services/file_bank/zip/zip_source.hpp"

namespace ondrel {

namespace {

constexpr std::size_t kEntryChunk = 1 << 16;

std::string hex_digest(blake3_hasher& hasher) {
    std::array<std::uint8_t, BLAKE3_OUT_LEN> out{};
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(out.size() * 2, '0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        text[2 * i] = kDigits[out[i] >> 4];
        text[2 * i + 1] = kDigits[out[i] & 0xf];
    }
    return text;
}

void feed_u64_be(blake3_hasher& hasher, std::uint64_t v) {
    std::array<std::uint8_t, 8> b{};
    for (int i = 7; i >= 0; --i) {
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xff);
        v >>= 8;
    }
    blake3_hasher_update(&hasher, b.data(), b.size());
}

std::string_view without_trailing_slashes(std::string_view s) {
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

bool is_ignored_entry(std::string_view name) {
    const auto bare = without_trailing_slashes(name);
    for (const auto ignored : kIgnoredZipEntryPaths) {
        const auto path = without_trailing_slashes(ignored);
        if (bare == path) return true;
        if (bare.size() > path.size() && bare.starts_with(path) && bare[path.size()] == '/') return true;
    }
    return false;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

// Opens a fresh reader over the same archive each time it is called; null when it does not open.
using ArchiveOpener = std::function<ArchivePtr()>;

ArchivePtr new_zip_reader() {
    ArchivePtr a(archive_read_new());
    if (!a) return nullptr;
    archive_read_support_format_zip_seekable(a.get());
    // Names without the UTF-8 flag are code page 437, whatever the locale says.
    archive_read_set_options(a.get(), "zip:hdrcharset=CP437");
    return a;
}

ArchiveOpener memory_opener(std::span<const std::uint8_t> bytes) {
    return [bytes]() -> ArchivePtr {
        auto a = new_zip_reader();
        if (!a) return nullptr;
        if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return nullptr;
        return a;
    };
}

// libarchive reading an open file by offset: each reader keeps its own position, so several readers
// over one descriptor (one after another) never disturb each other or the descriptor's own offset.
struct FdArchiveInput {
    int fd;
    std::uint64_t size;
    std::uint64_t pos = 0;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kEntryChunk);
};

la_ssize_t fd_archive_read(archive*, void* data, const void** out) {
    auto* in = static_cast<FdArchiveInput*>(data);
    for (;;) {
        const ssize_t n = ::pread(in->fd, in->buffer.data(), in->buffer.size(), static_cast<off_t>(in->pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ARCHIVE_FATAL;
        in->pos += static_cast<std::uint64_t>(n);
        *out = in->buffer.data();
        return n;
    }
}

la_int64_t fd_archive_seek(archive*, void* data, la_int64_t offset, int whence) {
    auto* in = static_cast<FdArchiveInput*>(data);
    const la_int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<la_int64_t>(in->pos)
                                                 : static_cast<la_int64_t>(in->size);
    if (offset < -base) return ARCHIVE_FATAL;
    in->pos = static_cast<std::uint64_t>(base + offset);
    return static_cast<la_int64_t>(in->pos);
}

la_int64_t fd_archive_skip(archive*, void* data, la_int64_t request) {
    auto* in = static_cast<FdArchiveInput*>(data);
    if (request < 0) return 0;
    in->pos += static_cast<std::uint64_t>(request);
    return request;
}

int fd_archive_close(archive*, void* data) {
    delete static_cast<FdArchiveInput*>(data);
    return ARCHIVE_OK;
}

ArchiveOpener fd_opener(int fd, std::uint64_t size) {
    return [fd, size]() -> ArchivePtr {
        auto a = new_zip_reader();
        if (!a) return nullptr;
        auto* input = new FdArchiveInput{fd, size};
        archive_read_set_callback_data(a.get(), input);
        archive_read_set_read_callback(a.get(), fd_archive_read);
        archive_read_set_seek_callback(a.get(), fd_archive_seek);
        archive_read_set_skip_callback(a.get(), fd_archive_skip);
        // libarchive calls the close callback (which frees the input) whether or not the open succeeds.
        archive_read_set_close_callback(a.get(), fd_archive_close);
        if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
        return a;
    };
}

// Reads the current entry's data to its end; every negative return (a CRC mismatch is only a warning
// to libarchive) is a failure, and so is data past `max_output` bytes.
bool read_current_entry(archive* a, std::uint64_t max_output, const ZipContentSink& sink) {
    std::vector<std::uint8_t> buf(kEntryChunk);
    std::uint64_t total = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
        if (n == 0) return true;
        if (n < 0) return false;
        total += static_cast<std::uint64_t>(n);
        if (total > max_output) return false;
        sink(std::span(buf.data(), static_cast<std::size_t>(n)));
    }
}

// For the methods our own reader does not decode: the first entry libarchive lists under `name`.
bool read_with_libarchive(const ArchiveOpener& open, const std::string& name, std::uint64_t max_output,
                          const ZipContentSink& sink) {
    const ScopedUtf8Ctype utf8_names;
    auto a = open();
    if (!a) return false;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
        const char* listed = archive_entry_pathname_utf8(entry);
        if (listed == nullptr || name != listed) continue;
        if (archive_entry_is_encrypted(entry)) return false;
        return read_current_entry(a.get(), max_output, sink);
    }
}

struct ZipDocument {
    const ZipSource& source;
    ArchiveOpener libarchive;
};

struct SelectedEntry {
    std::string name;
    const ZipDirectoryEntry* entry;
};

bool read_selected_entry(const ZipDocument& doc, const SelectedEntry& item, std::uint64_t max_output,
                         const ZipContentSink& sink) {
    if (can_stream_zip_entry(*item.entry)) return stream_zip_entry(doc.source, *item.entry, max_output, sink);
    return read_with_libarchive(doc.libarchive, item.name, max_output, sink);
}

std::optional<std::string> zip_rule_key(const ZipDocument& doc, const ZipKeyLimits& limits) {
    const auto directory = read_zip_directory(doc.source);
    if (!directory) return std::nullopt;

    // A repeated name keeps its first entry in directory order.
    std::vector<SelectedEntry> selected;
    std::unordered_set<std::string> seen;
    for (const auto& entry : *directory) {
        auto name = entry.name();
        if (!name) return std::nullopt;
        if (name->ends_with('/') || is_ignored_entry(*name) || !seen.insert(*name).second) continue;
        if (entry.encrypted()) return std::nullopt;
        selected.push_back({std::move(*name), &entry});
    }
    std::sort(selected.begin(), selected.end(),
              [](const SelectedEntry& x, const SelectedEntry& y) { return x.name < y.name; });

    // Each entry is read whole (checked and measured) before its length is fed; one that does not fit the
    // buffer budget is decompressed a second time to feed its content.
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    std::uint64_t total = 0;
    for (const auto& item : selected) {
        std::string held;
        bool buffered = true;
        std::uint64_t length = 0;
        const bool ok =
            read_selected_entry(doc, item, limits.max_total - total, [&](std::span<const std::uint8_t> piece) {
                length += piece.size();
                if (buffered && held.size() + piece.size() <= limits.buffer_budget) {
                    held.append(reinterpret_cast<const char*>(piece.data()), piece.size());
                } else if (buffered) {
                    buffered = false;
                    std::string().swap(held);
                }
            });
        if (!ok) return std::nullopt;
        total += length;
        feed_u64_be(hasher, item.name.size());
        blake3_hasher_update(&hasher, item.name.data(), item.name.size());
        feed_u64_be(hasher, length);
        if (buffered) {
            blake3_hasher_update(&hasher, held.data(), held.size());
            continue;
        }
        std::uint64_t again = 0;
        const bool same = read_selected_entry(doc, item, length, [&](std::span<const std::uint8_t> piece) {
            again += piece.size();
            blake3_hasher_update(&hasher, piece.data(), piece.size());
        });
        if (!same || again != length) return std::nullopt;
    }
    return hex_digest(hasher);
}

// Bytes read per call by the thread that hashes; allocated once per thread, so a scan that hashes many
// small files does not allocate (or clear) a buffer per file. Large files are read into it too rather than
// hashed through a mapping: the SIMD hasher spends about three times the CPU time on mapped pages as on a
// buffer that stays in the core's cache, far more than the copy into it costs.
constexpr std::size_t kReadBuffer = std::size_t{256} << 10;
// From this size on the kernel is told the file is read in sequence, so a cold file is read ahead further.
constexpr std::uint64_t kSequentialFrom = kReadBuffer;

std::span<std::uint8_t> thread_read_buffer() {
    thread_local const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kReadBuffer);
    return {buffer.get(), kReadBuffer};
}

Result<std::string> plain_key_by_reads(int fd, std::uint64_t size) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    const auto buf = thread_read_buffer();
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(total));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        blake3_hasher_update(&hasher, buf.data(), static_cast<std::size_t>(n));
        total += static_cast<std::uint64_t>(n);
        // A short read of a regular file that reached its size is its end: spares the call that answers 0.
        if (static_cast<std::size_t>(n) < buf.size() && total >= size) break;
    }
    return hex_digest(hasher);
}

Result<std::string> plain_key_of_open_file(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(AppError::from_errno(errno));
    if (S_ISDIR(st.st_mode)) return fail(AppError::from_errno(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(AppError::io("Not a regular file"));
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    if (size >= kSequentialFrom) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return plain_key_by_reads(fd, size);
}

}  // namespace

std::optional<std::string> file_extension_of(const std::filesystem::path& path) {
    std::string_view text = path.native();
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    const auto slash = text.rfind('/');
    const auto name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const auto ext = name.substr(dot + 1);
    if (!text::is_valid_utf8_without_nul(ext)) return std::string();
    return std::string(ext);
}

bool uses_zip_rule(std::string_view extension) {
    const auto lower = text::to_lower_unicode(extension);
    return lower == "docx" || lower == "xlsx";
}

std::string blake3_hex(std::span<const std::uint8_t> bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    return hex_digest(hasher);
}

std::string compute_content_hash(std::span<const std::uint8_t> bytes, std::string_view extension) {
    return compute_content_hash(bytes, extension, ZipKeyLimits{});
}

std::string compute_content_hash(std::span<const std::uint8_t> bytes, std::string_view extension,
                                 const ZipKeyLimits& limits) {
    if (uses_zip_rule(extension)) {
        const MemoryZipSource source(bytes);
        if (auto key = zip_rule_key(ZipDocument{source, memory_opener(bytes)}, limits)) return *key;
    }
    return blake3_hex(bytes);
}

Result<std::string> compute_content_hash_of_open_file(int fd, std::string_view extension) {
    if (uses_zip_rule(extension)) {
        if (auto source = FileZipSource::over(fd)) {
            if (auto key = zip_rule_key(ZipDocument{*source, fd_opener(fd, source->size())}, ZipKeyLimits{}))
                return *key;
        }
    }
    return plain_key_of_open_file(fd);
}

Result<std::string> compute_content_hash_of_file(const std::filesystem::path& path, std::string_view extension) {
    // Never blocks on a pipe or a device that took a document's name; only plain files are read.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) return fail(AppError::from_errno(errno));
    return compute_content_hash_of_open_file(file.get(), extension);
}

}  // namespace ondrel

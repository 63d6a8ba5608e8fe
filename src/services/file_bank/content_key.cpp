#include "services/file_bank/content_key.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include "blake3.h"
#include "lib/text/unicode_lower.hpp"
#include "platform/locale/scoped_utf8_ctype.hpp"

namespace ondrel {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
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

ArchiveOpener file_opener(const std::filesystem::path& path) {
    return [path]() -> ArchivePtr {
        auto a = new_zip_reader();
        if (!a) return nullptr;
        if (archive_read_open_filename(a.get(), path.c_str(), kEntryChunk) != ARCHIVE_OK) return nullptr;
        return a;
    };
}

// Reads the current entry's data to its end; every negative return (a CRC mismatch is only a warning
// to libarchive) is a failure. `sink` sees each piece; false when the entry cannot be read whole.
bool read_entry(archive* a, std::uint64_t& total, std::uint64_t max_total,
                const std::function<bool(const char*, std::size_t)>& sink) {
    std::vector<char> buf(kEntryChunk);
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
        if (n == 0) return true;
        if (n < 0) return false;
        total += static_cast<std::uint64_t>(n);
        if (total > max_total) return false;
        if (!sink(buf.data(), static_cast<std::size_t>(n))) return false;
    }
}

struct SelectedEntry {
    std::string name;
    std::size_t index = 0;  // position in the archive's listing
    std::uint64_t length = 0;
    bool buffered = false;
    std::string content;  // when buffered
};

// Moves the reader to the entry at `index`; false when the listing changed or broke.
bool seek_entry(archive* a, std::size_t index) {
    archive_entry* entry = nullptr;
    for (std::size_t i = 0;; ++i) {
        const int r = archive_read_next_header(a, &entry);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return false;
        if (i == index) return true;
    }
}

// libarchive does not recognise an archive without entries: just the end record (and its comment).
bool is_entry_free_zip(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 22 || bytes.size() > 22 + 0xffff) return false;
    const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8)); };
    return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 5 && bytes[3] == 6 && u16(8) == 0 && u16(10) == 0 &&
           22 + u16(20) == bytes.size();
}

std::optional<std::string> empty_input_key() {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    return hex_digest(hasher);
}

std::optional<std::string> zip_rule_key(const ArchiveOpener& open, const ZipKeyLimits& limits) {
    const ScopedUtf8Ctype utf8_names;
    auto a = open();
    if (!a) return std::nullopt;

    // One pass in archive order: select, check and measure each entry; a repeated name keeps its first entry.
    std::vector<SelectedEntry> selected;
    std::unordered_set<std::string> seen;
    std::uint64_t total = 0;
    std::uint64_t buffered_bytes = 0;
    archive_entry* entry = nullptr;
    for (std::size_t index = 0;; ++index) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return std::nullopt;
        const char* raw_name = archive_entry_pathname_utf8(entry);
        if (raw_name == nullptr) return std::nullopt;
        std::string name(raw_name);
        if (name.ends_with('/') || is_ignored_entry(name) || !seen.insert(name).second) continue;
        if (archive_entry_is_encrypted(entry)) return std::nullopt;

        SelectedEntry item{std::move(name), index, 0, true, {}};
        const std::uint64_t before = total;
        const bool ok = read_entry(a.get(), total, limits.max_total, [&](const char* data, std::size_t n) {
            if (item.buffered && buffered_bytes + n <= limits.buffer_budget) {
                item.content.append(data, n);
                buffered_bytes += n;
            } else if (item.buffered) {
                buffered_bytes -= item.content.size();
                item.buffered = false;
                std::string().swap(item.content);
            }
            return true;
        });
        if (!ok) return std::nullopt;
        item.length = total - before;
        selected.push_back(std::move(item));
    }

    std::sort(selected.begin(), selected.end(),
              [](const SelectedEntry& x, const SelectedEntry& y) { return x.name < y.name; });

    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    for (const auto& item : selected) {
        feed_u64_be(hasher, item.name.size());
        blake3_hasher_update(&hasher, item.name.data(), item.name.size());
        feed_u64_be(hasher, item.length);
        if (item.buffered) {
            blake3_hasher_update(&hasher, item.content.data(), item.content.size());
            continue;
        }
        auto again = open();
        if (!again || !seek_entry(again.get(), item.index)) return std::nullopt;
        std::uint64_t read = 0;
        const bool ok = read_entry(again.get(), read, limits.max_total, [&](const char* data, std::size_t n) {
            blake3_hasher_update(&hasher, data, n);
            return true;
        });
        if (!ok || read != item.length) return std::nullopt;
    }
    return hex_digest(hasher);
}

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

Result<std::string> plain_key_of_file(const std::filesystem::path& path) {
    FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return fail(AppError::from_errno(errno));
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    std::vector<std::uint8_t> buf(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(file.fd, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(AppError::from_errno(errno));
        }
        blake3_hasher_update(&hasher, buf.data(), static_cast<std::size_t>(n));
    }
    return hex_digest(hasher);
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
    if (!g_utf8_validate(ext.data(), static_cast<gssize>(ext.size()), nullptr)) return std::string();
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
        if (is_entry_free_zip(bytes)) return *empty_input_key();
        if (auto key = zip_rule_key(memory_opener(bytes), limits)) return *key;
    }
    return blake3_hex(bytes);
}

Result<std::string> compute_content_hash_of_file(const std::filesystem::path& path, std::string_view extension) {
    if (uses_zip_rule(extension)) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size <= 22 + 0xffff) {
            // Small enough to key in memory, which also covers an archive without entries.
            std::string bytes(size, '\0');
            FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
            if (file.fd < 0) return fail(AppError::from_errno(errno));
            std::size_t got = 0;
            while (got < bytes.size()) {
                const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return fail(AppError::from_errno(errno));
                if (n == 0) break;
                got += static_cast<std::size_t>(n);
            }
            bytes.resize(got);
            return compute_content_hash(bytes, extension);
        }
        if (auto key = zip_rule_key(file_opener(path), ZipKeyLimits{})) return *key;
    }
    return plain_key_of_file(path);
}

}  // namespace ondrel

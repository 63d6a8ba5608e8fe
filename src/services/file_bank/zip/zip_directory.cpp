#include "services/file_bank/zip/zip_directory.hpp"

#include <algorithm>
#include <array>

#include "base/text/utf8.hpp"
#include "services/file_bank/zip/cp437.hpp"

namespace ondrel {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalSize = 30;
constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// A directory is a few hundred bytes per entry; more than this is not a document.
constexpr std::uint64_t kMaxDirectorySize = std::uint64_t{256} << 20;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

struct DirectoryLocation {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // where the records after the directory start
};

// The last end record whose comment fits in the archive.
std::optional<std::uint64_t> find_end_record(const ZipSource& source) {
    const std::uint64_t size = source.size();
    if (size < kEndSize) return std::nullopt;
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
    std::vector<std::uint8_t> tail(tail_size);
    if (!source.read_at(size - tail_size, tail)) return std::nullopt;
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (le32(&tail[at]) != kEndSignature) continue;
        if (at + kEndSize + le16(&tail[at + 20]) <= tail.size()) return size - tail_size + at;
    }
    return std::nullopt;
}

std::optional<DirectoryLocation> read_zip64_location(const ZipSource& source, std::uint64_t end_at) {
    if (end_at < kZip64LocatorSize) return std::nullopt;
    std::array<std::uint8_t, kZip64LocatorSize> locator{};
    if (!source.read_at(end_at - kZip64LocatorSize, locator) || le32(locator.data()) != kZip64LocatorSignature)
        return std::nullopt;
    if (le32(&locator[4]) != 0 || le32(&locator[16]) > 1) return std::nullopt;  // other disks
    const std::uint64_t record_at = le64(&locator[8]);
    std::array<std::uint8_t, kZip64EndSize> record{};
    if (record_at > end_at - kZip64LocatorSize || !source.read_at(record_at, record) ||
        le32(record.data()) != kZip64EndSignature)
        return std::nullopt;
    if (le32(&record[16]) != 0 || le32(&record[20]) != 0) return std::nullopt;
    return DirectoryLocation{le64(&record[32]), le64(&record[40]), le64(&record[48]), record_at};
}

std::optional<DirectoryLocation> locate_directory(const ZipSource& source) {
    const auto end_at = find_end_record(source);
    if (!end_at) return std::nullopt;
    std::array<std::uint8_t, kEndSize> end{};
    if (!source.read_at(*end_at, end)) return std::nullopt;
    const std::uint16_t disk = le16(&end[4]);
    const std::uint16_t directory_disk = le16(&end[6]);
    const std::uint16_t entries = le16(&end[10]);
    const std::uint32_t size = le32(&end[12]);
    const std::uint32_t offset = le32(&end[16]);
    if (entries == 0xffff || size == 0xffffffff || offset == 0xffffffff) {
        if (auto zip64 = read_zip64_location(source, *end_at)) return zip64;
    }
    // Without the ZIP64 records no field may be saturated, the disk numbers included.
    if (disk != 0 || directory_disk != 0 || le16(&end[8]) != entries) return std::nullopt;
    return DirectoryLocation{entries, size, offset, *end_at};
}

// Replaces the 32-bit fields that are saturated by their values from the ZIP64 extra field.
bool apply_zip64_extra(const std::uint8_t* extra, std::size_t length, ZipDirectoryEntry& entry, bool wide_size,
                       bool wide_compressed, bool wide_offset) {
    if (!wide_size && !wide_compressed && !wide_offset) return true;
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint16_t id = le16(extra + at);
        const std::uint16_t data_length = le16(extra + at + 2);
        if (at + 4 + data_length > length) return false;
        if (id == kZip64ExtraId) {
            const std::uint8_t* p = extra + at + 4;
            std::size_t left = data_length;
            const auto take = [&](std::uint64_t& field) {
                if (left < 8) return false;
                field = le64(p);
                p += 8;
                left -= 8;
                return true;
            };
            return (!wide_size || take(entry.uncompressed_size)) && (!wide_compressed || take(entry.compressed_size)) &&
                   (!wide_offset || take(entry.local_header_offset));
        }
        at += 4 + data_length;
    }
    return false;
}

// Where an entry's local record lies: from its header to the end of its data (and data descriptor).
struct LocalSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The CRC and sizes a local header or data descriptor gives, as the directory must give them too.
struct LocalFacts {
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    bool matches(const ZipDirectoryEntry& e) const {
        return crc32 == e.crc32 && compressed_size == e.compressed_size && uncompressed_size == e.uncompressed_size;
    }
};

// The data descriptor after the entry's data (its signature optional, its sizes 8 bytes wide when the
// local header had ZIP64 fields); its end, or none when it is not there or disagrees with the directory.
std::optional<std::uint64_t> check_data_descriptor(const ZipSource& source, std::uint64_t directory_offset,
                                                   const ZipDirectoryEntry& entry, bool wide) {
    const std::uint64_t at = entry.data_offset + entry.compressed_size;
    std::array<std::uint8_t, 24> d{};
    const std::size_t body = wide ? 20 : 12;
    const auto fits = [&](std::uint64_t from, std::size_t n) {
        return from <= directory_offset && n <= directory_offset - from && source.read_at(from, std::span(d.data(), n));
    };
    std::uint64_t from = at;
    if (!fits(at, 4)) return std::nullopt;
    if (le32(d.data()) == kDataDescriptorSignature) from += 4;
    if (!fits(from, body)) return std::nullopt;
    const LocalFacts facts{le32(d.data()), wide ? le64(&d[4]) : le32(&d[4]), wide ? le64(&d[12]) : le32(&d[8])};
    if (!facts.matches(entry)) return std::nullopt;
    return from + body;
}

// Reads the entry's local header: it must name the entry and give its flags and method as the directory
// does, and its CRC and sizes too (from its ZIP64 field where it saturates them), unless a data descriptor
// after the data gives them, which must then agree (and the header's fields be zero or agree as well). Sets where the data starts; none when the header or
// the data does not fit before `directory_offset`.
std::optional<LocalSpan> read_local_header(const ZipSource& source, std::uint64_t directory_offset,
                                           ZipDirectoryEntry& entry) {
    std::array<std::uint8_t, kLocalSize> h{};
    if (entry.local_header_offset > directory_offset || directory_offset - entry.local_header_offset < kLocalSize ||
        !source.read_at(entry.local_header_offset, h) || le32(h.data()) != kLocalSignature)
        return std::nullopt;
    if (le16(&h[6]) != entry.flags || le16(&h[8]) != entry.method) return std::nullopt;
    const std::size_t name_length = le16(&h[26]);
    const std::size_t extra_length = le16(&h[28]);
    if (name_length != entry.raw_name.size()) return std::nullopt;
    const std::uint64_t header_end = entry.local_header_offset + kLocalSize + name_length + extra_length;
    if (header_end > directory_offset) return std::nullopt;
    std::vector<std::uint8_t> rest(name_length + extra_length);
    if (!source.read_at(entry.local_header_offset + kLocalSize, rest) ||
        !std::equal(entry.raw_name.begin(), entry.raw_name.end(), rest.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return std::nullopt;
    entry.data_offset = header_end;
    if (entry.compressed_size > directory_offset - entry.data_offset) return std::nullopt;

    ZipDirectoryEntry local;
    local.crc32 = le32(&h[14]);
    local.compressed_size = le32(&h[18]);
    local.uncompressed_size = le32(&h[22]);
    const bool wide_compressed = local.compressed_size == 0xffffffff;
    const bool wide_size = local.uncompressed_size == 0xffffffff;
    const bool wide = wide_compressed || wide_size;
    if (wide && !apply_zip64_extra(rest.data() + name_length, extra_length, local, wide_size, wide_compressed, false))
        return std::nullopt;
    const LocalSpan span{entry.local_header_offset, entry.data_offset + entry.compressed_size};
    if ((entry.flags & kDataDescriptorFlag) == 0) {
        if (!LocalFacts{local.crc32, local.compressed_size, local.uncompressed_size}.matches(entry))
            return std::nullopt;
        return span;
    }
    // With a data descriptor the header's fields may be left at zero; any it fills in must agree.
    if ((local.crc32 != 0 && local.crc32 != entry.crc32) ||
        (local.compressed_size != 0 && local.compressed_size != entry.compressed_size) ||
        (local.uncompressed_size != 0 && local.uncompressed_size != entry.uncompressed_size))
        return std::nullopt;
    const auto end = check_data_descriptor(source, directory_offset, entry, wide);
    if (!end) return std::nullopt;
    return LocalSpan{span.start, *end};
}

// No entry's local record reaches into the next one's.
bool records_apart(std::vector<LocalSpan> spans) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].end > spans[i].start) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ZipDirectoryEntry::name() const {
    if (raw_name.find('\0') != std::string::npos) return std::nullopt;
    if (!utf8_name()) return cp437_to_utf8(raw_name);
    if (!text::is_valid_utf8_without_nul(raw_name)) return std::nullopt;
    return raw_name;
}

std::optional<std::vector<ZipDirectoryEntry>> read_zip_directory(const ZipSource& source) {
    const auto where = locate_directory(source);
    if (!where || where->size > kMaxDirectorySize || where->offset > where->end ||
        where->size > where->end - where->offset)
        return std::nullopt;
    if (where->entries > where->size / kCentralSize) return std::nullopt;
    std::vector<std::uint8_t> directory(where->size);
    if (!source.read_at(where->offset, directory)) return std::nullopt;

    std::vector<ZipDirectoryEntry> entries;
    entries.reserve(where->entries);
    std::vector<LocalSpan> spans;
    spans.reserve(where->entries);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < where->entries; ++i) {
        if (directory.size() - at < kCentralSize) return std::nullopt;
        const std::uint8_t* r = &directory[at];
        if (le32(r) != kCentralSignature) return std::nullopt;
        const std::size_t name_length = le16(r + 28);
        const std::size_t extra_length = le16(r + 30);
        const std::size_t comment_length = le16(r + 32);
        const std::size_t record_size = kCentralSize + name_length + extra_length + comment_length;
        if (directory.size() - at < record_size) return std::nullopt;

        ZipDirectoryEntry entry;
        entry.flags = le16(r + 8);
        entry.method = le16(r + 10);
        entry.crc32 = le32(r + 16);
        entry.compressed_size = le32(r + 20);
        entry.uncompressed_size = le32(r + 24);
        entry.local_header_offset = le32(r + 42);
        const std::uint16_t disk = le16(r + 34);
        entry.raw_name.assign(reinterpret_cast<const char*>(r + kCentralSize), name_length);
        if (!apply_zip64_extra(r + kCentralSize + name_length, extra_length, entry,
                               entry.uncompressed_size == 0xffffffff, entry.compressed_size == 0xffffffff,
                               entry.local_header_offset == 0xffffffff))
            return std::nullopt;
        if (disk != 0 && disk != 0xffff) return std::nullopt;
        const auto span = read_local_header(source, where->offset, entry);
        if (!span) return std::nullopt;
        spans.push_back(*span);
        entries.push_back(std::move(entry));
        at += record_size;
    }
    // The count and the size must tell of the same records: leftover bytes are records the count hides.
    if (at != directory.size() || !records_apart(std::move(spans))) return std::nullopt;
    return entries;
}

}  // namespace ondrel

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
    if ((disk != 0 && disk != 0xffff) || (directory_disk != 0 && directory_disk != 0xffff) || le16(&end[8]) != entries)
        return std::nullopt;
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

}  // namespace

std::optional<std::string> ZipDirectoryEntry::name() const {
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
        entries.push_back(std::move(entry));
        at += record_size;
    }
    return entries;
}

}  // namespace ondrel

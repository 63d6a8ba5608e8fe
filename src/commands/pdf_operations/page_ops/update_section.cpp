/*
 * Decides whether a PDF can be edited by appending to it, and builds the bytes to append.
 * read_file_tail inspects the start and end of the file, update_suits combines that with what qpdf
 * parsed, and update_section turns the changed objects into text. Offsets in that text count from
 * FileTail::size, so the result is valid only directly behind an unaltered copy of the file the
 * tail was read from. Untouched objects are still found because the new section points to the
 * source's through /Prev.
 */
#include "commands/pdf_operations/page_ops/update_section.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/copying/xref_writer.hpp"
#include "platform/fs/read_at.hpp"

namespace ondrel::pdf {

namespace {

// Where qpdf and other readers look for the last "startxref".
constexpr std::int64_t kTailWindow = 1024;
// The cross-reference stream's field widths: type, offset, generation.
constexpr int kOffsetBytes = 4;

// What of the range could be read; a failed read ends it.
std::string read_range(int fd, std::int64_t offset, std::size_t length) {
    std::string out(length, '\0');
    std::size_t got = 0;
    read_at(fd, offset, out.data(), length, got);
    // Cutting to the bytes received lets callers detect a short read by comparing sizes.
    out.resize(got);
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// "N G obj" at the start of `text`, after white space.
bool starts_with_object_header(std::string_view text) {
    std::size_t i = 0;
    const auto skip_spaces = [&] {
        while (i < text.size() && is_space(text[i])) ++i;
    };
    const auto digits = [&] {
        const auto start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // False when no digit was consumed, so a missing number is told apart from a number that
        // has ended.
        return i > start;
    };
    skip_spaces();
    if (!digits()) return false;
    skip_spaces();
    if (!digits()) return false;
    skip_spaces();
    return text.substr(i, 3) == "obj";
}

struct Entry {
    int object = 0;
    int generation = 0;
    std::int64_t offset = 0;
};

// Consecutive object numbers share one subsection: (first, count) pairs.
std::vector<std::pair<int, int>> subsections(const std::vector<Entry>& entries) {
    std::vector<std::pair<int, int>> runs;
    for (const auto& e : entries) {
        if (!runs.empty() && runs.back().first + runs.back().second == e.object) {
            ++runs.back().second;
        } else {
            runs.emplace_back(e.object, 1);
        }
    }
    return runs;
}

// The trailer entries the update carries over from the source's newest trailer.
std::string carried_trailer_entries(QPDF& doc) {
    auto trailer = doc.getTrailer();
    // For an indirect object unparse gives a reference such as "1 0 R", not its contents.
    // update_suits requires /Root to be indirect, so the catalog is named here and not copied.
    std::string out = " /Root " + trailer.getKey("/Root").unparse();
    for (const char* key : {"/Info", "/ID"}) {
        if (trailer.hasKey(key)) out += fmt::format(" {} {}", key, trailer.getKey(key).unparse());
    }
    return out;
}

}  // namespace

std::optional<FileTail> read_file_tail(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return std::nullopt;
    const auto size = static_cast<std::int64_t>(st.st_size);
    FileTail tail;
    tail.size = size;
    tail.header_at_start = read_range(fd, 0, 5) == "%PDF-";
    // A file shorter than the window is read from offset 0.
    const auto window_start = std::max<std::int64_t>(0, size - kTailWindow);
    const auto window = read_range(fd, window_start, static_cast<std::size_t>(size - window_start));
    if (static_cast<std::int64_t>(window.size()) != size - window_start) return std::nullopt;
    tail.ends_with_eol = window.back() == '\n' || window.back() == '\r';
    // Searching from the back finds the last occurrence, which belongs to the newest revision.
    const auto at = window.rfind("startxref");
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 9;
    while (i < window.size() && is_space(window[i])) ++i;
    std::int64_t offset = 0;
    const auto first_digit = i;
    // Stopping at 18 digits keeps the value below 10^18, which fits in 64 signed bits, so the
    // multiplication cannot overflow.
    while (i < window.size() && std::isdigit(static_cast<unsigned char>(window[i])) && i - first_digit < 18) {
        offset = offset * 10 + (window[i] - '0');
        ++i;
    }
    if (i == first_digit || offset <= 0 || offset >= size) return std::nullopt;
    tail.startxref = offset;
    // The offset is trusted only if a section begins there: the word "xref" for a table, or an
    // object header such as "12 0 obj" for a stream. This choice later decides which kind of
    // section is appended.
    const auto head = read_range(fd, offset, 32);
    if (head.starts_with("xref")) {
        tail.xref_stream = false;
    } else if (starts_with_object_header(head)) {
        tail.xref_stream = true;
    } else {
        return std::nullopt;
    }
    return tail;
}

bool update_suits(QPDF& doc, const FileTail& tail) {
    if (!tail.header_at_start || doc.isEncrypted()) return false;
    auto trailer = doc.getTrailer();
    // The document information is read too (the pages and the catalog already are): a flaw there, such
    // as a repeated key, is one a rewrite mends and an update would carry along.
    (void)trailer.getKey("/Info").isDictionary();
    if (doc.anyWarnings()) return false;
    // An earlier revision (or a hybrid file's second table) is what a rewrite would leave out.
    if (trailer.hasKey("/Prev") || trailer.hasKey("/XRefStm") || trailer.hasKey("/Encrypt")) return false;
    // update_section depends on both: /Root is written out as a reference, and /Size is read as an
    // integer.
    return trailer.getKey("/Root").isIndirect() && trailer.getKey("/Size").isInteger();
}

std::optional<std::string> update_section(QPDF& doc, const std::vector<QPDFObjectHandle>& changed,
                                          const FileTail& tail) {
    std::vector<UpdatedObject> objects;
    for (auto object : changed) {
        const auto og = object.getObjGen();
        // unparseResolved gives the object's own contents; a plain unparse of an indirect object
        // would yield only its reference.
        objects.push_back({og.getObj(), og.getGen(), object.unparseResolved()});
    }
    return update_section(doc, objects, tail);
}

std::optional<std::string> update_section(QPDF& doc, const std::vector<UpdatedObject>& objects, const FileTail& tail) {
    std::string out;
    // An object header has to start on its own line. The added byte counts in the offsets: for a
    // source of 5,000 bytes without a final line end, the first object is at 5001.
    if (!tail.ends_with_eol) out += '\n';
    std::vector<Entry> entries;
    for (const auto& object : objects) {
        // The offset is taken before the header is appended, so that it points at the object
        // number.
        entries.push_back({object.number, object.generation, tail.size + static_cast<std::int64_t>(out.size())});
        out += fmt::format("{} {} obj\n", object.number, object.generation);
        out += object.text;
        out += "\nendobj\n";
    }
    // subsections needs ascending numbers. Offsets were fixed in writing order, so sorting the
    // entries does not disturb them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.object < b.object; });
    long long size = doc.getTrailer().getKey("/Size").getIntValue();
    // The larger of the two wins: with /Size 10 but an object 12 in the table, size becomes 13,
    // one above the highest number in use.
    for (const auto& [og, entry] : doc.getXRefTable()) size = std::max<long long>(size, og.getObj() + 1LL);
    const auto section_at = tail.size + static_cast<std::int64_t>(out.size());

    if (!tail.xref_stream) {
        out += "xref\n";
        // The runs cover the sorted entries in order and without gaps, so one iterator walks
        // through all of them across the subsections.
        auto next = entries.begin();
        for (const auto& [first, count] : subsections(entries)) {
            out += fmt::format("{} {}\n", first, count);
            for (int k = 0; k < count; ++k, ++next) {
                // Table entries must be exactly 20 bytes, line end included, because readers find
                // them by multiplication. Offset 5001 becomes "0000005001 00000 n" and two
                // line-end bytes.
                out += fmt::format("{:010} {:05} n\r\n", next->offset, next->generation);
            }
        }
        out += fmt::format("trailer\n<< /Size {}{} /Prev {} >>\nstartxref\n{}\n%%EOF\n", size,
                           carried_trailer_entries(doc), tail.startxref, section_at);
        return out;
    }

    // A cross-reference stream of its own, uncompressed, naming itself too.
    const auto own = static_cast<int>(size);
    entries.push_back({own, 0, section_at});
    // Four bytes hold offsets below 2^32 = 4,294,967,296. The section comes after all the objects,
    // so checking its offset covers theirs too.
    if (section_at >= (std::int64_t{1} << (8 * kOffsetBytes))) return std::nullopt;
    std::string data;
    std::string index;
    for (const auto& e : entries) {
        // Type 1 marks an object that is in use and uncompressed. Each entry takes 1 + 4 + 2 = 7
        // bytes, matching /W; offset 5001 with generation 0 is 01 00001389 0000 in hexadecimal.
        data.push_back(1);
        copying::put_big_endian(data, static_cast<std::uint64_t>(e.offset), kOffsetBytes);
        copying::put_big_endian(data, static_cast<std::uint64_t>(e.generation), 2);
    }
    for (const auto& [first, count] : subsections(entries)) index += fmt::format(" {} {}", first, count);
    out +=
        fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [ 1 {} 2 ] /Index [{} ]{} /Prev {} /Length {} >>\nstream\n",
                    own, size + 1, kOffsetBytes, index, carried_trailer_entries(doc), tail.startxref, data.size());
    out += data;
    out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", section_at);
    return out;
}

}  // namespace ondrel::pdf

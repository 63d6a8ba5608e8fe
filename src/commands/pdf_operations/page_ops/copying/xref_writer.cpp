/*
 * Ends a written PDF with its cross-reference data, either as a text table and trailer or as one
 * compressed stream object whose dictionary serves as the trailer. Both forms chain the free rows
 * and note the output position before writing, since startxref must name where the section begins.
 * The stream form then sizes its columns by the widest values, packs the rows big-endian and
 * filters them before deflating.
 */
#include "commands/pdf_operations/page_ops/copying/xref_writer.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/copying/flate.hpp"
#include "platform/random/uuid.hpp"

namespace ondrel::pdf::copying {

namespace {

int bytes_for(std::uint64_t value) {
    // Zero still takes one byte, and 70000 takes three, since shifting it by 16 bits leaves 1 and
    // by 24 leaves 0. Stopping at 8 keeps the shift below the width of the type.
    int bytes = 1;
    while (bytes < 8 && (value >> (8 * bytes)) != 0) ++bytes;
    return bytes;
}

// Each free row names the next free object number, the last one 0, as the format links them.
void link_free_rows(std::vector<XrefRow>& rows) {
    std::uint32_t next = 0;
    // Walking from the highest number down means the next free number is already known at each
    // row: with 0, 3 and 5 free, row 5 gets 0, row 3 gets 5 and row 0 gets 3.
    for (std::size_t n = rows.size(); n-- > 0;) {
        if (rows[n].type != 0) continue;
        rows[n].field2 = next;
        rows[n].field3 = n == 0 ? 65535 : 0;
        next = static_cast<std::uint32_t>(n);
    }
}

}  // namespace

void put_big_endian(std::string& out, std::uint64_t value, int bytes) {
    for (int b = bytes - 1; b >= 0; --b) out.push_back(static_cast<char>((value >> (8 * b)) & 0xff));
}

std::string file_identifier(std::string_view first) {
    auto id = new_uuid_v4();
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    const std::string fresh = "<" + id + ">";
    return fmt::format(" /ID [{} {}]", first.empty() ? fresh : std::string(first), fresh);
}

void write_xref(OutputFile& out, std::vector<XrefRow> rows, std::string_view trailer_entries, bool as_stream) {
    if (!as_stream) {
        link_free_rows(rows);
        const auto at = out.position();
        std::string text = fmt::format("xref\n0 {}\n", rows.size());
        text.reserve(text.size() + rows.size() * 20);
        for (const auto& r : rows) {
            text += fmt::format("{:010} {:05} {}\r\n", r.field2, r.field3, r.type == 0 ? 'f' : 'n');
        }
        text += fmt::format("trailer\n<< /Size {}{} >>\nstartxref\n{}\n%%EOF\n", rows.size(), trailer_entries, at);
        out.write(text);
        return;
    }
    const auto own = rows.size();
    const auto at = out.position();
    // The stream lists itself, so its row goes in before the widths are measured: its offset may
    // be the largest value in field 2.
    rows.push_back({1, at, 0});
    link_free_rows(rows);
    std::uint64_t widest2 = 0;
    std::uint64_t widest3 = 0;
    for (const auto& r : rows) {
        widest2 = std::max<std::uint64_t>(widest2, static_cast<std::uint64_t>(r.field2));
        widest3 = std::max<std::uint64_t>(widest3, r.field3);
    }
    const int w2 = bytes_for(widest2);
    const int w3 = bytes_for(widest3);
    const std::size_t columns = 1 + static_cast<std::size_t>(w2 + w3);
    // Rows under the PNG "Up" predictor: each byte less the byte above it, which deflate packs well.
    std::string data;
    data.reserve(rows.size() * (columns + 1));
    std::string row;
    std::string above(columns, '\0');
    for (const auto& r : rows) {
        row.clear();
        row.push_back(static_cast<char>(r.type));
        put_big_endian(row, static_cast<std::uint64_t>(r.field2), w2);
        put_big_endian(row, r.field3, w3);
        // Tag 2 names the Up filter for the row, which is why each row takes columns + 1 bytes
        // while /Columns leaves the tag out.
        data.push_back(2);
        for (std::size_t i = 0; i < columns; ++i) data.push_back(static_cast<char>(row[i] - above[i]));
        above = row;
    }
    const auto encoded = deflate_all(data);
    out.write(
        fmt::format("{} 0 obj\n<< /Type /XRef /Size {} /W [ 1 {} {} ]{} /Filter /FlateDecode /DecodeParms "
                    "<< /Columns {} /Predictor 12 >> /Length {} >>\nstream\n",
                    own, rows.size(), w2, w3, trailer_entries, columns, encoded.size()));
    out.write(encoded);
    out.write(fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", at));
}

}  // namespace ondrel::pdf::copying

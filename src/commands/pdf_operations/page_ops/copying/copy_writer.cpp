/*
 * Writes a planned copy in one forward pass: the header, the objects that stand on their own in
 * the file, the object streams, then the cross-reference data. Just before an object is written,
 * its position goes into a table of rows indexed by object number, and that table is handed to
 * write_xref at the end. The helpers for values, stream data and ordering serve the merge writer
 * too.
 */
#include "commands/pdf_operations/page_ops/copying/copy_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "commands/pdf_operations/page_ops/copying/flate.hpp"
#include "commands/pdf_operations/page_ops/copying/xref_writer.hpp"

namespace ondrel::pdf::copying {

namespace {

// Data of this length or more goes to copy_from with the source's descriptor; shorter data is read
// into memory and written from there.
constexpr std::int64_t kCopiedInKernel = 64 * 1024;

// Object streams and cross-reference streams came with version 1.5.
std::string version_for_streams(const std::string& version) {
    int major = 0;
    int minor = 0;
    // Both numbers must parse for the version to be kept: 1.4 is raised to 1.5, 1.7 and 2.0 stay,
    // and text that is no such pair gives 1.5.
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) == 2 && (major > 1 || (major == 1 && minor >= 5))) {
        return version;
    }
    return "1.5";
}

void write_object_stream(SourceObjects& source, const CopyPlan& plan, const DecodedObjectStream& decoded,
                         std::vector<XrefRow>& rows, OutputFile& out) {
    // One member dropped, replaced or planned from elsewhere is enough to rule out a plain copy,
    // since the stream's old bytes would still carry it.
    bool whole = decoded.copyable;
    for (const auto& m : decoded.members) {
        const auto& planned = plan.objects[m.number];
        whole = whole && planned.place == Place::Member && planned.stream == decoded.number;
    }
    rows[decoded.number] = {1, out.position(), 0};
    if (whole) {
        out.write(fmt::format("{} 0 obj\n", decoded.number));
        out.write(decoded.dictionary);
        out.write("\nstream\n");
        copy_stream_data(source, decoded.data_offset, decoded.data_length, out);
        out.write("\nendstream\nendobj\n");
        for (std::size_t k = 0; k < decoded.members.size(); ++k) {
            // A row of type 2 holds the object stream's number and the member's index in it, not a
            // file position.
            rows[decoded.members[k].number] = {2, decoded.number, static_cast<std::uint32_t>(k)};
        }
        return;
    }
    // The members that stay, in their order, with the edits' texts where they replace one.
    std::string header;
    std::string body;
    std::uint32_t count = 0;
    for (const auto& m : decoded.members) {
        const auto& planned = plan.objects[m.number];
        if ((planned.place != Place::Member && planned.place != Place::Replaced) || planned.stream != decoded.number) {
            continue;
        }
        // Each pair is a member's number and where its text starts in the body. Example: members 7
        // and 9 with texts of 8 and 1 bytes give "7 0 9 9 ", as the first text and its line end
        // take 9 bytes; /N is 2 and /First 8.
        header += fmt::format("{} {} ", m.number, body.size());
        body += planned.text;
        body += '\n';
        rows[m.number] = {2, decoded.number, count++};
    }
    // Turning the last space into a line end leaves the header's size, and so /First, unchanged.
    // There must be at least one member kept; write_copy asks only for streams that a planned
    // object names.
    header.back() = '\n';
    const auto data = deflate_all(header + body);
    out.write(fmt::format("{} 0 obj\n<< /Type /ObjStm /N {} /First {} /Filter /FlateDecode /Length {} >>\nstream\n",
                          decoded.number, count, header.size(), data.size()));
    out.write(data);
    out.write("\nendstream\nendobj\n");
}

}  // namespace

std::string file_header(std::string_view version) { return fmt::format("%PDF-{}\n%\xbf\xf7\xa2\xfe\n", version); }

void copy_stream_data(SourceObjects& source, std::int64_t offset, std::int64_t length, OutputFile& out) {
    if (length >= kCopiedInKernel) {
        out.copy_from(source.fd(), offset, length);
        return;
    }
    const auto data = source.file_bytes(offset, static_cast<std::size_t>(length));
    // The object's dictionary is already written at this point, so data that comes up short cannot
    // be made good and ends the copy.
    if (static_cast<std::int64_t>(data.size()) != length) throw std::runtime_error("the source ended early");
    out.write(data);
}

std::string_view planned_value(SourceObjects& source, const PlannedObject& planned) {
    if (planned.place != Place::File) return planned.text;
    const auto text = source.file_bytes(planned.offset, planned.length);
    if (text.size() != planned.length) throw std::runtime_error("the source ended early");
    return text;
}

// Short stream data is read from the source here, which ends the life of a view from
// planned_value, so the value has to be written or copied before this call.
void end_object(SourceObjects& source, const PlannedObject& planned, OutputFile& out) {
    if (planned.is_stream) {
        out.write("\nstream\n");
        copy_stream_data(source, planned.data_offset, planned.data_length, out);
        out.write("\nendstream");
    }
    out.write("\nendobj\n");
}

std::vector<std::uint32_t> in_source_order(const CopyPlan& plan,
                                           const std::function<bool(const PlannedObject&)>& pick) {
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t n = 0; n < plan.objects.size(); ++n) {
        if (plan.objects[n].place != Place::None && pick(plan.objects[n])) numbers.push_back(n);
    }
    // Objects that do not lie in the file share the largest key, so they come last, and the stable
    // sort keeps them by number. Example: object 3 at offset 900, object 4 replaced and object 5
    // at offset 20 give 5, 3, 4.
    const auto key = [&](std::uint32_t n) {
        const auto& p = plan.objects[n];
        return p.place == Place::File ? p.offset : std::numeric_limits<std::int64_t>::max();
    };
    std::stable_sort(numbers.begin(), numbers.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return numbers;
}

void write_copy(SourceObjects& source, const CopyPlan& plan, OutputFile& out) {
    // A set, so that each object stream is written once however many of its members are planned.
    std::set<std::uint32_t> streams;
    for (const auto& planned : plan.objects) {
        if (planned.place != Place::None && planned.stream != 0) streams.insert(planned.stream);
    }
    // A replaced object that lay directly in the file has stream 0 and is written here; one with a
    // stream number is left to the rebuilding of its object stream.
    const auto in_file = in_source_order(plan, [](const PlannedObject& p) { return p.stream == 0; });
    // A plain cross-reference table has no way to point into an object stream, so a single one
    // that stays calls for a cross-reference stream.
    const bool as_stream = source.xref_stream() || !streams.empty();
    out.write(file_header(as_stream ? version_for_streams(source.version()) : source.version()));
    std::vector<XrefRow> rows(plan.objects.size());
    for (const auto n : in_file) {
        const auto& planned = plan.objects[n];
        rows[n] = {1, out.position(), planned.generation};
        out.write(fmt::format("{} {} obj\n", n, planned.generation));
        out.write(planned_value(source, planned));
        end_object(source, planned, out);
    }
    for (const auto number : streams) {
        const auto* decoded = source.object_stream(number);
        if (decoded == nullptr) throw std::runtime_error("an object stream could not be read again");
        write_object_stream(source, plan, *decoded, rows, out);
    }
    write_xref(out, std::move(rows), source.trailer_entries() + file_identifier(source.first_id()), as_stream);
    out.flush();
}

}  // namespace ondrel::pdf::copying

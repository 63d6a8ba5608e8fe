/*
 * Saves an edited document from the source's own bytes, either as a full copy or as the source
 * with an update section. Both ways plan first and write only once the plan exists. A nullopt
 * therefore means nothing was written and qpdf's writer can still take over, while a failure after
 * that point comes back as an error in the Result.
 */
#include "commands/pdf_operations/page_ops/copy_road.hpp"

#include <exception>

#include "commands/pdf_operations/page_ops/copying/copy_plan.hpp"
#include "commands/pdf_operations/page_ops/copying/copy_writer.hpp"
#include "commands/pdf_operations/page_ops/descriptor_source.hpp"
#include "commands/pdf_operations/page_ops/update_section.hpp"

namespace ondrel::pdf {

std::optional<CopySource> open_copy_source(const OpenedDocument& opened) {
    try {
        QPDF& doc = *opened.doc;
        auto objects = copying::SourceObjects::open(doc, opened.input->fd());
        if (!objects) return std::nullopt;
        // The catalog's number and generation come from qpdf's trailer, but the page tree is then
        // read through the source's own objects.
        const auto root = doc.getTrailer().getKey("/Root").getObjGen();
        const copying::ObjectId catalog{static_cast<std::uint32_t>(root.getObj()),
                                        static_cast<std::uint16_t>(root.getGen())};
        auto tree = copying::read_page_tree(*objects, catalog);
        if (!tree || tree->pages.empty()) return std::nullopt;
        return CopySource{std::move(*objects), std::move(*tree)};
    } catch (const std::exception&) {
        // A source that cannot even be read here is read again by qpdf, which words the failure.
        return std::nullopt;
    }
}

namespace {

// An exception while planning counts the same as an object the plan refuses: no plan, and the
// document is left to qpdf.
std::optional<copying::CopyPlan> plan_copy(CopySource& source, const copying::Edits& edits) {
    try {
        return copying::plan_reachable(source.objects, edits, source.objects.trailer_entries());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Result<std::filesystem::path> write_planned(CopySource& source, const copying::CopyPlan& plan,
                                            const OutputTarget& output) {
    return save_written(output, [&](copying::OutputFile& out) { copying::write_copy(source.objects, plan, out); });
}

}  // namespace

Result<std::filesystem::path> save_written(const OutputTarget& output,
                                           const std::function<void(copying::OutputFile&)>& write) {
    // The atomic save expects a Status from its callback, so exceptions are turned into one here.
    // The OutputFile is created inside the try so that a throw from its constructor is caught too.
    return save_written_atomically(output, [&](int fd) -> Status {
        try {
            copying::OutputFile out(fd);
            write(out);
        } catch (const std::exception& e) {
            return fail(AppError::file_system(e.what()));
        }
        return {};
    });
}

// The outer optional tells whether the source could be planned, the inner Result whether the write
// succeeded.
std::optional<Result<std::filesystem::path>> save_copy(CopySource& source, const copying::Edits& edits,
                                                       const OutputTarget& output) {
    const auto plan = plan_copy(source, edits);
    if (!plan) return std::nullopt;
    return write_planned(source, *plan, output);
}

std::optional<Result<std::filesystem::path>> save_changes(CopySource& source, QPDF& doc, const copying::Edits& edits,
                                                          const OutputTarget& output) {
    // Every object the result reaches is read first, as for a copy: a damaged one (which an update would
    // carry along as it is) leaves the document to qpdf.
    const auto plan = plan_copy(source, edits);
    if (!plan) return std::nullopt;
    // The section stays empty when the tail cannot be read, when an update does not suit the
    // document, or when building it throws. Each case ends in the full copy below, written from
    // the plan already made, and not in qpdf's writer.
    std::optional<std::string> section;
    std::optional<FileTail> tail;
    try {
        tail = read_file_tail(source.objects.fd());
        if (tail && update_suits(doc, *tail)) {
            std::vector<UpdatedObject> objects;
            // A replaced object keeps its number and the generation from the table, so references
            // to it elsewhere in the file still match; plan_copy likewise skips a reference whose
            // generation differs.
            for (const auto& [number, text] : edits.replaced) {
                objects.push_back({static_cast<int>(number), source.objects.entry(number).generation, text});
            }
            // What the edits take away becomes null in the new revision, as qpdf's writer makes it.
            for (std::uint32_t n = 0; n < edits.removed.size(); ++n) {
                const auto& entry = source.objects.entry(n);
                // A free number has no object to take away. If 7 and 9 are removed and 9 is
                // already free, only 7 is written as null.
                if (edits.removed[n] && entry.kind != copying::XrefEntry::Kind::Free) {
                    objects.push_back({static_cast<int>(n), entry.generation, "null"});
                }
            }
            section = update_section(doc, objects, *tail);
        }
    } catch (const std::exception&) {
        section.reset();
    }
    // A section is built only after the tail was read, so the tail can be dereferenced here.
    if (section) return save_update_atomically(source.objects.fd(), tail->size, *section, output);
    return write_planned(source, *plan, output);
}

}  // namespace ondrel::pdf

#include "commands/pdf_operations/page_ops/copying/copy_plan.hpp"

#include <algorithm>
#include <string>

namespace ondrel::pdf::copying {

std::optional<CopyPlan> plan_reachable(SourceObjects& source, const Edits& edits, std::string_view trailer_entries) {
    CopyPlan plan;
    const auto size = source.size();
    plan.objects.resize(size);
    std::vector<bool> reached(size, false);
    std::vector<std::uint32_t> queue;
    bool beyond = false;
    const auto reach = [&](const std::vector<Reference>& references) {
        for (const auto& r : references) {
            const auto n = r.id.number;
            // A number beyond the table names nothing, and a number the writer adds could come to stand
            // for it: such a document is qpdf's.
            if (n >= size) {
                beyond = true;
                continue;
            }
            // A reference to nothing, or to an object that goes, stands for null and is written as it is.
            if (reached[n] || (n < edits.removed.size() && edits.removed[n])) continue;
            const auto& e = source.entry(n);
            if (e.kind == XrefEntry::Kind::Free || e.generation != r.id.generation) continue;
            reached[n] = true;
            queue.push_back(n);
        }
    };
    ParsedValue parsed;
    const std::string trailer = "<<" + std::string(trailer_entries) + " >>";
    if (!parse_whole_value(trailer, parsed)) return std::nullopt;
    reach(parsed.references);
    ObjectText object;
    while (!queue.empty()) {
        const auto n = queue.back();
        queue.pop_back();
        const auto& e = source.entry(n);
        auto& planned = plan.objects[n];
        planned.generation = e.generation;
        if (const auto found = edits.replaced.find(n); found != edits.replaced.end()) {
            if (!parse_whole_value(found->second, parsed)) return std::nullopt;
            planned.place = Place::Replaced;
            planned.stream = e.kind == XrefEntry::Kind::InStream ? e.stream : 0;
            planned.text = found->second;
            reach(parsed.references);
            continue;
        }
        const auto lookup = source.read({n, e.generation}, object);
        if (lookup == Lookup::Unsuitable) return std::nullopt;
        if (lookup == Lookup::Null) continue;
        if (object.in_object_stream) {
            planned.place = Place::Member;
            planned.stream = object.object_stream;
            planned.text = object.text;
        } else {
            planned.place = Place::File;
            planned.offset = object.offset;
            planned.length = static_cast<std::uint32_t>(object.text.size());
            planned.is_stream = object.stream;
            planned.data_offset = object.data_offset;
            planned.data_length = object.data_length;
        }
        reach(object.parsed.references);
    }
    if (beyond) return std::nullopt;
    // An object stream reached as an object of its own would be written twice.
    for (std::uint32_t n = 0; n < size; ++n) {
        const auto& planned = plan.objects[n];
        if ((planned.place == Place::Member || planned.place == Place::Replaced) && planned.stream != 0 &&
            plan.objects[planned.stream].place != Place::None) {
            return std::nullopt;
        }
    }
    return plan;
}

}  // namespace ondrel::pdf::copying

/*
 * Decides from a script's result whether a page has loaded. Text is parsed first and replaced by
 * the value inside it, so one set of shape checks serves both forms, and the object and the array
 * end in the same final test.
 */
#include "commands/pdf_export/export_ready_probe.hpp"

#include "base/json/bounded.hpp"

namespace ondrel {

namespace {
AppError probe_failed() { return AppError::file_system("PDF export failed."); }
}  // namespace

Result<bool> parse_export_ready_probe(const json::Json& value) {
    json::Json v = value;
    if (v.is_string()) {
        auto parsed = json::parse_bounded<json::Json>(v.get_ref<const std::string&>());
        if (!parsed) return fail(probe_failed());
        v = std::move(*parsed);
    }
    std::string state;
    std::uint64_t length = 0;
    if (v.is_object()) {
        const auto s = v.find("readyState");
        const auto l = v.find("bodyLength");
        // A wrong shape is an error, while a page still loading is a plain false. A negative or
        // fractional length is not unsigned and fails here.
        if (s == v.end() || l == v.end() || !s->is_string() || !l->is_number_unsigned()) return fail(probe_failed());
        state = s->get<std::string>();
        length = l->get<std::uint64_t>();
    } else if (v.is_array() && v.size() == 2 && v[0].is_string() && v[1].is_number_unsigned()) {
        state = v[0].get<std::string>();
        length = v[1].get<std::uint64_t>();
    } else {
        return fail(probe_failed());
    }
    // ["complete", 120] gives true; ["interactive", 120] and ["complete", 0] give false.
    return state == "complete" && length != 0;
}

}  // namespace ondrel

/*
 * Parses a JSON array of objects and reports every failure as nullopt, watching the parse events
 * because a finished object no longer shows that a key was repeated.
 */
#include "services/supabase/json_rows.hpp"

#include <set>
#include <string>

#include "base/json/bounded.hpp"

namespace ondrel {

std::optional<std::vector<json::Json>> parse_row_array(std::string_view body) {
    // Keys seen per open object; only the rows' own keys (depth 1) must be unique.
    std::vector<std::set<std::string>> open;
    bool duplicate = false;
    auto watch = [&](int depth, json::Json::parse_event_t event, json::Json& parsed) {
        using E = json::Json::parse_event_t;
        if (event == E::object_start) open.emplace_back();
        if (event == E::object_end && !open.empty()) open.pop_back();
        // In [{"a":{"b":1}}], "a" arrives at depth 2 with one open object and is checked; "b"
        // arrives at depth 3 and is not. Requiring one open object also excludes the inner keys of
        // a top-level object.
        if (event == E::key && depth == 2 && open.size() == 1) {
            if (!open.back().insert(parsed.get<std::string>()).second) duplicate = true;
        }
        // Returning true keeps the value; a duplicate is only noted and judged after parsing.
        return true;
    };
    // Nesting is bounded before the parser sees the text.
    if (!json::text_within_depth(body)) return std::nullopt;
    json::Json doc = json::Json::parse(body.begin(), body.end(), watch, /*allow_exceptions=*/false);
    if (duplicate || doc.is_discarded() || !doc.is_array()) return std::nullopt;
    std::vector<json::Json> rows;
    rows.reserve(doc.size());
    for (auto& row : doc) {
        if (!row.is_object()) return std::nullopt;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace ondrel

#pragma once
// JSON from outside read, copied and written within fixed bounds: the library's own copy and dump
// recurse once per level, so a value nested a hundred thousand deep would overflow the stack, and its
// ordered objects look each key up from the start, so one flat object of many keys reads in quadratic
// time. Every outside value goes through `parse_bounded`; every value built here and sent out is checked
// with `within_depth` first.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ondrel::json {

// Arrays and objects inside one another, counting the outermost.
inline constexpr std::size_t kMaxJsonDepth = 256;

// "JSON nesting is deeper than 256 levels"
std::string depth_error_text();

// One member of the outermost object of a refused text, as far as the text was read: its value when that
// is neither an object nor an array and was read whole before the text stopped being valid (a key given
// twice: the last one given), else nullopt. Values nested beyond the bound are passed over unbuilt, so a
// member after one of them is still found.
template <class J>
struct MemberOnRefusal {
    std::string_view key;
    std::optional<J> value = std::nullopt;
};

// Parses `text` in time linear in its size; a syntax error (a NUL byte anywhere among it) or a nesting
// beyond `kMaxJsonDepth` is refused with its text in `error`, and `member`, when given, takes what the
// text held for it. A key given twice keeps its first place and its last value.
template <class J>
std::optional<J> parse_bounded(std::string_view text, std::string* error = nullptr,
                               MemberOnRefusal<J>* member = nullptr);

// Whether JSON text nests no deeper than `max_depth` (a scan of brackets outside strings, without
// parsing); for readers that keep the library's own parser for its messages or callbacks.
bool text_within_depth(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Whether `value` nests no deeper than `max_depth`, found without recursion.
template <class J>
bool within_depth(const J& value, std::size_t max_depth = kMaxJsonDepth);

extern template std::optional<nlohmann::ordered_json> parse_bounded(std::string_view, std::string*,
                                                                    MemberOnRefusal<nlohmann::ordered_json>*);
extern template std::optional<nlohmann::json> parse_bounded(std::string_view, std::string*,
                                                            MemberOnRefusal<nlohmann::json>*);
extern template bool within_depth(const nlohmann::ordered_json&, std::size_t);
extern template bool within_depth(const nlohmann::json&, std::size_t);

}  // namespace ondrel::json

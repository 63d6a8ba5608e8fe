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

// Parses `text` in time linear in its size; a syntax error or a nesting beyond `kMaxJsonDepth` is
// refused with its text in `error`. A key given twice keeps its first place and its last value.
template <class J>
std::optional<J> parse_bounded(std::string_view text, std::string* error = nullptr);

// Whether JSON text nests no deeper than `max_depth` (a scan of brackets outside strings, without
// parsing); for readers that keep the library's own parser for its messages or callbacks.
bool text_within_depth(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// Whether `value` nests no deeper than `max_depth`, found without recursion.
template <class J>
bool within_depth(const J& value, std::size_t max_depth = kMaxJsonDepth);

extern template std::optional<nlohmann::ordered_json> parse_bounded(std::string_view, std::string*);
extern template std::optional<nlohmann::json> parse_bounded(std::string_view, std::string*);
extern template bool within_depth(const nlohmann::ordered_json&, std::size_t);
extern template bool within_depth(const nlohmann::json&, std::size_t);

}  // namespace ondrel::json

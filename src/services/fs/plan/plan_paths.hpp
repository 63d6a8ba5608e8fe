#pragma once
// Lexical path comparison for plans: paths stay as the page wrote them and compare by the shared
// component rules; the normalised forms below resolve ".." on top of them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text/path_text.hpp"

namespace ondrel::plan {

using path_text::components_equal;
using path_text::final_name;
using path_text::parent_text;
using path_text::PathComponents;

// The lexical normal form: "." dropped, ".." removes the component before it (never the root).
PathComponents normalized_path_key(std::string_view text);
bool paths_equal_normalized(std::string_view a, std::string_view b);
// The candidate's normal form starts with every component of the container's (equal paths count).
bool path_within_normalized(std::string_view container, std::string_view candidate);

// Keys that stand for the comparisons above, so a plan's paths can be looked up instead of compared in
// pairs. Equal keys exactly when the comparison holds; no two different component lists share a key.
std::string component_key(const PathComponents& c);
// Equal exactly when components_equal holds.
std::string exact_path_key(std::string_view text);
// Equal exactly when paths_equal_normalized holds.
std::string normalized_path_text_key(std::string_view text);

// Paths, each added with a number; answers for a folder the first number added whose path lies within it,
// as path_within_normalized tells. The paths are held as one tree of their components, so memory grows
// with the sum of their lengths, not with the number of folders each one is in times its length.
class WithinIndex {
public:
    void add(std::string_view path, std::size_t number);
    std::optional<std::size_t> first_within(std::string_view container) const;

private:
    std::optional<std::size_t> find(std::size_t node, std::string_view part) const;
    std::size_t child(std::size_t node, std::string_view part, std::size_t number);
    static std::string edge_key(std::size_t node, std::string_view part);

    std::unordered_map<std::string, std::size_t> edges_;  // "<node>/<component>" -> node
    std::vector<std::size_t> first_{0};                   // per node; node 0 stands above every path
};

// Number of "/" plus number of "\" in the text.
std::size_t separator_depth(std::string_view text);

}  // namespace ondrel::plan

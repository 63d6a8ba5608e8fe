#pragma once
// Lexical path comparison for plans: paths stay as the page wrote them and compare by the shared
// component rules; the normalised forms below resolve ".." on top of them.

#include <cstddef>
#include <string_view>

#include "lib/text/path_text.hpp"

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

// Number of "/" plus number of "\" in the text.
std::size_t separator_depth(std::string_view text);

}  // namespace ondrel::plan

#pragma once
// Lexical path comparison for plans: paths stay as the page wrote them. "/" and "\" both separate,
// repeated and trailing separators make no component, "." counts only at the start of a relative path,
// a drive letter matches in either case, every other component byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::plan {

struct PathComponents {
    std::string prefix;  // "C:" or empty
    bool has_root = false;
    std::vector<std::string> parts;  // "." only as the first part of a relative path; ".." kept

    static PathComponents split(std::string_view text);
};

// Same prefix (drive letter in either case), same root, same components byte for byte.
bool components_equal(const PathComponents& a, const PathComponents& b);
bool components_equal(std::string_view a, std::string_view b);

// The parent as a slice of the text (trailing separators dropped); none for a root, a bare prefix,
// or an empty path. A single relative name has the empty parent "".
std::optional<std::string> parent_text(std::string_view text);
// The last component when it is a name (not ".." or a root).
std::optional<std::string> final_name(std::string_view text);

// The lexical normal form: "." dropped, ".." removes the component before it (never the root).
PathComponents normalized_path_key(std::string_view text);
bool paths_equal_normalized(std::string_view a, std::string_view b);
// The candidate's normal form starts with every component of the container's (equal paths count).
bool path_within_normalized(std::string_view container, std::string_view candidate);

// Number of "/" plus number of "\" in the text.
std::size_t separator_depth(std::string_view text);

}  // namespace ondrel::plan

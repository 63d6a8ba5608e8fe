#pragma once
// Lexical path comparison for texts as the page wrote them. "/" and "\" both separate, repeated and
// trailing separators make no component, "." counts only at the start of a relative path, ".." is an
// ordinary component, a drive letter matches in either case, every other component byte for byte.
// Nothing here touches the disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::path_text {

bool is_separator(char c);

struct PathComponents {
    std::string prefix;  // "C:" as written, or empty
    bool has_root = false;
    std::vector<std::string> parts;  // "." only as the first part of a relative path; ".." kept

    static PathComponents split(std::string_view text);
};

// Drive prefixes compare without regard to letter case.
bool prefixes_equal(std::string_view a, std::string_view b);

// Same prefix, same root, same components byte for byte.
bool components_equal(const PathComponents& a, const PathComponents& b);
bool components_equal(std::string_view a, std::string_view b);

// `whole` has the prefix and root of `head` and opens with all of its components (equal paths count).
bool starts_with_components(const PathComponents& whole, const PathComponents& head);

// Equal keys exactly when components_equal holds.
std::string comparison_key(const PathComponents& c);

// The parent as a slice of the text (trailing separators dropped); none for a root, a bare prefix,
// or an empty path. A single relative name has the empty parent "".
std::optional<std::string> parent_text(std::string_view text);
// The last component when it is a name (not ".", ".." or a root).
std::optional<std::string> final_name(std::string_view text);

}  // namespace ondrel::path_text

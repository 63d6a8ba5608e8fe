#pragma once
// The lexical path model of access control on POSIX: an optional root "/", then parts.
// Repeated separators and a trailing separator do not count; a "." that is not the first part is dropped;
// names compare byte for byte. std::filesystem's iteration and parent_path follow other rules, so the
// containment checks never use them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::pathc {

struct Components {
    bool absolute = false;
    std::vector<std::string> parts;  // names, "." (only first) and ".."

    std::filesystem::path to_path() const;
    bool operator==(const Components&) const = default;
};

Components split(const std::filesystem::path& p);

bool equal(const std::filesystem::path& a, const std::filesystem::path& b);
// Every path starts with itself; "/" starts every absolute path.
bool starts_with(const std::filesystem::path& p, const std::filesystem::path& prefix);
// The parts of `p` after `prefix`, as a relative path (empty when equal); nullopt when `p` does not start with it.
std::optional<std::filesystem::path> relative_to(const std::filesystem::path& p, const std::filesystem::path& prefix);
bool is_absolute(const std::filesystem::path& p);
// The path without its last part; nullopt for "/" and for the empty path; "" for a one-part relative path.
std::optional<std::filesystem::path> parent(const std::filesystem::path& p);
// The last part when it is a name (not ".", ".." or a root).
std::optional<std::string> file_name(const std::filesystem::path& p);
// The names of the path, in order (no root, ".", "..").
std::vector<std::string> names(const std::filesystem::path& p);
bool is_name(const std::string& part);
// Appends one part (a name or "..") without normalising.
std::filesystem::path join(const std::filesystem::path& base, const std::string& part);
std::filesystem::path join_relative(const std::filesystem::path& base, const std::filesystem::path& rel);
// A normalised text key: equal paths give equal keys.
std::string key(const std::filesystem::path& p);

}  // namespace ondrel::pathc

#pragma once
// The lexical path model of access control on POSIX: an optional root "/", then parts.
// Repeated separators and a trailing separator do not count; a "." that is not the first part is dropped;
// names compare byte for byte. std::filesystem's iteration and parent_path follow other rules, so the
// containment checks never use them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::pathc {

// The parts of a path text as `split` counts them, without copying: repeated separators skipped, a "."
// dropped unless it is the first part of a relative path.
class PartCursor {
public:
    explicit PartCursor(std::string_view s) : s_(s), absolute_(!s.empty() && s.front() == '/') {}
    // Read on from the separator at `from`, the parts before it taken as read: a relative text opens with
    // a part, which counts even when it is ".".
    PartCursor(std::string_view s, std::size_t from) : PartCursor(s) {
        i_ = from;
        seen_ = from > 0 ? 1 : 0;
    }
    bool absolute() const { return absolute_; }
    // Where the text after the parts read so far begins.
    std::size_t position() const { return i_; }
    // The next part, or false at the end.
    bool next(std::string_view& part) {
        const char* d = s_.data();
        const std::size_t n = s_.size();
        for (;;) {
            while (i_ < n && d[i_] == '/') ++i_;
            if (i_ >= n) return false;
            const std::size_t start = i_;
            while (i_ < n && d[i_] != '/') ++i_;
            part = std::string_view(d + start, i_ - start);
            if (part.size() == 1 && d[start] == '.' && (absolute_ || seen_ > 0)) continue;
            ++seen_;
            return true;
        }
    }

private:
    std::string_view s_;
    bool absolute_;
    std::size_t i_ = 0;
    std::size_t seen_ = 0;
};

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
// The same parts as `relative_to`'s, as the text of `p` that holds them (empty, or opening with "/"); no copy.
std::optional<std::string_view> remainder(std::string_view p, std::string_view prefix);
// The two texts have the same parts, whether or not they open with a root.
bool same_parts(std::string_view a, std::string_view b);
bool is_absolute(const std::filesystem::path& p);
// The path without its last part; nullopt for "/" and for the empty path; "" for a one-part relative path.
std::optional<std::filesystem::path> parent(const std::filesystem::path& p);
// The same as text: no path value (and none of its parsing) is made.
std::optional<std::string> parent_text(const std::filesystem::path& p);
// The last part when it is a name (not ".", ".." or a root).
std::optional<std::string> file_name(const std::filesystem::path& p);
// The names of the path, in order (no root, ".", "..").
std::vector<std::string> names(const std::filesystem::path& p);
bool is_name(std::string_view part);
// Appends one part (a name or "..") without normalising.
std::filesystem::path join(const std::filesystem::path& base, const std::string& part);
std::filesystem::path join_relative(const std::filesystem::path& base, const std::filesystem::path& rel);
// A normalised text key: equal paths give equal keys.
std::string key(const std::filesystem::path& p);

}  // namespace ondrel::pathc

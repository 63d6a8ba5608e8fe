#include "base/scrub/path_patterns.hpp"

#include <array>

namespace ondrel::scrub {

namespace {

constexpr std::string_view kFileRunStops = "\r\n\"'<>:?#";
constexpr std::string_view kUserRunStops = "\r\n\"'<>:?#),;";
constexpr std::string_view kUserTerminators = ":),;";
constexpr std::array<std::string_view, 11> kUserRoots = {"Users",   "home", "root",  "workspace", "tmp", "private",
                                                         "Volumes", "mnt",  "media", "var",       "opt"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alnum(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

// Length of a drive prefix "X:\" at i, or 0.
std::size_t drive_prefix(std::string_view t, std::size_t i) {
    return i + 2 < t.size() && is_ascii_letter(t[i]) && t[i + 1] == ':' && t[i + 2] == '\\' ? 3 : 0;
}

std::size_t run_end(std::string_view t, std::size_t from, std::string_view stops) {
    const std::size_t e = t.find_first_of(stops, from);
    return e == std::string_view::npos ? t.size() : e;
}

// Length of "/<root>/" at i, or 0.
std::size_t user_root_prefix(std::string_view t, std::size_t i) {
    if (t[i] != '/') return 0;
    for (const auto root : kUserRoots) {
        const std::size_t n = 1 + root.size() + 1;
        if (t.substr(i + 1, root.size()) == root && i + n <= t.size() && t[i + n - 1] == '/') return n;
    }
    return 0;
}

}  // namespace

std::optional<PathMatch> find_file_path(std::string_view t, std::size_t from) {
    for (std::size_t i = from; i < t.size();) {
        std::size_t prefix = drive_prefix(t, i);
        if (prefix == 0 && t[i] == '/') prefix = 1;
        if (prefix == 0) {
            ++i;
            continue;
        }
        const std::size_t body = i + prefix;
        const std::size_t e = run_end(t, body, kFileRunStops);
        // The greedy run gives back characters until a dot with at least two letters or digits after it.
        for (std::size_t k = e; k > body;) {
            --k;
            if (t[k] == '.' && k + 2 < t.size() && is_ascii_alnum(t[k + 1]) && is_ascii_alnum(t[k + 2])) {
                std::size_t end = k + 3;
                while (end < t.size() && end < k + 17 && is_ascii_alnum(t[end])) ++end;
                return PathMatch{i, end, end};
            }
        }
        // Later starts in this run fail the same way; only a drive letter just before a stopping ":"
        // begins a new run.
        i = (e > i + 1) ? e - 1 : i + 1;
    }
    return std::nullopt;
}

std::optional<PathMatch> find_user_path(std::string_view t, std::size_t from) {
    for (std::size_t i = from; i < t.size();) {
        std::size_t prefix = drive_prefix(t, i);
        if (prefix == 0) prefix = user_root_prefix(t, i);
        if (prefix == 0) {
            ++i;
            continue;
        }
        const std::size_t e = run_end(t, i + prefix, kUserRunStops);
        if (e == t.size()) return PathMatch{i, e, e};
        if (kUserTerminators.find(t[e]) != std::string_view::npos) return PathMatch{i, e, e + 1};
        // Every later start in this run reaches the same stop, which is no terminator.
        i = e;
    }
    return std::nullopt;
}

}  // namespace ondrel::scrub

/*
 * Turns a request path into the canonical path of a regular file below one folder, or into a
 * failure. The path is decoded first, then it and the folder both go through realpath, so the
 * prefix test compares absolute paths free of links and dot segments. The file type is checked
 * last, on a path already known to be inside.
 */
#include "platform/shell/asset_scope.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "base/assets/asset_lookup.hpp"

namespace ondrel {

namespace {

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

Result<std::string> canonical(const std::string& path) {
    std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return fail(AppError::from_errno(errno));
    return std::string(resolved.get());
}

}  // namespace

bool is_strictly_within(const std::string& root, const std::string& path) {
    // "/" already ends in the separator; the general test would look for another slash at index 1
    // and refuse "/etc".
    if (root == "/") return path.size() > 1 && path.front() == '/';
    // With root "/a/b", "/a/b/c" passes, while "/a/bc/d" fails because index 4 holds 'c' instead
    // of a slash.
    return path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '/';
}

Result<std::filesystem::path> resolve_in_asset_scope(const std::filesystem::path& scope_root,
                                                     std::string_view request_path) {
    std::string_view encoded = request_path;
    while (encoded.starts_with("/")) encoded.remove_prefix(1);
    std::string wanted = "/" + percent_decode(encoded);
    // A NUL byte would cut the path short at c_str(), so realpath would resolve a different path
    // from the one decoded.
    if (wanted.find('\0') != std::string::npos) return fail(AppError::path_validation("asset path is invalid"));

    auto root = canonical(scope_root.string());
    if (!root) return fail(AppError::path_validation("asset scope is unavailable"));
    auto file = canonical(wanted);
    if (!file) return fail(AppError::path_validation("asset path is unavailable"));
    if (!is_strictly_within(*root, *file)) {
        return fail(AppError::path_outside_grant("asset path is outside the allowed folder"));
    }
    struct stat st {};
    if (::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(AppError::path_validation("asset path is not a file"));
    }
    return std::filesystem::path(*file);
}

}  // namespace ondrel

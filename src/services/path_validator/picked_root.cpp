#include "services/path_validator/picked_root.hpp"

#include "base/text/lossy_path.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"
#include "services/path_validator/containment.hpp"
#include "services/path_validator/resolved_checks.hpp"

namespace ondrel {

namespace {

bool is_drive_root_text(const std::string& t) { return (t.size() == 2 || t.size() == 3) && t.ends_with(":\\"); }

std::optional<std::filesystem::path> canonical_or_none(const std::filesystem::path& p) {
    auto c = canonicalize(p);
    if (!c) return std::nullopt;
    return *c;
}

}  // namespace

PathKind path_kind(const std::filesystem::path& p) {
    auto m = metadata(p);
    if (!m) return PathKind::Unknown;
    return m->real_directory() ? PathKind::Directory : PathKind::File;
}

Status reject_filesystem_root(const std::filesystem::path& p) {
    if (is_drive_root_text(text::path_to_string_lossy(p))) {
        return fail(AppError::path_validation("Cannot use drive root as a picked root"));
    }
    if (!pathc::names(p).empty()) return {};
    if (p.empty() || pathc::equal(p, ".")) return {};
    return fail(AppError::path_validation("Cannot use root directory as a picked root"));
}

std::expected<void, std::string> validate_picked_root(const std::filesystem::path& p) {
    if (is_drive_root_text(text::path_to_string_lossy(p))) {
        return std::unexpected("Picked root cannot be drive root (e.g. C:\\)");
    }
    if (!path_exists(p)) return std::unexpected("Picked root does not exist");
    auto c = canonicalize(p);
    if (!c) return std::unexpected(c.error().message());
    if (pathc::names(*c).empty()) return std::unexpected("Picked root cannot be filesystem root (e.g. / or C:\\)");
    auto m = metadata(*c);
    if (!m) return std::unexpected(m.error().message());
    if (!m->real_directory()) return std::unexpected("Picked root must be a directory");
    return {};
}

namespace {

// The names of `written`, in order: the first that opens with "." hides the path, unless it is the last
// name and the path is a file. A name that is not valid UTF-8 counts as any other: left out, it would let
// a file with such a name inside a dot-named folder pass as the folder's own name.
bool dot_hidden(std::string_view written, PathKind kind) {
    pathc::PartCursor c(written);
    std::string_view part;
    bool hidden_name_seen = false;
    while (c.next(part)) {
        if (part == "." || part == "..") continue;
        if (hidden_name_seen) return true;
        if (part.front() == '.') {
            if (kind != PathKind::File) return true;
            hidden_name_seen = true;
        }
    }
    return false;
}

// The text of normalize_relative_path, built without a path: a ".." cuts back to the last separator.
std::string normalized_text(std::string_view written) {
    std::string out;
    pathc::PartCursor c(written);
    std::string_view part;
    while (c.next(part)) {
        if (part == "..") {
            const auto cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
        } else if (part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
    }
    return out;
}

// The verdicts read the bytes: ASCII passes the lossy conversion unchanged, so ".git" at the start of
// the bytes is ".git" at the start of the text the message shows.
Status check_text(std::string_view relative, PathKind kind) {
    const bool is_protected =
        relative.starts_with(".git") && (relative.size() == 4 || relative[4] == '/' || relative[4] == '\\');
    if (!is_protected && !dot_hidden(relative, kind)) return {};
    std::string s = text::utf8_lossy(relative);
    for (auto& ch : s) {
        if (ch == '\\') ch = '/';
    }
    return fail(AppError::path_validation(
        (is_protected ? "Operation targets protected path: " : "Operation targets dot-hidden path: ") + s));
}

}  // namespace

Status check_protected_or_hidden(const std::filesystem::path& relative, PathKind kind) {
    return check_text(relative.native(), kind);
}

std::filesystem::path normalize_relative_path(const std::filesystem::path& p) {
    return std::filesystem::path(normalized_text(p.native()));
}

bool has_dot_hidden_component(const std::filesystem::path& p, PathKind kind) { return dot_hidden(p.native(), kind); }

Status validate_path_in_picked_root(const std::filesystem::path& path, const std::filesystem::path& picked_root) {
    // Lexical check first, on the remainder as written.
    const auto RL = canonical_or_none(picked_root).value_or(picked_root);
    std::filesystem::path L = path;
    if (pathc::is_absolute(path)) {
        const auto PC = canonical_or_none(path).value_or(path);
        if (auto a = pathc::relative_to(path, picked_root)) {
            L = *a;
        } else if (auto b = pathc::relative_to(path, RL)) {
            L = *b;
        } else if (auto c = pathc::relative_to(PC, RL)) {
            L = *c;
        }
    }
    const auto LN = normalize_relative_path(L);
    const PathKind K = path_kind(path);
    if (auto ok = check_protected_or_hidden(LN, K); !ok) return ok;

    // Then resolved.
    const auto RR = canonical_or_none(picked_root);
    if (!RR) return fail(AppError::path_validation("Could not validate path"));
    std::optional<std::filesystem::path> P;
    if (path_exists(path)) {
        P = canonical_or_none(path);
    } else if (!entry_exists(path)) {
        const auto parent = pathc::parent(path);
        const auto name = pathc::file_name(path);
        if (parent && !parent->empty() && name && path_exists(*parent)) {
            if (auto pc = canonical_or_none(*parent)) P = pathc::join(*pc, *name);
        }
    }
    if (P) {
        auto rel = pathc::relative_to(*P, *RR);
        if (!rel) return fail(AppError::path_validation("Resolved path is outside picked root"));
        const auto RN = normalize_relative_path(*rel);
        const PathKind K2 = path_exists(*P) ? path_kind(*P) : K;
        return check_protected_or_hidden(RN, K2);
    }
    const auto parent = pathc::parent(path);
    if (path_exists(path) || (parent && !parent->empty() && path_exists(*parent))) {
        return fail(AppError::path_validation("Could not validate path"));
    }
    if (!validate_path_under_root(path, picked_root)) {
        return fail(AppError::path_validation("Resolved path is outside picked root"));
    }
    return {};
}

Status validate_path_in_picked_root(const ResolvedPath& path, const ResolvedRoot& picked_root) {
    if (!path.resolved()) return validate_path_in_picked_root(path.text(), picked_root.text);
    // The steps above with the answers the resolution already holds: a resolved path is absolute, names
    // no link, and exists or has an existing folder. The remainders are read in place as texts.
    const std::string& text = path.text().native();
    const std::string& RL = (picked_root.canonical ? *picked_root.canonical : picked_root.text).native();
    const std::string& PC = path.exists() ? path.location() : text;
    std::optional<std::string_view> L = pathc::remainder(text, picked_root.text.native());
    if (!L) L = pathc::remainder(text, RL);
    if (!L) L = pathc::remainder(PC, RL);
    const PathKind K = !path.exists() ? PathKind::Unknown : path.is_dir() ? PathKind::Directory : PathKind::File;
    if (auto ok = check_text(normalized_text(L ? *L : std::string_view(text)), K); !ok) return ok;

    if (!picked_root.canonical) return fail(AppError::path_validation("Could not validate path"));
    const auto rel = pathc::remainder(path.location(), picked_root.canonical->native());
    if (!rel) return fail(AppError::path_validation("Resolved path is outside picked root"));
    // The usual case: written as it resolves, under a root written as it resolves. The remainder is then
    // the very text the first check passed, and the same check would pass it again.
    if (L && pathc::same_parts(*L, *rel)) return {};
    return check_text(normalized_text(*rel), K);
}

}  // namespace ondrel

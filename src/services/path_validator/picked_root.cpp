#include "services/path_validator/picked_root.hpp"

#include "lib/text/lossy_path.hpp"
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

Status check_protected_or_hidden(const std::filesystem::path& relative, PathKind kind) {
    std::string s = text::path_to_string_lossy(relative);
    for (auto& ch : s) {
        if (ch == '\\') ch = '/';
    }
    if (s == ".git" || s.starts_with(".git/")) {
        return fail(AppError::path_validation("Operation targets protected path: " + s));
    }
    if (has_dot_hidden_component(relative, kind)) {
        return fail(AppError::path_validation("Operation targets dot-hidden path: " + s));
    }
    return {};
}

std::filesystem::path normalize_relative_path(const std::filesystem::path& p) {
    std::vector<std::string> kept;
    for (auto& part : pathc::split(p).parts) {
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
        } else if (pathc::is_name(part)) {
            kept.push_back(std::move(part));
        }
    }
    pathc::Components c;
    c.parts = std::move(kept);
    return c.to_path();
}

bool has_dot_hidden_component(const std::filesystem::path& p, PathKind kind) {
    std::vector<std::string> listed;
    for (auto& n : pathc::names(p)) {
        if (text::is_valid_utf8(n)) listed.push_back(std::move(n));
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].empty() && listed[i].front() == '.') {
            return kind != PathKind::File || i + 1 != listed.size();
        }
    }
    return false;
}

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
    // no link, and exists or has an existing folder.
    const std::filesystem::path& text = path.text();
    const std::filesystem::path& RL = picked_root.canonical ? *picked_root.canonical : picked_root.text;
    const std::filesystem::path& PC = path.exists() ? path.location() : text;
    std::optional<std::filesystem::path> L = pathc::relative_to(text, picked_root.text);
    if (!L) L = pathc::relative_to(text, RL);
    if (!L) L = pathc::relative_to(PC, RL);
    const PathKind K = !path.exists() ? PathKind::Unknown : path.is_dir() ? PathKind::Directory : PathKind::File;
    if (auto ok = check_protected_or_hidden(normalize_relative_path(L ? *L : text), K); !ok) return ok;

    if (!picked_root.canonical) return fail(AppError::path_validation("Could not validate path"));
    const auto rel = pathc::relative_to(path.location(), *picked_root.canonical);
    if (!rel) return fail(AppError::path_validation("Resolved path is outside picked root"));
    // The usual case: written as it resolves, under a root written as it resolves. The remainder is then
    // the very text the first check passed, and the same check would pass it again.
    if (L && L->native() == rel->native()) return {};
    return check_protected_or_hidden(normalize_relative_path(*rel), K);
}

}  // namespace ondrel

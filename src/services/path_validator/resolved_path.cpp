#include "services/path_validator/resolved_path.hpp"

#include <cerrno>
#include <string>

#include "platform/fs/entry_status.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

ResolvedRoot ResolvedRoot::of(const std::filesystem::path& root) {
    ResolvedRoot r;
    r.text = root;
    r.depth = pathc::split(root).parts.size();
    if (auto c = canonicalize(root)) {
        r.canonical = std::move(*c);
        const auto meta = metadata(*r.canonical);
        r.is_dir = meta && meta->is_dir;
    }
    return r;
}

ResolvedPath ResolvedPath::of(std::filesystem::path text, const std::vector<ResolvedRoot>& folders) {
    ResolvedPath out;
    out.text_ = std::move(text);
    const std::string& written = out.text_.native();
    // A trailing separator makes the system follow a final link: such texts take the full road.
    if (!pathc::is_absolute(out.text_) || written.ends_with('/')) return out;
    const ResolvedRoot* start = nullptr;
    std::string_view below;
    for (const auto& f : folders) {
        if (!f.canonical || !f.is_dir || (start && start->depth >= f.depth)) continue;
        if (const auto rest = pathc::remainder(written, f.text.native())) {
            start = &f;
            below = *rest;
        }
    }
    if (!start) return out;
    pathc::PartCursor parts(below);
    std::string_view next;
    if (!parts.next(next)) return out;

    // Each name looked up as an entry of the folder reached so far, which is canonical: no link may be
    // met, and only the last name may be missing.
    std::string reached = start->canonical->native();
    for (bool more = true; more;) {
        const std::string_view name = next;
        more = parts.next(next);
        const bool last = !more;
        if (!pathc::is_name(name)) return out;
        if (reached.empty() || reached.back() != '/') reached += '/';
        reached += name;
        FileMeta meta;
        const int err = symlink_status(reached.c_str(), meta);
        if (err == ENOENT && last) break;
        if (err != 0 || meta.is_link || (!last && !meta.is_dir)) return out;
        if (last) {
            out.exists_ = true;
            out.is_dir_ = meta.is_dir;
        }
    }
    out.location_ = std::move(reached);
    return out;
}

}  // namespace ondrel

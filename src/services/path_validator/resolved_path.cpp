#include "services/path_validator/resolved_path.hpp"

#include <cerrno>
#include <string>

#include "platform/fs/entry_status.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {
// The deepest folder written as a prefix of `written`, and what follows it there.
const ResolvedRoot* start_of(const std::string& written, const std::vector<ResolvedRoot>& folders,
                             std::string_view& below) {
    const ResolvedRoot* start = nullptr;
    for (const auto& f : folders) {
        if (!f.canonical || !f.is_dir || (start && start->depth >= f.depth)) continue;
        if (const auto rest = pathc::remainder(written, f.text.native())) {
            start = &f;
            below = *rest;
        }
    }
    return start;
}
}  // namespace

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
    // A trailing separator makes the system follow a final link: such texts take the full checks.
    if (!pathc::is_absolute(out.text_) || written.ends_with('/')) return out;
    std::string_view below;
    const ResolvedRoot* start = start_of(written, folders, below);
    if (!start) return out;
    pathc::PartCursor parts(below);
    std::string_view next;
    if (!parts.next(next)) return out;

    // Each name looked up as an entry of the folder reached so far, which is canonical: no link may be
    // met, and only the last name may be missing.
    std::string reached = start->canonical->native();
    std::optional<FolderIdentity> folder;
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
        } else {
            folder = FolderIdentity{meta.dev, meta.ino};
        }
    }
    out.location_ = std::move(reached);
    out.folder_identity_ = folder;
    return out;
}

ResolvedPath ResolvedPath::of(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                              const ResolvedPath& sibling) {
    return beside(std::move(text), folders, sibling, true);
}

ResolvedPath ResolvedPath::free_name_beside(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                                            const ResolvedPath& sibling) {
    return beside(std::move(text), folders, sibling, false);
}

ResolvedPath ResolvedPath::beside(std::filesystem::path text, const std::vector<ResolvedRoot>& folders,
                                  const ResolvedPath& sibling, bool look_up_name) {
    const std::string& written = text.native();
    const std::string& other = sibling.text_.native();
    const auto cut = written.rfind('/');
    const auto other_cut = other.rfind('/');
    const bool same_folder = sibling.resolved() && cut != std::string::npos && cut > 0 && cut == other_cut &&
                             written.compare(0, cut, other, 0, cut) == 0 && pathc::is_absolute(text);
    const auto location_cut = same_folder ? sibling.location_->rfind('/') : std::string::npos;
    const std::string_view name = std::string_view(written).substr(cut == std::string::npos ? 0 : cut + 1);
    // The sibling's own last name must be one too, or its location is not an entry of that folder.
    const std::string_view other_name =
        std::string_view(other).substr(other_cut == std::string::npos ? 0 : other_cut + 1);
    if (!same_folder || location_cut == std::string::npos || !pathc::is_name(name) || !pathc::is_name(other_name)) {
        return of(std::move(text), folders);
    }
    // Its lookup would start where the sibling's did, with names to look up (a root's own text has none).
    std::string_view below, other_below;
    const ResolvedRoot* start = start_of(written, folders, below);
    if (start == nullptr || start != start_of(other, folders, other_below) ||
        below.find_first_not_of('/') == std::string_view::npos) {
        return of(std::move(text), folders);
    }
    ResolvedPath out;
    std::string reached = sibling.location_->substr(0, location_cut + 1);
    reached += name;
    if (look_up_name || name.front() == '.') {
        FileMeta meta;
        const int err = symlink_status(reached.c_str(), meta);
        if (err != 0 && err != ENOENT) return of(std::move(text), folders);
        if (err == 0) {
            if (meta.is_link) return of(std::move(text), folders);
            out.exists_ = true;
            out.is_dir_ = meta.is_dir;
        }
    } else {
        out.name_looked_up_ = false;
    }
    out.text_ = std::move(text);
    out.location_ = std::move(reached);
    out.folder_identity_ = sibling.folder_identity_;
    return out;
}

}  // namespace ondrel

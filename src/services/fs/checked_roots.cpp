#include "services/fs/checked_roots.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "base/text/lossy_path.hpp"
#include "platform/fs/beneath.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {

// An anchor already open on the same canonical folder.
bool held(const std::vector<std::shared_ptr<const DirAnchor>>& anchors, const std::filesystem::path& canonical) {
    for (const auto& a : anchors) {
        if (pathc::equal(a->canonical, canonical)) return true;
    }
    return false;
}

// The folder `inner` lies strictly below the opened `outer` by their canonical paths, and resolving the
// names between them from `outer`'s handle, without leaving it, reaches the object `expected`.
bool below_is(const DirAnchor& outer, const std::filesystem::path& inner, const FileIdentity& expected) {
    auto rest = pathc::remainder(inner.native(), outer.canonical.native());
    if (!rest) return false;
    while (!rest->empty() && rest->front() == '/') rest->remove_prefix(1);
    if (rest->empty()) return false;
    UniqueFd fd;
    if (open_beneath(outer.fd.get(), std::filesystem::path(std::string(*rest)), O_PATH | O_DIRECTORY, fd) != 0) {
        return false;
    }
    return identity_of(fd.get()) == expected;
}

// The canonical folder of `p` with its last name appended: the nearest existing ancestor resolved, the
// names still to be created added as written ("." dropped, ".." taking one back).
std::optional<std::filesystem::path> resolved_location(const std::filesystem::path& p) {
    const auto name = pathc::file_name(p);
    if (!name) return std::nullopt;
    std::vector<std::string> missing{*name};
    std::optional<std::filesystem::path> up = pathc::parent(p);
    while (up && !up->empty() && !path_exists(*up)) {
        const auto part = pathc::split(*up).parts;
        if (part.empty()) return std::nullopt;
        missing.push_back(part.back());
        up = pathc::parent(*up);
    }
    if (!up) return std::nullopt;
    auto base = canonicalize(up->empty() ? std::filesystem::path(".") : *up);
    if (!base) return std::nullopt;
    std::filesystem::path out = *base;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (*it == ".") continue;
        if (*it == "..") {
            auto back = pathc::parent(out);
            if (!back) return std::nullopt;
            out = *back;
            continue;
        }
        out = pathc::join(out, *it);
    }
    return out;
}

// The folder that holds a resolved path, as its lookup met it.
std::optional<FileIdentity> seen_folder_of(const ResolvedPath& p) {
    if (!p.resolved() || !p.folder_identity()) return std::nullopt;
    return FileIdentity{p.folder_identity()->dev, p.folder_identity()->ino};
}

// The step's own lookup has just met, by its path, the folder below `a` that holds the entry, and that is
// the folder held open there: the entry acts where its path leads now, so asking for the root's own path
// would add nothing.
bool seen_folder_held(const DirAnchor& a, std::string_view below, const std::optional<FileIdentity>& seen) {
    const auto cut = below.rfind('/');
    if (!seen || cut == std::string_view::npos) return false;
    const auto held = a.held_folder(below.substr(0, cut), seen);
    return held && held->identity == *seen;
}

}  // namespace

std::optional<GrantedFolder> granted_folder_of(const std::filesystem::path& root) {
    auto canonical = canonicalize(root);
    if (!canonical) return std::nullopt;
    auto meta = metadata(*canonical);
    if (!meta) return std::nullopt;
    // A granted file is reached through its folder; which names there may be touched is for the checks.
    if (!meta->is_dir) {
        auto up = pathc::parent(*canonical);
        if (!up || up->empty()) return std::nullopt;
        canonical = std::move(*up);
    }
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return GrantedFolder{std::move(*canonical), FileIdentity{st.st_dev, st.st_ino}};
}

std::optional<HeldRoot> hold_root(const std::filesystem::path& root) {
    const auto folder = granted_folder_of(root);
    if (!folder) return std::nullopt;
    return HeldRoot{root, folder->identity};
}

std::vector<HeldRoot> hold_roots(const std::vector<std::filesystem::path>& roots) {
    std::vector<HeldRoot> out;
    for (const auto& r : roots) {
        if (auto h = hold_root(r)) out.push_back(std::move(*h));
    }
    return out;
}

std::vector<std::filesystem::path> root_paths(const std::vector<HeldRoot>& roots) {
    std::vector<std::filesystem::path> out;
    out.reserve(roots.size());
    for (const auto& r : roots) out.push_back(r.path);
    return out;
}

CheckedRoots::CheckedRoots(const std::filesystem::path& picked_root, const std::vector<HeldRoot>& granted) {
    for (const auto& g : granted) add_granted(g);
    add_picked(picked_root);
    order_by_depth();
}

CheckedRoots::CheckedRoots(const std::vector<HeldRoot>& granted, const std::vector<std::filesystem::path>& own) {
    for (const auto& g : granted) add_granted(g);
    for (const auto& o : own) add_own(o);
    order_by_depth();
}

void CheckedRoots::add_granted(const HeldRoot& root) {
    const auto folder = granted_folder_of(root.path);
    if (!folder || held(anchors_, folder->canonical)) return;
    std::shared_ptr<const DirAnchor> anchor;
    if (open_anchor(folder->canonical, anchor) != 0) return;
    // The path may name another folder since the grant checked it (moved away, a link put in its place):
    // what was opened counts only when it is the granted folder.
    if (anchor->identity == root.folder) anchors_.push_back(std::move(anchor));
}

void CheckedRoots::add_picked(const std::filesystem::path& picked_root) {
    const auto folder = granted_folder_of(picked_root);
    if (!folder || held(anchors_, folder->canonical)) return;
    std::shared_ptr<const DirAnchor> anchor;
    if (open_anchor(folder->canonical, anchor) != 0) return;
    // Opened by its path, so it is kept only when a granted folder opened before vouches for it: the
    // picked folder lies below that one, or holds it, as each handle now sees the other.
    for (std::size_t i = 0, n = anchors_.size(); i < n; ++i) {
        const DirAnchor& granted = *anchors_[i];
        if (below_is(granted, anchor->canonical, anchor->identity) ||
            below_is(*anchor, granted.canonical, granted.identity)) {
            anchors_.push_back(std::move(anchor));
            return;
        }
    }
}

void CheckedRoots::add_own(const std::filesystem::path& folder) {
    const auto canonical = canonicalize(folder);
    if (!canonical || held(anchors_, *canonical)) return;
    std::shared_ptr<const DirAnchor> anchor;
    if (open_anchor(*canonical, anchor) == 0) anchors_.push_back(std::move(anchor));
}

void CheckedRoots::order_by_depth() {
    std::vector<std::size_t> depths;
    for (std::size_t i = 0; i < anchors_.size(); ++i) {
        depths.push_back(pathc::names(anchors_[i]->canonical).size());
        by_depth_.push_back(i);
    }
    std::stable_sort(by_depth_.begin(), by_depth_.end(),
                     [&](std::size_t a, std::size_t b) { return depths[a] > depths[b]; });
}

const std::string* CheckedRoots::locate(const ResolvedPath& checked, std::optional<std::filesystem::path>& own) const {
    // A resolved location names no link: it is the folder's canonical form with the last name as written.
    if (checked.resolved()) return &checked.location();
    own = resolved_location(checked.text());
    return own ? &own->native() : nullptr;
}

Result<FsEntry> CheckedRoots::entry_below(std::filesystem::path checked, const std::string* location,
                                          std::vector<signed char>& in_place,
                                          const std::optional<FileIdentity>& seen_folder) const {
    if (location) {
        // A root holds what lies strictly below it: some part must follow its own.
        for (const std::size_t i : by_depth_) {
            const auto rest = pathc::remainder(*location, anchors_[i]->canonical.native());
            if (!rest) continue;
            pathc::PartCursor parts(*rest);
            std::string_view part;
            if (!parts.next(part)) continue;
            std::string below(part);
            while (parts.next(part)) {
                below += '/';
                below += part;
            }
            signed char& known = in_place[i];
            if (known < 0) {
                known = seen_folder_held(*anchors_[i], below, seen_folder) || anchors_[i]->at_its_path() ? 1 : 0;
            }
            if (!known) continue;
            return FsEntry::anchored(anchors_[i], std::filesystem::path(std::move(below)), std::move(checked),
                                     seen_folder);
        }
    }
    return fail(AppError::path_outside_grant(text::path_to_string_lossy(checked)));
}

Result<FsEntry> CheckedRoots::entry_for(const std::filesystem::path& checked) const {
    return entry_for(ResolvedPath::of(checked, {}));
}

Result<std::pair<FsEntry, FsEntry>> CheckedRoots::entries_for(const std::filesystem::path& first,
                                                              const std::filesystem::path& second) const {
    return entries_for(ResolvedPath::of(first, {}), ResolvedPath::of(second, {}));
}

Result<FsEntry> CheckedRoots::entry_for(const ResolvedPath& checked) const {
    std::optional<std::filesystem::path> own;
    const auto* where = locate(checked, own);
    std::vector<signed char> in_place(anchors_.size(), -1);
    return entry_below(checked.text(), where, in_place, seen_folder_of(checked));
}

Result<std::pair<FsEntry, FsEntry>> CheckedRoots::entries_for(ResolvedPath first, ResolvedPath second) const {
    std::optional<std::filesystem::path> first_own;
    std::optional<std::filesystem::path> second_own;
    const auto* first_where = locate(first, first_own);
    const auto* second_where = locate(second, second_own);
    std::vector<signed char> in_place(anchors_.size(), -1);
    const auto first_folder = seen_folder_of(first);
    const auto second_folder = seen_folder_of(second);
    // The locations stay where they are; only the texts move on into the entries.
    auto a = entry_below(std::move(first).take_text(), first_where, in_place, first_folder);
    if (!a) return fail(a.error());
    auto b = entry_below(std::move(second).take_text(), second_where, in_place, second_folder);
    if (!b) return fail(b.error());
    return std::pair<FsEntry, FsEntry>{std::move(*a), std::move(*b)};
}

int CheckedRoots::open(const std::filesystem::path& checked, int flags, UniqueFd& out) const {
    if (const auto location = canonicalize(checked)) {
        for (const auto& a : anchors_) {
            if (!pathc::equal(a->canonical, *location) || !a->at_its_path()) continue;
            const int err = open_beneath(a->fd.get(), "", flags, out);
            return err == EXDEV ? kLeftAnchor : err;
        }
    }
    auto entry = entry_for(checked);
    if (!entry) return kLeftAnchor;
    return entry->open(flags, out);
}

}  // namespace ondrel

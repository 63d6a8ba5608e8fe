#include "services/fs/checked_roots.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "lib/text/lossy_path.hpp"
#include "platform/fs/file_status.hpp"
#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {

void add_anchor(std::vector<std::shared_ptr<const DirAnchor>>& anchors, const std::filesystem::path& root) {
    auto folder = granted_folder_of(root);
    if (!folder) return;
    for (const auto& a : anchors) {
        if (pathc::equal(a->canonical, folder->canonical)) return;
    }
    std::shared_ptr<const DirAnchor> anchor;
    if (open_anchor(folder->canonical, anchor) == 0) anchors.push_back(std::move(anchor));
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

// The folder is still the one opened at its canonical path (not moved away, trashed or replaced).
bool still_in_place(const DirAnchor& a) {
    struct stat st {};
    return ::stat(a.canonical.c_str(), &st) == 0 && FileIdentity{st.st_dev, st.st_ino} == a.identity;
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

CheckedRoots::CheckedRoots(const std::filesystem::path& picked_root, const std::vector<std::filesystem::path>& granted) {
    add_anchor(anchors_, picked_root);
    for (const auto& g : granted) add_anchor(anchors_, g);
    order_by_depth();
}

CheckedRoots::CheckedRoots(const std::vector<std::filesystem::path>& roots) {
    for (const auto& r : roots) add_anchor(anchors_, r);
    order_by_depth();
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

Result<FsEntry> CheckedRoots::entry_below(const std::filesystem::path& checked, const std::string* location,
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
            signed char& known = in_place[i];
            if (known < 0) known = still_in_place(*anchors_[i]) ? 1 : 0;
            if (!known) continue;
            std::string below(part);
            while (parts.next(part)) {
                below += '/';
                below += part;
            }
            return FsEntry::anchored(anchors_[i], std::filesystem::path(std::move(below)), checked, seen_folder);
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

Result<std::pair<FsEntry, FsEntry>> CheckedRoots::entries_for(const ResolvedPath& first,
                                                              const ResolvedPath& second) const {
    std::optional<std::filesystem::path> first_own;
    std::optional<std::filesystem::path> second_own;
    const auto* first_where = locate(first, first_own);
    const auto* second_where = locate(second, second_own);
    std::vector<signed char> in_place(anchors_.size(), -1);
    auto a = entry_below(first.text(), first_where, in_place, seen_folder_of(first));
    if (!a) return fail(a.error());
    auto b = entry_below(second.text(), second_where, in_place, seen_folder_of(second));
    if (!b) return fail(b.error());
    return std::pair<FsEntry, FsEntry>{std::move(*a), std::move(*b)};
}

int CheckedRoots::open(const std::filesystem::path& checked, int flags, UniqueFd& out) const {
    if (const auto location = canonicalize(checked)) {
        for (const auto& a : anchors_) {
            if (!pathc::equal(a->canonical, *location) || !still_in_place(*a)) continue;
            const int err = open_beneath(a->fd.get(), "", flags, out);
            return err == EXDEV ? kLeftAnchor : err;
        }
    }
    auto entry = entry_for(checked);
    if (!entry) return kLeftAnchor;
    return entry->open(flags, out);
}

}  // namespace ondrel

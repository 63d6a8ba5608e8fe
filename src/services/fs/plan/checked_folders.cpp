/*
 * Remembers the folders whose steps have passed the full checks, so later renames between them can
 * skip those checks. A step's texts are first compared with its resolved paths in `new_folders`;
 * `add` then takes the opened entries, sets the watches and records each folder under its text.
 * Lookups go through `find`, which does not ask the watch, so `in_place` has to confirm the
 * folders separately. One watch covers everything known, so a single disturbance drops it all.
 */
#include "services/fs/plan/checked_folders.hpp"

#include "platform/fs/path_components.hpp"
#include "services/fs/cloud_sync.hpp"
#include "services/fs/plan/plan_model.hpp"

namespace ondrel::plan {

namespace {
// Enough for the folders a plan works in; each holds a descriptor and a watch.
constexpr std::size_t kKnownFolders = 128;
}  // namespace

// The views point into `text`, which must outlive them. "/r/a/x.txt" gives "/r/a" and "x.txt";
// "/x", "/r/a/" and "/r/.x" give nothing.
std::optional<FolderAndName> folder_and_name(std::string_view text) {
    const auto cut = text.rfind('/');
    if (cut == std::string_view::npos || cut == 0) return std::nullopt;
    const std::string_view name = text.substr(cut + 1);
    if (name.empty() || name.front() == '.') return std::nullopt;
    return FolderAndName{text.substr(0, cut), name};
}

FsEntry CheckedFolder::entry(std::string_view name, std::filesystem::path shown) const {
    std::string path = below;
    if (!path.empty()) path += '/';
    path += name;
    return FsEntry::anchored_in(anchor, std::move(path), std::move(shown), identity, false);
}

std::optional<CheckedFolders::NewFolders> CheckedFolders::new_folders(const FsPlanStep& step, const ResolvedPath& from,
                                                                      const ResolvedPath& to) const {
    if (!enabled_ || !step.from_path) return std::nullopt;
    const auto source = folder_and_name(*step.from_path);
    const auto destination = folder_and_name(step.to_path);
    if (!source || !destination) return std::nullopt;
    const auto known = [&](std::string_view folder, bool as_source) {
        const auto it = known_.find(folder);
        return it != known_.end() && (as_source ? it->second->source : it->second->destination);
    };
    // When just one side is known, both folders are still returned; `add_folder` then merely marks
    // the known one.
    if (known(source->folder, true) && known(destination->folder, false)) return std::nullopt;
    // Written as they resolve: no link, no "." or "..", nothing doubled, so the text is the canonical path.
    if (!from.resolved() || !from.exists() || !to.resolved()) return std::nullopt;
    // Later lookups compare text alone, so "/r/a/../b/x", which resolves to "/r/b/x", must not
    // become a key.
    if (from.location() != *step.from_path || to.location() != step.to_path) return std::nullopt;
    if (is_network_path(from.text()) || is_network_path(to.text())) return std::nullopt;
    return NewFolders{std::string(source->folder), std::string(destination->folder)};
}

void CheckedFolders::add(const NewFolders& folders, const FsEntry& source, const FsEntry& destination) {
    if (add_folder(folders.from_folder, source, true)) add_folder(folders.to_folder, destination, false);
}

bool CheckedFolders::add_folder(const std::string& folder, const FsEntry& entry, bool as_source) {
    // Already watched, the folder only gains the second role.
    if (const auto it = known_.find(folder); it != known_.end()) {
        (as_source ? it->second->source : it->second->destination) = true;
        return true;
    }
    if (!entry.is_anchored() || entry.on_network_filesystem()) return false;
    FsEntry::Parent parent;
    // A folder opened only for this call is not held: nothing to keep.
    if (entry.parent(parent) != 0 || parent.fd.valid()) return false;
    // Forgetting also drops the watch, so the next lines open a fresh one and this folder starts
    // the new set.
    if (known_.size() >= kKnownFolders) forget();
    if (!watch_) {
        watch_ = FolderWatch::open();
        // Without a watch nothing can be vouched for, so `new_folders` offers nothing for the rest
        // of the run.
        if (!watch_) {
            enabled_ = false;
            return false;
        }
    }
    const auto& anchor = entry.anchor_handle();
    if (!watched_anchors_.contains(anchor.get())) {
        if (!watch_->watch_folder(anchor->fd.get()) || !watch_->watch_above(anchor->canonical)) return false;
        watched_anchors_.insert(anchor.get());
    }
    // Each held folder up the chain is watched, since moving one in the middle would also displace
    // this folder.
    for (const HeldFolder* f = parent.held.get(); f != nullptr; f = f->up.get()) {
        if (!watch_->watch_folder(f->fd.get())) return false;
    }
    // Found in place once the watches are set: any change from here on reaches the watch.
    if (!anchor->at_its_path() || (parent.held && !anchor->in_place(*parent.held))) return false;
    auto known = std::make_shared<CheckedFolder>();
    known->anchor = anchor;
    known->held = parent.held;
    // For an entry at "a/b/x.txt" below the anchor this keeps "a/b".
    known->below = pathc::parent_text(entry.below()).value_or(std::string());
    known->identity = parent.held ? parent.held->identity : anchor->identity;
    (as_source ? known->source : known->destination) = true;
    known_.emplace(folder, std::move(known));
    return true;
}

std::shared_ptr<const CheckedFolder> CheckedFolders::find(std::string_view folder, bool as_source) {
    // Nothing known (a run the fast path is off for, or one that has just forgotten): no text is hashed.
    if (known_.empty()) return nullptr;
    // The last folder is shared with `known_`, so a role added since then shows here too.
    if (!last_ || last_text_ != folder) {
        const auto it = known_.find(folder);
        if (it == known_.end()) return nullptr;
        last_ = it->second;
        last_text_ = it->first;
    }
    return (as_source ? last_->source : last_->destination) ? last_ : nullptr;
}

bool CheckedFolders::in_place() {
    // Having no watch counts as disturbed.
    if (watch_ && watch_->quiet()) return true;
    forget();
    return false;
}

// `enabled_` is left alone, so later steps can make folders known again.
void CheckedFolders::forget() {
    known_.clear();
    watched_anchors_.clear();
    last_.reset();
    last_text_.clear();
    watch_.reset();
}

}  // namespace ondrel::plan

/*
 * Rebuilds the two entries of a moved item on request, either by giving stored entries new texts
 * or by naming the item inside its checked folder.
 */
#include "services/fs/plan/step_outcome.hpp"

#include "services/fs/plan/checked_folders.hpp"

namespace ondrel::plan {

namespace {
FsEntry in_folder(const CheckedFolder& folder, const std::string& shown) {
    // A text without a slash is the name itself; "docs/b.txt" gives "b.txt".
    const auto cut = shown.rfind('/');
    return folder.entry(cut == std::string::npos ? std::string_view(shown) : std::string_view(shown).substr(cut + 1),
                        shown);
}
}  // namespace

FsEntry MovedItem::from_as(const std::string& shown) const {
    return entries_ ? entries_->first.shown_as(shown) : in_folder(*from_folder_, shown);
}

FsEntry MovedItem::reached_as(const std::string& shown) const {
    return entries_ ? entries_->second.shown_as(shown) : in_folder(*reached_folder_, shown);
}

}  // namespace ondrel::plan

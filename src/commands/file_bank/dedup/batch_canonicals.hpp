#pragma once
// Within one batch, which items duplicate an earlier one by content key or by look.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ondrel {

// For each position: none when the item is a canonical of the batch, else the position of the first
// earlier canonical with an equal content key or a perceptual hash within the match distance.
std::vector<std::optional<std::size_t>> assign_batch_canonicals(const std::vector<std::string>& content_keys,
                                                                const std::vector<std::optional<std::string>>& phashes);

}  // namespace ondrel

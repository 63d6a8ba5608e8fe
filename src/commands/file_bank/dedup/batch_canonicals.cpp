/*
 * Groups a batch in one pass, comparing each item only with earlier canonicals. Both lists must be
 * equally long, as one index serves both. Keys A, B, A without hashes give none, none, 0.
 */
#include "commands/file_bank/dedup/batch_canonicals.hpp"

#include "services/file_bank/perceptual_hash.hpp"

namespace ondrel {

std::vector<std::optional<std::size_t>> assign_batch_canonicals(
    const std::vector<std::string>& content_keys, const std::vector<std::optional<std::string>>& phashes) {
    std::vector<std::optional<std::size_t>> assignment(content_keys.size());
    std::vector<std::size_t> canonicals;
    for (std::size_t i = 0; i < content_keys.size(); ++i) {
        for (const std::size_t c : canonicals) {
            const bool same_content = content_keys[c] == content_keys[i];
            const bool same_look = phashes[i] && phashes[c] && phashes_match(*phashes[i], *phashes[c]);
            if (same_content || same_look) {
                assignment[i] = c;
                break;
            }
        }
        // Only unmatched items become canonicals, so an assignment never points to another
        // duplicate.
        if (!assignment[i]) canonicals.push_back(i);
    }
    return assignment;
}

}  // namespace ondrel

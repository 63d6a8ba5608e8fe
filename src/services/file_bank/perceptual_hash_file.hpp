#pragma once
// The perceptual hash of a picture file, in bounded memory: the size the header claims is checked
// before the file is read, a file above a fixed size is never read whole, and the bytes and their
// decoding are held under the shared picture budget.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "services/file_bank/picture_budget.hpp"

namespace ondrel {

inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{256} << 20;

// None when the file is no picture, is larger than kMaxPictureFileBytes, claims more pixels than the
// decoder's bound, is not a regular file, or cannot be read; the content key does not depend on it.
std::optional<std::string> perceptual_hash_of_file(const std::filesystem::path& path,
                                                   ByteBudget& budget = picture_hashing_budget());
// The same of a file the caller opened (read by offset).
std::optional<std::string> perceptual_hash_of_open_file(int fd, ByteBudget& budget = picture_hashing_budget());

}  // namespace ondrel

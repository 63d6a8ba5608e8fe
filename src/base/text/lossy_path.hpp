#pragma once
// Text of arbitrary bytes and paths, ill-formed UTF-8 replaced.

#include <filesystem>
#include <string>
#include <string_view>

namespace ondrel::text {

// UTF-8 text of arbitrary bytes: every ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// The same, keeping the bytes' own buffer when they are well-formed already.
std::string utf8_lossy(std::string&& bytes);
bool is_valid_utf8(std::string_view bytes);

inline std::string path_to_string_lossy(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

}  // namespace ondrel::text

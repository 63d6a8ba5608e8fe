#pragma once
// The content key of a file: lower-case hex BLAKE3 of its bytes; DOCX and XLSX documents are keyed
// by their ZIP entries instead, so that re-saving metadata does not change the key.

#include <string>
#include <string_view>

namespace ondrel {

// `extension` without the dot, in any letter case. Never fails: any archive problem keys the plain
// bytes.
std::string compute_content_hash(std::string_view bytes, std::string_view extension);

// BLAKE3 of the bytes in lower-case hex.
std::string blake3_hex(std::string_view bytes);

}  // namespace ondrel

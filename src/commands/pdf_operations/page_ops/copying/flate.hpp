#pragma once
// zlib's deflate format for the streams the copying writer makes and the object streams it reads.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::pdf::copying {

// The decoded bytes, or nullopt when the data is not one whole deflate stream or decodes to more than
// `limit` bytes.
std::optional<std::string> inflate_all(std::string_view data, std::size_t limit);

std::string deflate_all(std::string_view data);

}  // namespace ondrel::pdf::copying

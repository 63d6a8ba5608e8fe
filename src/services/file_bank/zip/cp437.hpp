#pragma once
// ZIP entry names without the UTF-8 flag are in code page 437.

#include <string>
#include <string_view>

namespace ondrel {

// The UTF-8 form of code page 437 text; bytes below 0x80 are ASCII.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace ondrel

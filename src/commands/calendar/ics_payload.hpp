#pragma once
// The framing check of a calendar text.

#include <cstddef>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

inline constexpr std::size_t kMaxIcsBytes = 262'144;

// The framing check of a calendar text: size first, then the four markers.
Status validate_ics_payload(std::string_view ics);

}  // namespace ondrel

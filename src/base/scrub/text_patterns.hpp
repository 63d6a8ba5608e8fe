#pragma once
// The patterns of the text rules, each compiled once on first use and shared by every thread.

#include <string_view>

#include "base/scrub/pcre_pattern.hpp"

namespace ondrel::scrub {

// The domain under which the hosted backend serves its projects.
inline constexpr std::string_view kBackendProjectDomain = "supabase.co";

inline constexpr std::string_view kBackendHostMarker = "<supabase-host>";
inline constexpr std::string_view kUuidMarker = "<uuid>";

// A URL of the schemes http, https, ws or wss, up to white space, a quote or an angle bracket.
const Pattern& url_pattern();
// A hyphenated UUID between word boundaries.
const Pattern& uuid_pattern();
// A 20-character project label on the backend's domain, between word boundaries.
const Pattern& backend_host_pattern();

}  // namespace ondrel::scrub

#pragma once
// Checking and cleaning the HTML of a note before it is shown in an export window.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

inline constexpr std::size_t kMaxExportHtmlBytes = 4'194'304;

// One pass of script-element removal; the output keeps the input's letter case.
std::string strip_script_elements(std::string_view html);
// A visible character between the opening and closing body tags, outside any tag.
bool has_visible_body_content(std::string_view html);
// Size, HTML markers, scripts removed (until a pass changes nothing), then the body test.
Result<std::string> prepare_export_html(std::string_view html);

}  // namespace ondrel

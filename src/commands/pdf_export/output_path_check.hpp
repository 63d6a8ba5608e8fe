#pragma once
// The checks of an export window's label and of a chosen PDF path.

#include <string_view>

#include "base/app_error.hpp"

namespace ondrel {

// Export window labels start with "pdf-export-".
bool is_export_window_label(std::string_view label);

// The rules for a path chosen in the save dialog.
Status validate_pdf_output_path(std::string_view path_text);

}  // namespace ondrel

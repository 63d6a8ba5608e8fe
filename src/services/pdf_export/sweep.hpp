#pragma once

#include "commands/app.hpp"

namespace ondrel {

// Removes the whole export folder left by an earlier run; logs a warning when it cannot, never fails.
void sweep_pdf_export_cache(App& app);

}  // namespace ondrel

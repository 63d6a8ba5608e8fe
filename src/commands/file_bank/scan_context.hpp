#pragma once
// What the running program gives a file bank scan.

#include "commands/app.hpp"
#include "services/file_bank/scan/walk.hpp"

namespace ondrel {

ScanContext scan_context(App& app);

}  // namespace ondrel

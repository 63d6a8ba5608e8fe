#pragma once
// Whether a record at `level` would be written, so that hot paths build their text only when it is.

#include <spdlog/common.h>

namespace ondrel {

bool log_enabled(spdlog::level::level_enum level);

}  // namespace ondrel

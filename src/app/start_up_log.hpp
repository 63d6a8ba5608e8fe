#pragma once
// The first records of every run: what runs, where its folders are and which backends its pages reach.

#include "app/app_context.hpp"
#include "base/app_paths.hpp"

namespace ondrel {

void log_start_up(const AppConfig& config, const AppPaths& paths, bool headless);

}  // namespace ondrel

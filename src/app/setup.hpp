#pragma once
// What runs once on the main thread before the first command.

#include "app/app_context.hpp"
#include "commands/app.hpp"

namespace ondrel {

// The menu bar and the About metadata of the configuration.
AppMenu build_app_menu(const AppConfig& config);

// Runs once on the main thread before the first command: menu, sidecar state, export-folder sweep.
void setup_app(App& app, const AppConfig& config);

}  // namespace ondrel

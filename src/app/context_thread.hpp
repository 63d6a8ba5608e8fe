#pragma once
// Building the application context on a thread with a stack large enough for it.

#include <expected>
#include <string>

#include "app/app_context.hpp"

namespace ondrel {

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Builds the context on a thread with an 8 MiB stack and joins it. The error is the text to print.
std::expected<AppContext, std::string> build_context_on_thread(
    EmbeddedAssetTable assets, AppContext (*builder)(EmbeddedAssetTable) = build_app_context);

}  // namespace ondrel

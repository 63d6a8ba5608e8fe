/*
 * Writes three info records through spdlog: product and mode, the folders, and the backend
 * origins. Folder names and the backend line go through the scrubber first.
 */
#include "app/start_up_log.hpp"

#include <spdlog/spdlog.h>

#include "base/scrub/scrub_log_text.hpp"
#include "base/security_policy.hpp"

namespace ondrel {

void log_start_up(const AppConfig& config, const AppPaths& paths, bool headless) {
    spdlog::info("{} {} started ({})", config.product_name, config.version, headless ? "headless" : "window");
    // As in crash reports, a path keeps its last component only.
    const auto folder = [](const std::filesystem::path& p) { return scrub::scrub_log_text(p.filename().string()); };
    spdlog::info("data folder {}, cache folder {}, log folder {}", folder(paths.data_dir), folder(paths.cache_dir),
                 folder(paths.log_dir));
    std::string backends;
    // The separator goes in front of every origin but the first, giving "a, b"; an empty list is
    // logged as "none configured".
    for (const auto& origin : configured_backend_origins()) backends += (backends.empty() ? "" : ", ") + origin;
    spdlog::info("{}",
                 scrub::scrub_log_text("backend " + (backends.empty() ? std::string("none configured") : backends)));
}

}  // namespace ondrel

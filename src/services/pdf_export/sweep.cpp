#include "services/pdf_export/sweep.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

namespace ondrel {

void sweep_pdf_export_cache(App& app) {
    const auto& cache = app.paths().cache_dir;
    if (cache.empty()) {
        spdlog::warn("PDF export cache dir unavailable for sweep: no application cache folder");
        return;
    }
    const auto dir = cache / "pdf-exports";
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) return;
    // remove_all does not follow a link: a link in place of the folder is removed, not its target.
    std::filesystem::remove_all(dir, ec);
    if (ec) spdlog::warn("Failed to sweep stale PDF exports: {}", ec.message());
}

}  // namespace ondrel

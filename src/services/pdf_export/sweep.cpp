#include "services/pdf_export/sweep.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

#include "services/pdf_export/export_folder.hpp"

namespace ondrel {

void sweep_pdf_export_cache(const AppPaths& paths) {
    if (auto dir = pdf_export_cache_dir(paths); !dir) {
        spdlog::warn("PDF export cache dir unavailable for sweep: {}", dir.error().display());
    } else {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(*dir, ec))) {
            // remove_all does not follow links: a link in place of the folder goes, not its target.
            std::filesystem::remove_all(*dir, ec);
            if (ec) spdlog::warn("Failed to sweep stale PDF exports: {}", os_error_text(ec.value()));
        }
    }
    export_sweep_gate().finish();
}

}  // namespace ondrel

#include "services/pdf_export/export_folder.hpp"

namespace ondrel {

Result<std::filesystem::path> pdf_export_cache_dir(const AppPaths& paths) {
    const auto& cache = paths.cache_dir;
    if (cache.empty()) return fail(AppError::file_system("unknown path"));
    return cache / "pdf-exports";
}

void ExportSweepGate::wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return finished_; });
}

void ExportSweepGate::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    opened_.notify_all();
}

bool ExportSweepGate::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

ExportSweepGate& export_sweep_gate() {
    static ExportSweepGate gate;
    return gate;
}

}  // namespace ondrel

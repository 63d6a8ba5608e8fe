#pragma once
// The export folder "pdf-exports" in the application cache folder, and the gate that keeps exports
// waiting until the start-up sweep of that folder has ended.

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "base/app_error.hpp"
#include "base/app_paths.hpp"

namespace ondrel {

// FileSystem "unknown path" when the cache folder is not known.
Result<std::filesystem::path> pdf_export_cache_dir(const AppPaths& paths);

class ExportSweepGate {
public:
    void wait();
    void finish();
    bool finished() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool finished_ = false;
};

ExportSweepGate& export_sweep_gate();

}  // namespace ondrel

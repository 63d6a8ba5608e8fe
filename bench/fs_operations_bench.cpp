// Containment checks per second on a deep tree, and verified renames against a plain rename loop.

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/fs/rename.hpp"
#include "services/path_validator/containment.hpp"

namespace {

// Measures two filesystem services with Google Benchmark, on files made in a temporary directory.
// ScratchDir creates that directory when built and deletes the whole tree when it goes out of
// scope, so it must outlive the use of paths under it. The containment run sets up its tree once,
// before the timed loop; the rename run builds a fresh one in every iteration, because renaming
// uses up the source names.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && base[0] ? base : "/tmp") + "/ondrel-bench-XXXXXX";
        // mkdtemp fills in the X's in place, so tmpl holds the real directory name only after this
        // call.
        if (mkdtemp(tmpl.data()) == nullptr) std::abort();
        path_ = tmpl;
    }
    ~ScratchDir() {
        // With an error_code, a failed removal is ignored instead of throwing filesystem_error out
        // of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

void BM_ContainmentDeepTree(benchmark::State& state) {
    ScratchDir dir;
    const auto root = dir.path() / "root";
    auto deep = root;
    for (int i = 0; i < state.range(0); ++i) deep /= "level" + std::to_string(i);
    std::filesystem::create_directories(deep);
    touch(deep / "file.pdf");
    const auto existing = deep / "file.pdf";
    // Its last three components are never created, so this path exercises the check on a missing
    // target, while the other one exists in full.
    const auto fresh = deep / "new" / "newer" / "x.pdf";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ondrel::validate_path_under_root(existing, root));
        benchmark::DoNotOptimize(ondrel::validate_path_under_root(fresh, root));
    }
    // Two checks run per iteration: 1,000 iterations in 0.5 s of measured time give 4,000 per
    // second.
    state.counters["checks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContainmentDeepTree)->Arg(8)->Arg(32);

void BM_VerifiedRenameVsPlain(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const ondrel::FsOperationConfig config;
    const ondrel::FsEnv env(ondrel::SystemClock::instance());
    for (auto _ : state) {
        state.PauseTiming();
        ScratchDir dir;
        for (int i = 0; i < files; ++i) touch(dir.path() / ("a" + std::to_string(i)));
        state.ResumeTiming();

        const auto plain_start = std::chrono::steady_clock::now();
        for (int i = 0; i < files; ++i) {
            const auto n = std::to_string(i);
            std::rename((dir.path() / ("a" + n)).c_str(), (dir.path() / ("b" + n)).c_str());
        }
        const auto plain_end = std::chrono::steady_clock::now();
        for (int i = 0; i < files; ++i) {
            const auto n = std::to_string(i);
            // Starts from the b names the plain loop has just produced, so that loop must run
            // first.
            auto r = ondrel::rename_verified(dir.path() / ("b" + n), dir.path() / ("c" + n), config, U'-', true, env);
            if (!r || !r->fs_result.success) state.SkipWithError("verified rename failed");
        }
        const auto verified_end = std::chrono::steady_clock::now();

        const double plain_s = std::chrono::duration<double>(plain_end - plain_start).count();
        const double verified_s = std::chrono::duration<double>(verified_end - plain_end).count();
        state.counters["plain_per_s"] = files / plain_s;
        state.counters["verified_per_s"] = files / verified_s;
        // Above 1 means the verified loop took longer: 0.3 s against 0.1 s gives 3.
        state.counters["ratio_verified_to_plain"] = verified_s / plain_s;
    }
}
// The counters are assigned, not summed, so a second iteration would overwrite the first one's
// figures.
BENCHMARK(BM_VerifiedRenameVsPlain)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// A plan of 10,000 renames run by the plan executor, against a plain rename loop over the same files.
// Waits of the verification settings go to a fake clock and are reported apart: with the real settings
// every absent destination is polled for 0.4 s, which would only measure sleeping.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "services/fs/plan/executor.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace ondrel;
constexpr int kFiles = 10'000;

void make_files(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < kFiles; ++i) testing::write_file(dir / ("f" + std::to_string(i) + ".pdf"), "x");
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_PlanOfTenThousandRenames(benchmark::State& state) {
    double executor_s = 0, plain_s = 0, simulated_wait_s = 0;
    for (auto _ : state) {
        testing::TempDir dir;
        const auto root = dir / "client";
        make_files(root);
        plan::FsPlan p{"bench", {}, root.string(), "now"};
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            p.steps.push_back({"step-" + n, plan::FsOperation::Rename, (root / ("f" + n + ".pdf")).string(),
                               (root / ("g" + n + ".pdf")).string(), "r", std::nullopt});
        }
        testing::FakeClock clock;
        const FsEnv env(clock);
        const auto start = std::chrono::steady_clock::now();
        const auto result = plan::execute_plan_steps(std::nullopt, p, FsOperationConfig{}, U'-', {root}, {}, env);
        executor_s += seconds_since(start);
        if (!result.overall_success) state.SkipWithError("plan failed");
        for (const auto& pause : clock.pauses()) simulated_wait_s += std::chrono::duration<double>(pause).count();

        const auto plain = dir / "plain";
        make_files(plain);
        const auto plain_start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            std::rename((plain / ("f" + n + ".pdf")).c_str(), (plain / ("g" + n + ".pdf")).c_str());
        }
        plain_s += seconds_since(plain_start);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["executor_s"] = executor_s / state.iterations();
    state.counters["plain_rename_s"] = plain_s / state.iterations();
    state.counters["ratio"] = executor_s / plain_s;
    state.counters["simulated_wait_s"] = simulated_wait_s / state.iterations();
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}

BENCHMARK(BM_PlanOfTenThousandRenames)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// A plan of 10,000 renames run by the plan executor, against a plain rename loop over the same files; and
// the building of a plan of 10,000 moves (what the page waits for before the first answer), against the
// existence checks alone that building makes of the same paths.
// Waits of the verification settings go to a fake clock and are reported apart: with the real settings
// every absent destination is polled for 0.4 s, which would only measure sleeping.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "headless_program.hpp"
#include "services/fs/operation_verification.hpp"
#include "services/fs/plan/builder.hpp"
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
        const auto result =
            plan::execute_plan_steps(std::nullopt, p, FsOperationConfig{}, U'-', hold_roots({root}), {}, env);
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

// Each move goes into a folder of its own; with range(1) those folders exist already, else none does, so every
// destination, source and folder is one the plan has not seen before.
struct MovesCase {
    testing::TempDir dir;
    std::filesystem::path root;
    std::vector<plan::ProposedFileChange> changes;

    MovesCase(int moves, bool folders_exist) : root(dir / "client") {
        std::filesystem::create_directories(root);
        changes.reserve(static_cast<std::size_t>(moves));
        for (int i = 0; i < moves; ++i) {
            const std::string n = std::to_string(i);
            testing::write_file(root / ("f" + n + ".pdf"), "x");
            if (folders_exist) std::filesystem::create_directory(root / ("d" + n));
            changes.push_back({(root / ("f" + n + ".pdf")).string(), (root / ("d" + n) / ("g" + n + ".pdf")).string()});
        }
    }
};

void BM_BuildPlanOfMoves(benchmark::State& state) {
    const int moves = static_cast<int>(state.range(0));
    double build_s = 0, checks_s = 0;
    for (auto _ : state) {
        const MovesCase c(moves, state.range(1) != 0);
        testing::FakeClock clock;
        const FsEnv env(clock);
        const auto start = std::chrono::steady_clock::now();
        const auto built =
            plan::build_plan_from_changes(c.changes, c.root.string(), hold_roots({c.root}), FsOperationConfig{}, env);
        build_s += seconds_since(start);
        const std::size_t expected = static_cast<std::size_t>(state.range(1) != 0 ? moves : 2 * moves);
        if (!built || built->steps.size() != expected) state.SkipWithError("plan refused");

        // The same existence checks building makes of each source and missing folder, alone.
        const auto checks_start = std::chrono::steady_clock::now();
        for (const auto& m : c.changes) {
            benchmark::DoNotOptimize(verify_path_exists(m.from_path, FsOperationConfig{}, env));
            benchmark::DoNotOptimize(
                verify_path_exists(std::filesystem::path(m.to_path).parent_path().string(), FsOperationConfig{}, env));
        }
        checks_s += seconds_since(checks_start);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["build_s"] = build_s / state.iterations();
    state.counters["ms_per_move"] = 1000.0 * build_s / state.iterations() / moves;
    state.counters["existence_checks_s"] = checks_s / state.iterations();
    state.counters["ratio"] = build_s / checks_s;
}

// The same plans asked of `ondrel --headless` as the page asks them: the folder granted through the picker,
// then one `generate_fs_plan` line, timed from its sending to its answer read whole.
void BM_BuildPlanOfMovesThroughTheProgram(benchmark::State& state) {
    const int moves = static_cast<int>(state.range(0));
    double answer_s = 0;
    std::size_t answer_bytes = 0;
    for (auto _ : state) {
        const MovesCase c(moves, state.range(1) != 0);
        bench::HeadlessProgram program(c.dir / "program");
        const std::string token = program.grant_folder(c.root, 1);
        if (token.empty()) {
            state.SkipWithError("grant failed");
            break;
        }
        nlohmann::ordered_json changes = nlohmann::ordered_json::array();
        for (const auto& m : c.changes) changes.push_back({{"fromPath", m.from_path}, {"toPath", m.to_path}});
        const std::string line = nlohmann::ordered_json{
            {"id", 2},
            {"cmd", "generate_fs_plan"},
            {"args",
             {{"request", {{"changes", std::move(changes)}, {"pickedRoot", c.root.string()}}},
              {"grantToken",
               token}}}}.dump();
        std::size_t events = 0;
        const auto start = std::chrono::steady_clock::now();
        program.send(line);
        const std::string answer = program.answer_of(2, events);
        answer_s += seconds_since(start);
        answer_bytes = answer.size();
        if (!answer.starts_with(R"({"id":2,"ok":true)")) state.SkipWithError(answer.substr(0, 300).c_str());
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["answer_s"] = answer_s / state.iterations();
    state.counters["ms_per_move"] = 1000.0 * answer_s / state.iterations() / moves;
    state.counters["answer_MiB"] = static_cast<double>(answer_bytes) / (1024.0 * 1024.0);
}

void plan_sizes(benchmark::internal::Benchmark* b) {
    for (const int folders_exist : {0, 1}) {
        for (const int moves : {1'000, 10'000, 50'000}) b->Args({moves, folders_exist});
    }
    b->ArgNames({"moves", "folders_exist"})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

BENCHMARK(BM_BuildPlanOfMoves)->Apply(plan_sizes);
BENCHMARK(BM_BuildPlanOfMovesThroughTheProgram)->Apply(plan_sizes);
BENCHMARK(BM_PlanOfTenThousandRenames)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

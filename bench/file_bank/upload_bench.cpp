// Upload of 200 files of 5 MiB each to the real stand-in backend (devbackend/start --test) through the
// upload_files_to_storage command in process: throughput, and the peak resident size of this process
// during the run (VmHWM, restarted just before it), which must stay far below the 1000 MiB of the batch.
// Run: build/bench/upload_bench   (needs Node.js for the stand-in; it runs once, ~1 GB of temporary files)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include <fmt/format.h>

#include "bench/file_bank/bench_app.hpp"
#include "support/stand_in_backend.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFiles = 200;
constexpr std::size_t kFileSize = std::size_t{5} << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// Distinct random bytes per file, written in small blocks so that making them raises no peak.
bool write_random_file(const fs::path& path, std::mt19937_64& rng) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::vector<std::uint64_t> block(8192);
    bool ok = true;
    for (std::size_t written = 0; ok && written < kFileSize; written += block.size() * 8) {
        for (auto& v : block) v = rng();
        ok = ::write(fd, block.data(), block.size() * 8) == static_cast<ssize_t>(block.size() * 8);
    }
    return ::close(fd) == 0 && ok;
}

std::string check_answer(const ondrel::CommandAnswer& answer) {
    if (!answer.ok) return "upload failed: " + answer.value.dump();
    const auto& v = answer.value;
    std::size_t fresh = 0;
    for (const auto& row : v["uploaded"]) fresh += row.contains("isDuplicate") ? 0 : 1;
    if (fresh != kFiles || !v["failed"].empty()) {
        return fmt::format("{} of {} files uploaded; failed: {}", fresh, kFiles, v["failed"].dump().substr(0, 500));
    }
    return {};
}

void BM_Upload200FilesOf5MiB(benchmark::State& state) {
    ondrel::testing::TempDir dir;
    const fs::path docs = dir / "Docs";
    fs::create_directories(docs);
    std::mt19937_64 rng(5);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < kFiles; ++i) {
        const fs::path file = docs / fmt::format("statement-{:03}.pdf", i);
        if (!write_random_file(file, rng)) {
            state.SkipWithError("cannot write the files to upload");
            return;
        }
        files.push_back(file.string());
    }
    std::unique_ptr<ondrel::testing::StandInBackend> backend;
    try {
        backend = std::make_unique<ondrel::testing::StandInBackend>();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    ondrel::bench::BenchApp app(dir.path());
    const nlohmann::ordered_json args = {{"request",
                                          {{"files", files},
                                           {"supabaseUrl", backend->url()},
                                           {"publishableKey", backend->publishable_key()},
                                           {"authToken", backend->access_token()},
                                           {"orgId", backend->org_id()},
                                           {"grantToken", app.grant(docs)}}}};
    if (!ondrel::bench::reset_peak_resident_size()) {
        state.SkipWithError("cannot restart the peak resident size (/proc/self/clear_refs)");
        return;
    }
    const double resident_before = static_cast<double>(ondrel::bench::proc_status_kib("VmRSS")) / 1024.0;
    std::string problem;
    for (auto _ : state) problem = check_answer(app.call("upload_files_to_storage", args));
    const double peak = static_cast<double>(ondrel::bench::proc_status_kib("VmHWM")) / 1024.0;
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    state.counters["files"] = static_cast<double>(kFiles);
    state.counters["batch_MiB"] = kFiles * kFileSize / kMiB;
    state.counters["rss_before_MiB"] = resident_before;
    state.counters["peak_rss_MiB"] = peak;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileSize));
}
// Once: a second run would find every file in the backend already.
BENCHMARK(BM_Upload200FilesOf5MiB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

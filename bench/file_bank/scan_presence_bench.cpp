// The directory scan with its sidecar presence check over 100,000 small files of varied size, 1 in 100
// with a stored sidecar, driven through the real command in process. The tree and its sidecar store are
// made once under ONDREL_SCAN_BENCH_DIR (else $TMPDIR/ondrel-scan-bench, about 0.5 GB) and reused.
// Run: build/bench/scan_presence_bench ; against b3sum: bench/file_bank/scan_vs_b3sum.sh [build dir] [dir]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "bench/file_bank/bench_app.hpp"
#include "services/sidecar_store/store.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTopFolders = 10;
constexpr std::size_t kSubFolders = 100;
constexpr std::size_t kFilesPerFolder = 100;
constexpr std::size_t kFiles = kTopFolders * kSubFolders * kFilesPerFolder;
constexpr std::size_t kSidecarEvery = 100;
constexpr std::size_t kWithSidecar = kFiles / kSidecarEvery;
constexpr std::array<const char*, 7> kExtensions = {"pdf", "txt", "csv", "md", "png", "jpg", "tsv"};
constexpr const char* kReadyMarker = "ready-v1";

struct BenchTree {
    fs::path root;
    fs::path tree;
    std::uint64_t total_bytes = 0;
    std::string problem;  // why the tree cannot be used
};

fs::path bench_root() {
    if (const char* given = std::getenv("ONDREL_SCAN_BENCH_DIR")) return given;
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp ? tmp : "/tmp") / "ondrel-scan-bench";
}

bool write_bytes(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

// Sizes spread evenly on a log scale from 16 bytes to 32 KiB; every file's bytes are its own.
std::string make_tree(BenchTree& t) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> log_size(std::log(16.0), std::log(32768.0));
    ondrel::SystemClock& clock = ondrel::SystemClock::instance();
    auto store = ondrel::sidecar::open_sidecar_store(t.root / "data" / "sidecars", clock);
    if (!store) return "cannot open the sidecar store: " + store.error().message();
    std::string bytes;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const fs::path dir = t.tree / fmt::format("d{:02}", i / (kSubFolders * kFilesPerFolder)) /
                             fmt::format("s{:03}", i / kFilesPerFolder % kSubFolders);
        if (i % kFilesPerFolder == 0) fs::create_directories(dir);
        const fs::path file = dir / fmt::format("f{:06}.{}", i, kExtensions[i % kExtensions.size()]);
        bytes.resize(static_cast<std::size_t>(std::exp(log_size(rng))));
        for (auto& c : bytes) c = static_cast<char>(rng());
        if (!write_bytes(file, bytes)) return "cannot write " + file.string();
        t.total_bytes += bytes.size();
        if (i % kSidecarEvery == 0 && !store->write_sidecar_entry(file, R"({"version":1})", "# bench")) {
            return "cannot store a sidecar for " + file.string();
        }
    }
    std::ofstream(t.root / kReadyMarker) << t.total_bytes << "\n";
    return {};
}

const BenchTree& bench_tree() {
    static const BenchTree made = [] {
        BenchTree t{bench_root(), bench_root() / "tree", 0, {}};
        if (std::ifstream ready(t.root / kReadyMarker); ready >> t.total_bytes) return t;
        std::error_code ec;
        // Never clear a folder this benchmark did not make: only an absent or empty one is filled.
        if (fs::exists(t.root, ec) && !fs::is_empty(t.root, ec)) {
            t.problem = t.root.string() + " is not empty and holds no finished benchmark tree";
            return t;
        }
        fs::create_directories(t.root, ec);
        t.problem = make_tree(t);
        return t;
    }();
    return made;
}

// The problem with the answer, empty when it lists every file and exactly the stored sidecars.
std::string check_answer(const ondrel::CommandAnswer& answer) {
    if (!answer.ok) return "scan failed: " + answer.value.dump();
    const auto& files = answer.value["includedFiles"];
    std::size_t with_sidecar = 0;
    for (const auto& f : files) with_sidecar += f["hasSidecar"].get<bool>() ? 1 : 0;
    if (files.size() != kFiles || with_sidecar != kWithSidecar) {
        return fmt::format("scan listed {} files, {} with a sidecar", files.size(), with_sidecar);
    }
    return {};
}

void BM_ScanWithPresenceCheck(benchmark::State& state) {
    const BenchTree& t = bench_tree();
    if (!t.problem.empty()) {
        state.SkipWithError(t.problem.c_str());
        return;
    }
    ondrel::bench::BenchApp app(t.root);
    const nlohmann::ordered_json args = {{"request", {{"path", t.tree.string()}, {"grantToken", app.grant(t.tree)}}}};
    // The first scan opens the store and brings the tree into the page cache, as b3sum's run finds it.
    std::string problem = check_answer(app.call("scan_directory_for_file_bank", args));
    for (auto _ : state) {
        if (!problem.empty()) break;
        const auto answer = app.call("scan_directory_for_file_bank", args);
        state.PauseTiming();
        problem = check_answer(answer);
        state.ResumeTiming();
    }
    if (!problem.empty()) state.SkipWithError(problem.c_str());
    state.counters["files"] = static_cast<double>(kFiles);
    state.counters["with_sidecar"] = static_cast<double>(kWithSidecar);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.total_bytes));
}
BENCHMARK(BM_ScanWithPresenceCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

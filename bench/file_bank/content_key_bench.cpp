// Content key throughput on one file (ONDREL_BENCH_FILE, else a 1 GiB file made in $TMPDIR), and the
// perceptual hash of a 3000 × 2000 picture. Compare with `content_key_vs_b3sum.sh`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/picture_writer.hpp"

namespace {

std::filesystem::path bench_file() {
    if (const char* given = std::getenv("ONDREL_BENCH_FILE")) return given;
    const char* tmp = std::getenv("TMPDIR");
    const auto path = std::filesystem::path(tmp ? tmp : "/tmp") / "ondrel-content-key-bench.bin";
    constexpr std::uintmax_t kSize = std::uintmax_t{1} << 30;
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) != kSize) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::mt19937_64 rng(1);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uintmax_t written = 0; written < kSize; written += block.size() * 8) {
            for (auto& v : block) v = rng();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    return path;
}

void BM_ContentKeyOfFile(benchmark::State& state) {
    const auto path = bench_file();
    const auto size = std::filesystem::file_size(path);
    for (auto _ : state) {
        auto key = ondrel::compute_content_hash_of_file(path, "bin");
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ContentKeyOfFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PerceptualHash(benchmark::State& state) {
    std::vector<std::uint8_t> grey(3000 * 2000);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    const auto png = ondrel::testing::grey_png(3000, 2000, grey);
    for (auto _ : state) {
        auto hash = ondrel::compute_perceptual_hash(png);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_PerceptualHash)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

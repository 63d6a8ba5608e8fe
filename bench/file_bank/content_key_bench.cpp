// Content key throughput on one file (ONDREL_BENCH_FILE, else a 1 GiB file made once in $TMPDIR) against
// `b3sum --num-threads 1` on the same file (and, for comparison with a reading peer, with `--no-mmap`),
// interleaved round by round on a warm page cache; the keys are compared too. Then the perceptual hash of a
// 3000 × 2000 picture, alone.
//
//   build/bench/content_key_bench [rounds]      (the last line is the throughput ratio, ours / b3sum)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/picture_writer.hpp"

namespace {

namespace fs = std::filesystem;

fs::path bench_file() {
    if (const char* given = std::getenv("ONDREL_BENCH_FILE")) return given;
    const char* tmp = std::getenv("TMPDIR");
    const auto path = fs::path(tmp ? tmp : "/tmp") / "ondrel-content-key-bench.bin";
    constexpr std::uintmax_t kSize = std::uintmax_t{1} << 30;
    std::error_code ec;
    if (fs::file_size(path, ec) != kSize) {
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

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// b3sum's key of the file, or empty when it did not run.
std::string b3sum_key(const fs::path& file, std::string_view options, double& seconds) {
    const std::string command = "b3sum --num-threads 1 " + std::string(options) + " --no-names '" + file.string() + "'";
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    char line[128] = {};
    const bool read = out && std::fgets(line, sizeof line, out.get()) != nullptr;
    out.reset();
    seconds = seconds_since(start);
    if (!read) return {};
    std::string key(line);
    while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
    return key;
}

// The machine is shared: its load says how far the absolute figures can be trusted.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const auto path = bench_file();
    const auto size = static_cast<double>(fs::file_size(path));
    {
        std::ifstream warm(path, std::ios::binary);
        std::vector<char> sink(1 << 20);
        while (warm.read(sink.data(), static_cast<std::streamsize>(sink.size()))) {
        }
    }
    const auto load_before = load_average();
    std::vector<double> ours, peer, peer_reading;
    for (int r = -1; r < rounds; ++r) {  // round -1 warms all up and is not counted
        double b = 0, c = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto key = ondrel::compute_content_hash_of_file(path, "bin");
        const double a = seconds_since(start);
        const auto expected = b3sum_key(path, "", b);
        const auto expected_reading = b3sum_key(path, "--no-mmap", c);
        if (!key || expected.empty() || *key != expected || expected_reading != expected) {
            std::fprintf(stderr, "keys differ: ours %s, b3sum %s, b3sum --no-mmap %s\n",
                         key ? key->c_str() : "(failed)", expected.c_str(), expected_reading.c_str());
            return 1;
        }
        if (r < 0) continue;
        ours.push_back(a);
        peer.push_back(b);
        peer_reading.push_back(c);
    }

    std::vector<std::uint8_t> grey(3000 * 2000);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    const auto png = ondrel::testing::grey_png(3000, 2000, grey);
    const auto start = std::chrono::steady_clock::now();
    const auto phash = ondrel::compute_perceptual_hash(png);
    std::printf("perceptual hash of a 3000 x 2000 picture: %.1f ms (%s)\n", seconds_since(start) * 1e3,
                phash ? phash->c_str() : "none");

    const double o = size / median(ours) / 1e6, p = size / median(peer) / 1e6, q = size / median(peer_reading) / 1e6;
    std::printf("load average %s before, %s after\n", load_before.c_str(), load_average().c_str());
    std::printf(
        "content key %.0f MB/s   b3sum --num-threads 1 %.0f MB/s   with --no-mmap %.0f MB/s   (%.0f MiB file, median "
        "of %d)\n",
        o, p, q, size / (1 << 20), rounds);
    std::printf("ratio against b3sum --num-threads 1 --no-mmap: %.2f\n", o / q);
    std::printf("ratio (content key / b3sum --num-threads 1 throughput): %.2f (goal >= 1.0)\n", o / p);
    return 0;
}

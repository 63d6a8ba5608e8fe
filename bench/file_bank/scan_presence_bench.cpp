// The directory scan with its sidecar presence check, through the real command in process, against
// `find DIR -type f -print0 | xargs -0 b3sum --num-threads 1` over the same files, interleaved round by
// round on a warm page cache, at 10,000 files (one top folder) and at 100,000 (the whole tree); the scan
// both in process and through the real program (`ondrel --headless`, request line in, progress events and
// answer read off its output as the page's shell takes them). Then six scans of the whole tree in one run,
// with the peak and the resident size after each, in process and by one run of the program.
//
// The tree (100,000 files of 16 bytes to 32 KiB, 1 in 100 with a stored sidecar, about 0.5 GB) is made
// once under ONDREL_SCAN_BENCH_DIR (else $TMPDIR/ondrel-scan-bench) and reused.
//
//   build/bench/scan_presence_bench [rounds]      (the last line is the program's ratio at 100,000 files)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "bench/file_bank/bench_app.hpp"
#include "bench/headless_program.hpp"
#include "services/sidecar_store/store.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTopFolders = 10;
constexpr std::size_t kSubFolders = 100;
constexpr std::size_t kFilesPerFolder = 100;
constexpr std::size_t kFiles = kTopFolders * kSubFolders * kFilesPerFolder;
constexpr std::size_t kSidecarEvery = 100;
constexpr std::array<const char*, 7> kExtensions = {"pdf", "txt", "csv", "md", "png", "jpg", "tsv"};
constexpr const char* kReadyMarker = "ready-v1";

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
std::string make_tree(const fs::path& root) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> log_size(std::log(16.0), std::log(32768.0));
    auto store = ondrel::sidecar::open_sidecar_store(root / "data" / "sidecars", ondrel::SystemClock::instance());
    if (!store) return "cannot open the sidecar store: " + store.error().message();
    std::string bytes;
    for (std::size_t i = 0; i < kFiles; ++i) {
        const fs::path dir = root / "tree" / fmt::format("d{:02}", i / (kSubFolders * kFilesPerFolder)) /
                             fmt::format("s{:03}", i / kFilesPerFolder % kSubFolders);
        if (i % kFilesPerFolder == 0) fs::create_directories(dir);
        const fs::path file = dir / fmt::format("f{:06}.{}", i, kExtensions[i % kExtensions.size()]);
        bytes.resize(static_cast<std::size_t>(std::exp(log_size(rng))));
        for (auto& c : bytes) c = static_cast<char>(rng());
        if (!write_bytes(file, bytes)) return "cannot write " + file.string();
        if (i % kSidecarEvery == 0 && !store->write_sidecar_entry(file, R"({"version":1})", "# bench")) {
            return "cannot store a sidecar for " + file.string();
        }
    }
    std::ofstream(root / kReadyMarker) << "ready\n";
    return {};
}

std::string ensure_tree(const fs::path& root) {
    if (fs::exists(root / kReadyMarker)) return {};
    std::error_code ec;
    // Never clear a folder this benchmark did not make: only an absent or empty one is filled.
    if (fs::exists(root, ec) && !fs::is_empty(root, ec)) {
        return root.string() + " is not empty and holds no finished benchmark tree";
    }
    fs::create_directories(root, ec);
    std::puts("making the benchmark tree (once)...");
    return make_tree(root);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One scan through the command; false when it did not list exactly `files` entries with their sidecars.
bool scan_once(ondrel::bench::BenchApp& app, const fs::path& dir, const std::string& token, std::size_t files,
               double& seconds) {
    const nlohmann::ordered_json args = {{"request", {{"path", dir.string()}, {"grantToken", token}}}};
    const auto start = std::chrono::steady_clock::now();
    const auto answer = app.call("scan_directory_for_file_bank", args);
    seconds = seconds_since(start);
    if (!answer.ok) {
        std::fprintf(stderr, "scan failed: %s\n", answer.value.dump().c_str());
        return false;
    }
    const auto& listed = answer.value["includedFiles"];
    std::size_t with_sidecar = 0;
    for (const auto& f : listed) with_sidecar += f["hasSidecar"].get<bool>() ? 1 : 0;
    if (listed.size() != files || with_sidecar != files / kSidecarEvery) {
        std::fprintf(stderr, "scan listed %zu files, %zu with a sidecar\n", listed.size(), with_sidecar);
        return false;
    }
    return true;
}

bool peer_once(const fs::path& dir, double& seconds) {
    const std::string command =
        fmt::format("find '{}' -type f -print0 | xargs -0 b3sum --num-threads 1 > /dev/null", dir.string());
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    seconds = seconds_since(start);
    return status == 0;
}

// A line of /proc/PID/status in MiB.
double status_mib(pid_t pid, const std::string& field) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0;
}

// One scan through the program; false when its answer does not list exactly `files` entries. The time runs
// from the request line written to the answer line read whole; `bytes` is what the program wrote for it.
bool program_scan_once(ondrel::bench::HeadlessProgram& program, int id, const fs::path& dir, const std::string& token,
                       std::size_t files, double& seconds, std::size_t& events, std::size_t& bytes) {
    const std::string line =
        nlohmann::ordered_json{{"id", id},
                               {"cmd", "scan_directory_for_file_bank"},
                               {"args", {{"request", {{"path", dir.string()}, {"grantToken", token}}}}}}
            .dump();
    events = 0;
    const std::size_t read_before = program.bytes_read();
    const auto start = std::chrono::steady_clock::now();
    program.send(line);
    const std::string answer = program.answer_of(id, events);
    seconds = seconds_since(start);
    bytes = program.bytes_read() - read_before;
    const auto parsed = nlohmann::ordered_json::parse(answer);
    if (!parsed.value("ok", false) || parsed["value"]["includedFiles"].size() != files) {
        std::fprintf(stderr, "program scan failed: %s\n", answer.substr(0, 400).c_str());
        return false;
    }
    return true;
}

// Six scans of the whole tree by one run of the program, where commands run on the program's task threads
// as they do under the window: the peak resident size around each scan and the resident size after it.
bool program_scans(ondrel::bench::HeadlessProgram& program, int& next_id, const fs::path& tree,
                   const std::string& token, std::vector<double>& peaks) {
    const pid_t pid = program.pid();
    for (int i = 0; i < 6; ++i) {
        std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5";
        double s = 0;
        std::size_t events = 0, bytes = 0;
        if (!program_scan_once(program, next_id++, tree, token, kFiles, s, events, bytes)) return false;
        peaks.push_back(status_mib(pid, "VmHWM"));
        std::printf("program scan %d of %zu files: %.0f ms, peak resident %.0f MiB, resident after %.0f MiB\n", i + 1,
                    kFiles, s * 1e3, peaks.back(), status_mib(pid, "VmRSS"));
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path root = bench_root();
    if (const auto problem = ensure_tree(root); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    const fs::path tree = root / "tree";
    ondrel::bench::BenchApp app(root);
    const std::string token = app.grant(tree);

    struct Size {
        fs::path dir;
        std::size_t files;
    };
    ondrel::bench::HeadlessProgram program(root / "headless");
    int next_id = 1;
    const std::string program_token = program.grant_folder(tree, next_id++);
    if (program_token.empty()) return 1;

    double ratio_at_full = 0, program_ratio_at_full = 0;
    for (const Size size : {Size{tree / "d00", kFiles / kTopFolders}, Size{tree, kFiles}}) {
        double s = 0;
        std::size_t events = 0, bytes = 0;
        // All find the files in the page cache; the first scan also opens the sidecar store.
        if (!scan_once(app, size.dir, token, size.files, s) || !peer_once(size.dir, s) ||
            !program_scan_once(program, next_id++, size.dir, program_token, size.files, s, events, bytes)) {
            return 1;
        }
        std::vector<double> ours, through_program, peer;
        for (int r = 0; r < rounds; ++r) {
            double a = 0, b = 0, c = 0;
            // The order turns each round, so that none always finds another's leftovers.
            const auto in_process = [&] { return scan_once(app, size.dir, token, size.files, a); };
            const auto by_program = [&] {
                return program_scan_once(program, next_id++, size.dir, program_token, size.files, c, events, bytes);
            };
            const auto by_peer = [&] { return peer_once(size.dir, b); };
            bool ok = true;
            switch (r % 3) {
                case 0: ok = in_process() && by_program() && by_peer(); break;
                case 1: ok = by_peer() && in_process() && by_program(); break;
                default: ok = by_program() && by_peer() && in_process(); break;
            }
            if (!ok) return 1;
            ours.push_back(a);
            through_program.push_back(c);
            peer.push_back(b);
        }
        const double o = median(ours), g = median(through_program), p = median(peer);
        std::printf(
            "%6zu files: scan %7.1f ms (%.2f ms per 1,000)   through the program %7.1f ms (%zu events, %.1f MB "
            "written)   find | xargs b3sum %7.1f ms   ratio %.2f, through the program %.2f\n",
            size.files, o * 1e3, o * 1e6 / static_cast<double>(size.files), g * 1e3, events,
            static_cast<double>(bytes) / 1e6, p * 1e3, o / p, g / p);
        std::fflush(stdout);
        if (size.files == kFiles) {
            ratio_at_full = o / p;
            program_ratio_at_full = g / p;
        }
    }

    // Resident memory over repeated scans of the whole tree in one run.
    std::vector<double> peaks;
    for (int i = 0; i < 6; ++i) {
        ondrel::bench::reset_peak_resident_size();
        double s = 0;
        if (!scan_once(app, tree, token, kFiles, s)) return 1;
        peaks.push_back(static_cast<double>(ondrel::bench::proc_status_kib("VmHWM")) / 1024.0);
        std::printf("scan %d of %zu files: %.0f ms, peak resident %.0f MiB, resident after %.0f MiB\n", i + 1, kFiles,
                    s * 1e3, peaks.back(), static_cast<double>(ondrel::bench::proc_status_kib("VmRSS")) / 1024.0);
    }
    std::printf("in process: peak of the sixth scan / peak of the first: %.2f (goal <= 1.2)\n",
                peaks.back() / peaks.front());
    std::vector<double> program_peaks;
    if (!program_scans(program, next_id, tree, program_token, program_peaks)) {
        std::fprintf(stderr, "the scans of the headless program failed\n");
        return 1;
    }
    std::printf("one program run: peak of the sixth scan / peak of the first: %.2f (goal <= 1.2)\n",
                program_peaks.back() / program_peaks.front());
    std::printf("ratio in process (scan / find | xargs -0 b3sum --num-threads 1) at %zu files: %.2f\n", kFiles,
                ratio_at_full);
    std::printf(
        "ratio (scan through the program / find | xargs -0 b3sum --num-threads 1) at %zu files: %.2f (goal <= 0.5)\n",
        kFiles, program_ratio_at_full);
    return 0;
}

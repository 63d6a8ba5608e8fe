// 10,000 renames through the real `execute_fs_plan` command (dispatcher, grant and path checks,
// exclusive-access probe, verification, progress events) on the real clock, against a plain
// renameat2(RENAME_NOREPLACE) + lstat loop over as many files. Both run in turns of 1,000 files in one
// process; the ratio of their total times is printed last. The processor time each side spent on its
// own thread (user and system) is printed too: on a busy machine it moves less than the wall clock.

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "file_bank/bench_app.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace ondrel;
constexpr int kDefaultFiles = 10'000;
constexpr int kMaxTurn = 1'000;

void make_files(const std::filesystem::path& dir, int first, int count) {
    std::filesystem::create_directories(dir);
    for (int i = first; i < first + count; ++i) testing::write_file(dir / ("f" + std::to_string(i) + ".pdf"), "x");
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// User and system time of the calling thread so far.
double thread_cpu_seconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_THREAD, &u);
    const auto s = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return s(u.ru_utime) + s(u.ru_stime);
}

nlohmann::ordered_json plan_of(const std::filesystem::path& root, int first, int count) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        steps.push_back({{"id", "step-" + n},
                         {"operation", "rename"},
                         {"fromPath", (root / ("f" + n + ".pdf")).string()},
                         {"toPath", (root / ("g" + n + ".pdf")).string()},
                         {"description", "Rename"}});
    }
    return {{"id", "bench-" + std::to_string(first)},
            {"steps", steps},
            {"pickedRoot", root.parent_path().string()},
            {"createdAt", "2026-01-01T00:00:00Z"}};
}

}  // namespace

int main(int argc, char** argv) {
    // An optional count of renames (default 10,000), for a quick look at a slow build.
    const int kFiles = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultFiles;
    const int kTurn = std::min(kFiles, kMaxTurn);
    testing::TempDir dir;
    const auto granted = dir / "client" / "docs";
    const auto plain = dir / "plain";
    bench::BenchApp app(dir.path());
    make_files(granted, 0, 0);
    const std::string token = app.grant(granted);

    double command_s = 0;
    double plain_s = 0;
    double command_cpu = 0;
    double plain_cpu = 0;
    for (int first = 0; first < kFiles; first += kTurn) {
        const int count = std::min(kTurn, kFiles - first);
        make_files(granted, first, count);
        // The request's text is the page's to write; our side starts at parsing it.
        std::string args =
            nlohmann::ordered_json{{"plan", plan_of(granted, first, count)}, {"grantToken", token}}.dump();
        const auto command_start = std::chrono::steady_clock::now();
        const double command_cpu_start = thread_cpu_seconds();
        const auto answer = app.call_with_text("execute_fs_plan", std::move(args));
        command_cpu += thread_cpu_seconds() - command_cpu_start;
        command_s += seconds_since(command_start);
        const auto value = value_of(answer);
        if (!answer.ok || !value.value("overallSuccess", false)) {
            std::fprintf(stderr, "execute_fs_plan failed: %s\n", value.dump().substr(0, 400).c_str());
            return 1;
        }

        make_files(plain, first, count);
        const auto plain_start = std::chrono::steady_clock::now();
        const double plain_cpu_start = thread_cpu_seconds();
        for (int i = first; i < first + count; ++i) {
            const std::string n = std::to_string(i);
            const auto from = plain / ("f" + n + ".pdf");
            const auto to = plain / ("g" + n + ".pdf");
            struct stat st {};
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 ||
                ::lstat(to.c_str(), &st) != 0) {
                std::perror("plain rename");
                return 1;
            }
        }
        plain_cpu += thread_cpu_seconds() - plain_cpu_start;
        plain_s += seconds_since(plain_start);
    }
    std::printf("renames: %d (turns of %d)\n", kFiles, kTurn);
    std::printf("execute_fs_plan: %.3f s (%.1f us per rename)\n", command_s, command_s * 1e6 / kFiles);
    std::printf("renameat2 + lstat: %.3f s (%.1f us per rename)\n", plain_s, plain_s * 1e6 / kFiles);
    std::printf("processor time: execute_fs_plan %.3f s, renameat2 + lstat %.3f s, ratio %.2f\n", command_cpu,
                plain_cpu, command_cpu / plain_cpu);
    std::printf("ratio: %.2f\n", command_s / plain_s);
    return 0;
}

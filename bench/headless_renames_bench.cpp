// Renames through the real program as the page's shell drives it: `ondrel --headless` started once, an
// `execute_fs_plan` request line written to its input, its progress events and answer read from its
// output until the answer line has arrived. Against a plain renameat2(RENAME_NOREPLACE) + lstat loop over
// as many files in a folder of the same depth. 1,000 and 10,000 renames, files directly in the granted
// folder and two folders below it; the two sides run in turns (ours first in even rounds, the loop first
// in odd ones), the program and the loop on the same one processor in a round (this side reading the
// program's output on the others meanwhile), another processor in the next; the median of the rounds'
// ratios is each case's ratio, and the worst case's is printed last. One plan of 200 renames goes before the
// rounds, untimed.
// Beside them, in the same turns, the system calls a step of ours makes, alone in a plain loop: what this
// machine charges for the calls themselves, so the rest of our time is our own code.
//
// Usage: headless_renames_bench [rounds] [count ...]   (default 5 rounds of 1000 and 10000)

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/headless_program.hpp"
#include "platform/fs/unique_fd.hpp"
#include "support/temp_dir.hpp"

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using ondrel::bench::HeadlessProgram;

// The files of one run: "<tag>-f<i>.pdf", renamed to "<tag>-g<i>.pdf".
std::string source_name(const std::string& tag, int i) { return tag + "-f" + std::to_string(i) + ".pdf"; }
std::string target_name(const std::string& tag, int i) { return tag + "-g" + std::to_string(i) + ".pdf"; }

void make_files(const std::filesystem::path& dir, const std::string& tag, int count) {
    std::filesystem::create_directories(dir);
    for (int i = 0; i < count; ++i) ondrel::testing::write_file(dir / source_name(tag, i), "x");
}

void remove_files(const std::filesystem::path& dir, const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) std::filesystem::remove(dir / target_name(tag, i));
}

std::string plan_request(int id, const std::filesystem::path& picked, const std::filesystem::path& folder, int count,
                         const std::string& token, const std::string& tag) {
    Json steps = Json::array();
    for (int i = 0; i < count; ++i) {
        steps.push_back({{"id", "step-" + std::to_string(i)},
                         {"operation", "rename"},
                         {"fromPath", (folder / source_name(tag, i)).string()},
                         {"toPath", (folder / target_name(tag, i)).string()},
                         {"description", "Rename"}});
    }
    const Json plan{{"id", "bench-" + tag},
                    {"steps", steps},
                    {"pickedRoot", picked.string()},
                    {"createdAt", "2026-01-01T00:00:00Z"}};
    return Json{{"id", id}, {"cmd", "execute_fs_plan"}, {"args", {{"plan", plan}, {"grantToken", token}}}}.dump();
}

double plain_loop(const std::filesystem::path& folder, const std::string& tag, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto from = folder / source_name(tag, i);
        const auto to = folder / target_name(tag, i);
        struct stat st {};
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 ||
            ::lstat(to.c_str(), &st) != 0) {
            std::perror("plain rename");
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// At any depth: one poll of the watch on the folders checked, the exclusive-access probe (open in the
// source's folder, write lease, close), the rename, its verification.
std::size_t step_calls() { return 6; }

// A step's calls without the program around them, on the folder the step acts in as the program holds it
// once an earlier step has checked it: the poll of an inotify instance and the mount table, the probe
// opened with no link followed, the rename between the held folders, the look at the new name.
double step_calls_loop(const std::filesystem::path& folder_path, const std::string& tag, int count) {
    const ondrel::UniqueFd folder(::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const ondrel::UniqueFd changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    const ondrel::UniqueFd mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!folder.valid() || !changes.valid() || !mounts.valid()) {
        std::perror("open folder");
        std::exit(1);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(folder.get());
    ::inotify_add_watch(changes.get(), self.c_str(), IN_MOVE_SELF | IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR);
    // Every text the calls take is made before the clock starts: only the calls are timed.
    std::vector<std::pair<std::string, std::string>> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names.emplace_back(source_name(tag, i), target_name(tag, i));
    const int dir = folder.get();
    const auto start = Clock::now();
    for (const auto& [from, to] : names) {
        pollfd watched[2] = {{changes.get(), POLLIN, 0}, {mounts.get(), POLLPRI, 0}};
        if (::poll(watched, 2, 0) != 0) {
            std::perror("watch");
            std::exit(1);
        }
        {
            open_how how{};
            how.flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV;
            const ondrel::UniqueFd probe(static_cast<int>(::syscall(SYS_openat2, dir, from.c_str(), &how, sizeof how)));
            if (!probe.valid() || ::fcntl(probe.get(), F_SETLEASE, F_WRLCK) != 0) {
                std::perror("probe");
                std::exit(1);
            }
        }  // closed before the rename, as the program's probe is
        struct stat st {};
        if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) != 0 ||
            ::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            std::perror("step calls rename");
            std::exit(1);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processors this benchmark may run on.
std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
        }
    }
    return cpus;
}

// This thread on `cpus`.
void pin_self_to(const std::vector<int>& cpus) {
    if (cpus.empty()) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cpus) CPU_SET(c, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double load_average() {
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty()) counts = {1'000, 10'000};

    ondrel::testing::TempDir dir;
    const auto picked = dir / "client";
    const auto granted = picked / "docs";
    std::filesystem::create_directories(granted);
    HeadlessProgram program(dir / "program");

    const std::string token = program.grant_folder(granted, 1);
    if (token.empty()) return 1;
    int next_id = 2;
    // One plan before the rounds, not timed: a program's first plan also pays for the first use of its code
    // and heap (the first round of whichever case came first ran at 2.4-2.6 against 1.8-2.0 for the others).
    {
        constexpr int kWarmUp = 200;
        make_files(granted, "warm", kWarmUp);
        const int id = next_id++;
        program.send(plan_request(id, picked, granted, kWarmUp, token, "warm"));
        std::size_t seen = 0;
        if (!Json::parse(program.answer_of(id, seen)).value("ok", false)) {
            std::fprintf(stderr, "the warm-up plan failed\n");
            return 1;
        }
        remove_files(granted, "warm", kWarmUp);
    }

    struct Layout {
        const char* name;
        const char* below;  // where the files lie below the granted folder
    };
    const Layout layouts[] = {{"directly in the granted folder", ""}, {"two folders below it", "a/b"}};
    // On a virtual machine one processor may run a loop half as fast again as another (its host core busy
    // with other guests): each round runs the program's threads and the loops on one processor, a
    // different one each round.
    const std::vector<int> cpus = allowed_cpus();
    std::printf("load average before: %.2f\n", load_average());
    int run = 0;
    double worst = 0;
    std::string worst_name;
    for (const int count : counts) {
        for (const auto& layout : layouts) {
            std::vector<double> ours, plain, calls, ours_cpu, ours_faults;
            for (int r = 0; r < rounds; ++r) {
                // The loops run where the program does; while the program runs, this side reads its
                // output on the other processors, as the page's shell would.
                std::vector<int> here, elsewhere;
                if (!cpus.empty()) {
                    const int cpu = cpus[static_cast<std::size_t>(run) % cpus.size()];
                    program.pin_to(cpu);
                    here = {cpu};
                    for (const int c : cpus) {
                        if (c != cpu) elsewhere.push_back(c);
                    }
                    if (elsewhere.empty()) elsewhere = here;
                }
                const std::string tag = "r" + std::to_string(run++);
                const bool flat = std::string_view(layout.below).empty();
                const auto folder = flat ? granted : granted / layout.below;
                // Each side's folder as deep as ours ("client/docs" and below): the plain loop walks as many
                // folders a path as the program's first look at the same files would.
                const auto plain_root = dir / "plain" / "docs";
                const auto plain_folder = flat ? plain_root : plain_root / layout.below;
                const auto calls_root = dir / "calls" / "docs";
                const auto calls_folder = flat ? calls_root : calls_root / layout.below;
                make_files(folder, tag, count);
                make_files(plain_folder, tag, count);
                make_files(calls_folder, tag, count);
                const int id = next_id++;
                const std::string request = plan_request(id, picked, folder, count, token, tag);
                const auto ours_run = [&] {
                    pin_self_to(elsewhere);
                    std::size_t seen = 0;
                    const double cpu_before = program.cpu_seconds();
                    const auto faults_before = program.minor_faults();
                    const auto start = Clock::now();
                    program.send(request);
                    const std::string answer = program.answer_of(id, seen);
                    const double s = std::chrono::duration<double>(Clock::now() - start).count();
                    ours_cpu.push_back((program.cpu_seconds() - cpu_before) / count);
                    ours_faults.push_back(static_cast<double>(program.minor_faults() - faults_before) / count);
                    const auto parsed = Json::parse(answer);
                    if (!parsed.value("ok", false) || !parsed["value"].value("overallSuccess", false)) {
                        std::fprintf(stderr, "execute_fs_plan failed: %s\n", answer.substr(0, 400).c_str());
                        std::exit(1);
                    }
                    if (seen != static_cast<std::size_t>(2 * count)) {
                        std::fprintf(stderr, "expected %d progress events, read %zu\n", 2 * count, seen);
                        std::exit(1);
                    }
                    ours.push_back(s / count);
                };
                const auto plain_run = [&] {
                    pin_self_to(here);
                    plain.push_back(plain_loop(plain_folder, tag, count) / count);
                };
                const auto calls_run = [&] {
                    pin_self_to(here);
                    calls.push_back(step_calls_loop(calls_folder, tag, count) / count);
                };
                if (r % 2 == 0) {
                    ours_run();
                    calls_run();
                    plain_run();
                } else {
                    plain_run();
                    calls_run();
                    ours_run();
                }
                remove_files(folder, tag, count);
                remove_files(plain_folder, tag, count);
                remove_files(calls_folder, tag, count);
            }
            const double o = median(ours), p = median(plain), c = median(calls);
            // Each round's two sides ran on one processor: their ratio compares like with like.
            std::vector<double> paired;
            for (std::size_t k = 0; k < ours.size(); ++k) paired.push_back(ours[k] / plain[k]);
            const double ratio = median(paired);
            std::printf(
                "%d renames %s: ondrel --headless %.1f us per rename (median of %d; %.1f–%.1f; its threads on a "
                "processor %.1f us, %.2f page faults), renameat2 + lstat %.1f us (%.1f–%.1f), ratio %.2f (the rounds' "
                "%.2f–%.2f; of the medians %.2f)\n",
                count, layout.name, o * 1e6, rounds, *std::min_element(ours.begin(), ours.end()) * 1e6,
                *std::max_element(ours.begin(), ours.end()) * 1e6, median(ours_cpu) * 1e6, median(ours_faults), p * 1e6,
                *std::min_element(plain.begin(), plain.end()) * 1e6,
                *std::max_element(plain.begin(), plain.end()) * 1e6, ratio,
                *std::min_element(paired.begin(), paired.end()), *std::max_element(paired.begin(), paired.end()),
                o / p);
            std::printf(
                "  a step's %zu system calls alone in a plain loop: %.1f us (%.1f–%.1f), %.2f of the plain loop; "
                "ours %.2f of them\n",
                step_calls(), c * 1e6, *std::min_element(calls.begin(), calls.end()) * 1e6,
                *std::max_element(calls.begin(), calls.end()) * 1e6, c / p, o / c);
            std::fflush(stdout);
            if (ratio > worst) {
                worst = ratio;
                worst_name = std::to_string(count) + " renames " + layout.name;
            }
        }
    }
    std::printf("load average after: %.2f\n", load_average());
    std::printf("worst case: %s\n", worst_name.c_str());
    std::printf("ratio: %.2f\n", worst);
    return 0;
}

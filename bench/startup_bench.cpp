// Start-up of the real program on a private X display, on a warm profile (its folders used by an earlier
// start), timed from the exec of the executable to what the page's own timeline records: the start of its
// navigation, its load event, and the mark the sign-in view sets once its form has been painted. The exec
// time is written by a wrapper that execs the program, so nothing of the driver's own start is counted.
// The display and a session bus are started once, before the first start, as a desktop has them.
// Between exec and the page, the program's own start-up moments come from the line its log gets once the
// first page has loaded, so each phase (the loader, the display, the web process, the page) shows apart.
//
//   build/bench/startup_bench [rounds]      (the last line is the median time to the painted sign-in form)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/child_process.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/webdriver_client.hpp"

namespace {

namespace fs = std::filesystem;
using ondrel::testing::Json;

// The page's timeline in milliseconds of the wall clock, or nulls while a point has not been reached.
constexpr const char* kTimeline = R"JS(
    const nav = performance.getEntriesByType('navigation')[0];
    const form = performance.getEntriesByName('sign-in-form-painted')[0];
    const origin = performance.timeOrigin;
    const at = (v) => (nav && v > 0 ? origin + v : null);
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    return {
        origin,
        response: nav ? at(nav.responseEnd) : null,
        dcl: nav ? at(nav.domContentLoadedEventStart) : null,
        load: nav ? at(nav.loadEventStart) : (performance.timing.loadEventStart || null),
        paint: paint ? origin + paint.startTime : null,
        form: form ? origin + form.startTime : null,
    };
)JS";

// The program's start-up line: "start-up: entered at T us since the epoch; display open +a ms, page requested +b ms, ...". Each moment as milliseconds of the wall clock.
std::vector<std::pair<std::string, double>> parse_start_up_line(const std::string& line) {
    std::vector<std::pair<std::string, double>> out;
    const auto entered = line.find("entered at ");
    if (entered == std::string::npos) return out;
    const double t0 = std::atof(line.c_str() + entered + 11) / 1000.0;
    out.emplace_back("main entered", t0);
    auto pos = line.find("; ");
    while (pos != std::string::npos) {
        pos += 2;
        const auto plus = line.find(" +", pos);
        if (plus == std::string::npos) break;
        out.emplace_back(line.substr(pos, plus - pos), t0 + std::atof(line.c_str() + plus + 2));
        pos = line.find(", ", plus);
    }
    return out;
}

// The `n`-th start-up line of the log (1-based), waiting up to five seconds for it to be written.
std::optional<std::string> start_up_line(const fs::path& log, int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::ifstream in(log);
        int seen = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.find("start-up: entered at") != std::string::npos && ++seen == n) return line;
        }
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ondrel::testing::TempDir root;
    for (const char* dir : {"data", "cache", "tmp"}) fs::create_directories(root / dir);
    const fs::path stamp = root / "exec-ns";
    const fs::path wrapper = root / "exec-stamped";
    std::ofstream(wrapper) << "#!/bin/sh\ndate +%s%N > '" << stamp.string() << "'\nexec '" << ONDREL_BINARY
                           << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);

    ondrel::testing::VirtualDisplay display(root.path());
    // Started once, before the first start, so that no start counts a bus of its own as its time.
    const ondrel::testing::SessionBus session_bus(root.path());
    if (!session_bus.started()) {
        std::fprintf(stderr, "the session bus did not start within 10 s\n");
        return 1;
    }
    const auto env = ondrel::testing::environment_with({{"DISPLAY", display.name()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", session_bus.address()},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"XDG_DATA_HOME", (root / "data").string()},
                                                        {"XDG_CACHE_HOME", (root / "cache").string()},
                                                        {"TMPDIR", (root / "tmp").string()},
                                                        {"NO_AT_BRIDGE", "1"}});
    const fs::path log = root / "data" / "com.ondrel.app" / "logs" / "ondrel.log";
    std::vector<double> navigation, load, form;
    std::vector<std::string> phase_order;
    std::map<std::string, std::vector<double>> phases;  // milliseconds after exec
    const auto add_phase = [&](const std::string& name, double ms) {
        if (!phases.contains(name)) phase_order.push_back(name);
        phases[name].push_back(ms);
    };
    for (int r = -1; r < rounds; ++r) {  // round -1 makes the profile warm and is not counted
        ondrel::testing::WebDriverServer server(env, root.path());
        ondrel::testing::WebDriverSession session(server, wrapper.string(), {"--automation"});
        Json t;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            t = session.execute(kTimeline);
            if (!t["form"].is_null() && !t["load"].is_null()) break;
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "the sign-in form was not painted within 30 s\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        long long exec_ns = 0;
        std::ifstream(stamp) >> exec_ns;
        const double exec_ms = static_cast<double>(exec_ns) / 1e6;
        const auto line = start_up_line(log, r + 2);
        if (r < 0) continue;
        std::string breakdown;
        if (line) {
            for (const auto& [name, at] : parse_start_up_line(*line)) {
                add_phase(name, at - exec_ms);
                breakdown += name + " " + std::to_string(static_cast<long long>(at - exec_ms)) + ", ";
            }
        } else {
            breakdown = "(no start-up line in the log), ";
        }
        for (const char* point : {"origin", "response", "dcl", "paint", "load", "form"}) {
            if (t[point].is_null()) continue;
            static const std::map<std::string, std::string> names = {
                {"origin", "navigation start"}, {"response", "index.html received"},
                {"dcl", "DOMContentLoaded"},    {"paint", "first contentful paint"},
                {"load", "load event"},         {"form", "sign-in form painted"}};
            const double ms = t[point].get<double>() - exec_ms;
            add_phase(names.at(point), ms);
            breakdown += names.at(point) + " " + std::to_string(static_cast<long long>(ms)) + ", ";
        }
        std::printf("start %d, ms after exec: %s\n", r + 1, breakdown.substr(0, breakdown.size() - 2).c_str());
        navigation.push_back(t["origin"].get<double>() - exec_ms);
        load.push_back(t["load"].get<double>() - exec_ms);
        form.push_back(t["form"].get<double>() - exec_ms);
    }
    std::printf("medians of %d starts, ms after exec:\n", rounds);
    for (const auto& name : phase_order) {
        const auto& v = phases.at(name);
        std::printf("  %-28s %7.0f  (%zu of %d starts; %.0f to %.0f)\n", name.c_str(), median(v), v.size(), rounds,
                    *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    }
    std::printf("median of %d: navigation %.0f ms, load event %.0f ms\n", rounds, median(navigation), median(load));
    std::printf("sign-in form painted, median: %.0f ms after exec (goal <= 400)\n", median(form));
    return 0;
}

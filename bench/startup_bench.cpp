// Start-up of the real program on a private X display, on a warm profile (its folders used by an earlier
// start), timed from the exec of the executable to what the page's own timeline records: the start of its
// navigation, its load event, and the mark the sign-in view sets once its form has been painted. The exec
// time is written by a wrapper that execs the program, so nothing of the driver's own start is counted.
// The display and a session bus are started once, before the first start, as a desktop has them.
//
//   build/bench/startup_bench [rounds]      (the last line is the median time to the painted sign-in form)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.hpp"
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
    return {
        origin,
        load: nav ? (nav.loadEventStart > 0 ? origin + nav.loadEventStart : null)
                  : (performance.timing.loadEventStart || null),
        form: form ? origin + form.startTime : null,
    };
)JS";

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
    // A session bus of its own, there before the program starts as on a desktop: without one, every start
    // would launch a bus (and the accessibility bus WebKit asks it for) and count that as its own time.
    const fs::path bus = root / "session-bus";
    const std::string bus_address = "unix:path=" + bus.string();
    ondrel::testing::ChildProcess session_bus(
        {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_address},
        ondrel::testing::environment_with({}), root / "session-bus.log");
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10); !fs::exists(bus);) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "the session bus did not start within 10 s\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto env = ondrel::testing::environment_with({{"DISPLAY", display.name()},
                                                        {"DBUS_SESSION_BUS_ADDRESS", bus_address},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"XDG_DATA_HOME", (root / "data").string()},
                                                        {"XDG_CACHE_HOME", (root / "cache").string()},
                                                        {"TMPDIR", (root / "tmp").string()},
                                                        {"NO_AT_BRIDGE", "1"}});
    std::vector<double> navigation, load, form;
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
        if (r < 0) continue;
        navigation.push_back(t["origin"].get<double>() - exec_ms);
        load.push_back(t["load"].get<double>() - exec_ms);
        form.push_back(t["form"].get<double>() - exec_ms);
        std::printf("start %d: navigation %.0f ms, load event %.0f ms, sign-in form painted %.0f ms after exec\n",
                    r + 1, navigation.back(), load.back(), form.back());
    }
    std::printf("median of %d: navigation %.0f ms, load event %.0f ms\n", rounds, median(navigation), median(load));
    std::printf("sign-in form painted, median: %.0f ms after exec (goal <= 400)\n", median(form));
    return 0;
}

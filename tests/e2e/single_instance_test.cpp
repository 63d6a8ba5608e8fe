// The window program runs once per desktop session: a second start shows the first window and ends.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/child_process.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every file under `dir` with its size and time of last change.
std::map<std::string, std::string> files_under(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // One error code serves the whole walk, but only a failed open or step ends it: increment()
    // overwrites whatever the calls on a single entry left there. A directory that can't be opened
    // gives an empty map.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto& p = it->path();
        // Links are not followed, so a link, like a socket, is recorded with an empty description
        // and only its name counts in a comparison.
        const auto status = it->symlink_status(ec);
        std::string what = fs::is_directory(status) ? "dir" : "";
        if (fs::is_regular_file(status)) {
            what = std::to_string(fs::file_size(p, ec)) + " bytes, changed " +
                   std::to_string(fs::last_write_time(p, ec).time_since_epoch().count());
        }
        out[fs::relative(p, dir).string()] = what;
    }
    return out;
}

template <class Condition>
bool wait_until(Condition condition, std::chrono::seconds bound) {
    for (const auto until = Clock::now() + bound; Clock::now() < until;) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and a bound of zero still checks once.
    return condition();
}

TEST(SingleInstance, ASecondStartShowsTheFirstWindowAndWritesNothing) {
    // Declared first and so destroyed last, after the processes, the display and the bus that use
    // paths inside it.
    TempDir root;
    const SessionBus bus(root.path());
    ASSERT_TRUE(bus.started());
    const VirtualDisplay display(root.path());
    for (const char* d : {"data", "cache", "tmp"}) fs::create_directories(root / d);
    // Both starts get this same environment, so they share one bus and one display, and their
    // data, cache and temporary directories lie under the root that files_under() compares.
    const auto env = environment_with({{"DISPLAY", display.name()},
                                       {"WAYLAND_DISPLAY", ""},
                                       {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                       {"XDG_DATA_HOME", (root / "data").string()},
                                       {"XDG_CACHE_HOME", (root / "cache").string()},
                                       {"TMPDIR", (root / "tmp").string()},
                                       {"NO_AT_BRIDGE", "1"}});
    ChildProcess first({ONDREL_BINARY}, env, root / "first.log");
    XDisplay x(display.name());
    unsigned long window = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            window = x.window_of_process(first.pid(), "Ondrel");
            return window != 0 && x.is_viewable(window);
        },
        std::chrono::seconds(60)))
        << "the first start showed no window; its output:\n"
        << read_file(root / "first.log");

    // Hidden first, because a window still on screen would pass the later is_viewable() check
    // whatever the second start did.
    x.unmap(window);
    ASSERT_TRUE(wait_until([&] { return !x.is_viewable(window); }, std::chrono::seconds(10)));
    // The first program settles (its page loaded, its log written) before the second one starts.
    std::map<std::string, std::string> before = files_under(root.path());
    ASSERT_TRUE(wait_until(
        [&] {
            // The pause sits between two snapshots: `before` is replaced on each try, so settled
            // means nothing changed for at least 700 ms, and `before` ends as the newest state.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            auto now = files_under(root.path());
            const bool settled = now == before;
            before = std::move(now);
            return settled;
        },
        std::chrono::seconds(60)));

    ChildProcess second({ONDREL_BINARY}, env, root / "second.out");
    const auto code = second.wait(std::chrono::seconds(30));
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(wait_until([&] { return x.is_viewable(window); }, std::chrono::seconds(10)))
        << "the first window was not shown again";
    // A zero wait only polls: no exit code means the first program is still running.
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the first program ended";

    auto after = files_under(root.path());
    // The second start's own output file is created after the `before` snapshot and would always
    // differ. first.log stays in the comparison, so a line the first program logs meanwhile fails
    // the test too.
    after.erase("second.out");
    before.erase("second.out");
    EXPECT_EQ(after, before);
    EXPECT_EQ(read_file(root / "second.out"), "");
}

}  // namespace
}  // namespace ondrel::testing

// Programs started for the user, a file's default application and an address's handler, get the user's
// environment: not the variables this program set for itself and its web processes.

#include "platform/desktop/launch_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/desktop/open_uri.hpp"
#include "platform/fs/default_app.hpp"
#include "platform/os/own_environment.hpp"
#include "support/recording_default_app.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

TEST(UserLaunchContext, DefaultApplicationsAreStartedWithTheUsersVariablesAndWithoutTheProgramsOwn) {
    testing::TempDir root;
    const testing::RecordingDefaultApp recorder(root / "data", root / "config",
                                                {"text/plain", "x-scheme-handler/mailto"});
    // Before the first lookup: the desktop's folders are read once.
    for (const auto& [name, value] : recorder.env()) ::setenv(name.c_str(), value.c_str(), 1);
    ::setenv("ONDREL_TEST_USERS_CHOICE", "kept", 1);
    set_own_variable("ONDREL_TEST_OWN_CHOICE", "1");
    const auto note = root / "note.txt";
    testing::write_file(note, "text");

    struct Case {
        const char* what;
        std::function<Status()> start;
    };
    const Case cases[] = {
        {"a file's default application", [&] { return open_with_default_app(note); }},
        {"an address's handler", [] { return open_uri_with_default_handler("mailto:office@example.com"); }},
    };
    std::size_t started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Status status = c.start();
        ASSERT_TRUE(status.has_value()) << status.error().message();
        ASSERT_EQ(recorder.opened(++started).size(), started);
        const auto environment = recorder.environment();
        EXPECT_NE(std::ranges::find(environment, "ONDREL_TEST_USERS_CHOICE=kept"), environment.end());
        EXPECT_FALSE(std::ranges::any_of(
            environment, [](const std::string& e) { return e.starts_with("ONDREL_TEST_OWN_CHOICE="); }));
    }
    EXPECT_EQ(recorder.opened(2), (std::vector<std::string>{note.string(), "mailto:office@example.com"}));
}

}  // namespace
}  // namespace ondrel

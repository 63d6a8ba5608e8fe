// What a person meets first in the real window: the app's icon, and a
// log file that tells what happened, cleaned of paths and credentials.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "support/app_window.hpp"
#include "support/child_process.hpp"
#include "support/headless_session.hpp"
#include "support/x_windows.hpp"

namespace ondrel::testing {
namespace {

using namespace std::chrono_literals;

// Runs the program in a window and headless, and judges it by what it leaves outside its page: the
// window's properties on the X display and the text of its log file. The fixture opens a new
// window for each test and holds it until TearDown, as the display name, the session and the log
// path are all taken from it. The headless test uses its own folder and reads the log once its
// session is over.
class WindowShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // FAIL ends SetUp with the exception's text, and GoogleTest then skips the test body, so
        // no test meets the null session_.
        try {
            window_ = std::make_unique<AppWindow>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        session_ = &window_->session();
    }
    void TearDown() override { window_.reset(); }

    // Reads the file anew on each call, which lets a caller poll for lines still to be written.
    std::string log_text() const { return read_file(window_->root() / "data/com.ondrel.app/logs/ondrel.log"); }

    std::unique_ptr<AppWindow> window_;
    // Borrowed from window_, so it must not be used once TearDown has reset that.
    WebDriverSession* session_ = nullptr;
};

TEST_F(WindowShellTest, TheWindowCarriesTheAppIconAtEveryDesktopSizeAndTheDesktopEntrysClass) {
    XDisplay x(window_->display_name());
    const auto sizes = x.window_icon_sizes("Ondrel");
    // The toolkit hands the window manager the sizes up to 256; larger ones come from the icon theme.
    for (const long size : {16L, 24L, 32L, 48L, 64L, 128L, 256L}) {
        // A size counts only as an equal width and height; further sizes in the list do no harm.
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), std::pair{size, size}), sizes.end())
            << "no " << size << " icon";
    }
    EXPECT_EQ(x.window_class("Ondrel"), (std::pair<std::string, std::string>{"com.ondrel.app", "com.ondrel.app"}));
}

TEST_F(WindowShellTest, TheLogTellsTheStartFailedCommandsAndPageFailuresWithoutPathsOrCredentials) {
    const std::string root = window_->root().path().string();
    // The refused command still fulfils its promise, so done(null) is the expected path and a
    // rejection would return its text. The error is thrown from a timer because a throw inside
    // then() would only reject the promise, not reach the page as an uncaught error.
    const Json reply = session_->execute_async(R"JS(
        const done = arguments[arguments.length - 1];
        window.webkit.messageHandlers.ondrel
            .postMessage({key: 'write_calendar_event_temp_file', args: JSON.stringify({icsContent: 'not a calendar'})})
            .then(() => {
                setTimeout(() => {
                    throw new Error('sign-in failed with Bearer eyJhbGciOi.eyJzdWIi.c2ln for C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf');
                }, 0);
                done(null);
            }, (e) => done(String(e)));
    )JS");
    EXPECT_TRUE(reply.is_null()) << reply.dump();
    std::string log;
    // Waits up to 200 times 100 ms, 20 seconds, for the last entry the script causes; on timeout
    // the checks below fail and print the log.
    for (int i = 0; i < 200 && log.find("page failure") == std::string::npos; ++i) {
        std::this_thread::sleep_for(100ms);
        log = log_text();
    }
    EXPECT_NE(log.find("Ondrel 1.1.0 started (window)"), std::string::npos) << log;
    EXPECT_NE(log.find("data folder com.ondrel.app, cache folder com.ondrel.app, log folder logs"), std::string::npos)
        << log;
    EXPECT_NE(log.find("backend "), std::string::npos) << log;
    EXPECT_NE(log.find(ONDREL_PAGE_BACKEND_URL), std::string::npos) << log;
    EXPECT_NE(log.find("command write_calendar_event_temp_file failed: PathValidation: Calendar event is not a valid "
                       "VCALENDAR payload"),
              std::string::npos)
        << log;
    // The folders are cut although one has a space in its name, and the file name keeps its own
    // space.
    EXPECT_NE(log.find("page failure: Error: sign-in failed with Bearer <redacted> for W-2 2025.pdf"),
              std::string::npos)
        << log;
    // Searched in the whole log, not just the failure line; "eyJ" begins the token, so a partly
    // removed one is found too.
    for (const std::string& secret : {root, std::string("Users"), std::string("Client A"), std::string("eyJ")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    }
}

TEST(HeadlessLog, AHeadlessRunLogsItsStartAndItsFailedCommandsCleaned) {
    TempDir root;
    {
        HeadlessSession s(root.path());
        const Json a = s.call("write_calendar_event_temp_file", {{"icsContent", "not a calendar"}});
        // The default of true makes an answer without "ok" fail here.
        EXPECT_EQ(a.value("ok", true), false) << a.dump();
        EXPECT_EQ(s.finish(), 0);
    }
    const std::string log = read_file(root / "data/com.ondrel.app/logs/ondrel.log");
    EXPECT_NE(log.find("Ondrel 1.1.0 started (headless)"), std::string::npos) << log;
    EXPECT_NE(log.find("data folder com.ondrel.app, cache folder com.ondrel.app, log folder logs"), std::string::npos)
        << log;
    EXPECT_NE(log.find("command write_calendar_event_temp_file failed: PathValidation: "), std::string::npos) << log;
    EXPECT_EQ(log.find(root.path().string()), std::string::npos) << log;
}

}  // namespace
}  // namespace ondrel::testing

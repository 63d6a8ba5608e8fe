// The page's crash reports in the real window: an uncaught error of the page travels through the native
// crash-report service to a collector on the loopback, scrubbed, with the page's tags and release.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "services/sentry/envelope.hpp"
#include "support/app_window.hpp"
#include "support/local_collector.hpp"

namespace ondrel::testing {
namespace {

using sentry::Json;

// Sets a variable of this process (inherited by the program under test) and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The first event whose exception names `needle` among the requests the collector receives.
std::optional<std::pair<Json, std::string>> wait_for_event(LocalCollector& collector, const std::string& needle) {
    for (std::size_t n = 1; n <= 20; ++n) {
        const auto request = collector.wait_for(n, std::chrono::seconds(30));
        if (!request) return std::nullopt;
        const auto envelope = sentry::parse_envelope(request->body);
        if (!envelope) continue;
        for (const auto& item : envelope->items) {
            if (item.type() != "event") continue;
            const Json event = Json::parse(item.payload, nullptr, false);
            if (event.is_object() && event.dump().find(needle) != std::string::npos)
                return std::pair{event, request->body};
        }
    }
    return std::nullopt;
}

TEST(PageCrashReport, AnUncaughtPageErrorReachesTheCollectorScrubbed) {
    LocalCollector collector;
    const ScopedEnv dsn("ONDREL_SENTRY_DSN", collector.dsn());
    std::unique_ptr<AppWindow> window;
    try {
        window = std::make_unique<AppWindow>();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    auto& s = window->session();
    EXPECT_EQ(s.execute("return globalThis.SENTRY_RELEASE?.id ?? null;"), "ondrel-desktop@1.1.0");
    // The client is loaded after the first view's paint; its own handlers catch from the page's mark on.
    ASSERT_TRUE(s.wait_for("performance.getEntriesByName('crash-reports-ready').length > 0", std::chrono::seconds(30)))
        << "the page's crash-report client did not start";

    s.execute(R"JS(
        setTimeout(() => { throw new Error("could not read C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf"); }, 0);
        return null;
    )JS");
    const auto found = wait_for_event(collector, "could not read");
    ASSERT_TRUE(found) << "no page event reached the collector (is the page built with VITE_SENTRY_DSN?)";
    const auto& [event, body] = *found;
    EXPECT_EQ(event.at("exception").at("values").at(0).value("value", ""), "could not read W-2 2025.pdf") << body;
    EXPECT_EQ(event.value("platform", ""), "javascript");
    EXPECT_EQ(event.value("tags", Json::object()).value("surface", ""), "webview") << body;
    EXPECT_EQ(event.value("release", ""), "ondrel-desktop@1.1.0");
    // The stamp of the module that threw names its debug identifier.
    EXPECT_TRUE(event.contains("debug_meta")) << body;
    EXPECT_EQ(body.find("Client A"), std::string::npos) << body;
    EXPECT_EQ(body.find("pat"), std::string::npos) << body;
}

}  // namespace
}  // namespace ondrel::testing

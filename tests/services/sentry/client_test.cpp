#include "services/sentry/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "services/sentry/scope.hpp"
#include "support/sentry_recorder.hpp"

namespace ondrel::sentry {
namespace {

using testing::RecordingClient;

TEST(Client, WithoutATransportNothingIsRecorded) {
    Client client({}, nullptr);
    EXPECT_FALSE(client.is_active());
    EXPECT_EQ(client.capture_event({{"message", "x"}}), "");
    client.add_breadcrumb({{"message", "y"}});
    EXPECT_TRUE(client.flush(std::chrono::seconds(1)));
}

TEST(Client, AnUnparsableDsnLeavesTheProcessClientInactive) {
    ClientOptions options;
    options.dsn = "not a dsn";
    const auto guard = telemetry_init(options);
    ASSERT_NE(current_client(), nullptr);
    EXPECT_FALSE(current_client()->is_active());
}

TEST(Client, CompletesEventsWithoutHostNameOrUser) {
    RecordingClient rc;
    const std::string id = rc.client().capture_event({{"message", "m"}});
    const auto events = rc.events();
    ASSERT_EQ(events.size(), 1u);
    const Json& e = events[0];
    EXPECT_EQ(e["event_id"], id);
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(e["release"], "ondrel-desktop@1.1.0");
    EXPECT_EQ(e["environment"], "production");
    EXPECT_EQ(e["platform"], "native");
    EXPECT_EQ(e["level"], "error");
    EXPECT_TRUE(e["timestamp"].is_number());
    EXPECT_EQ(e["contexts"]["os"]["name"], "Linux");
    EXPECT_TRUE(e["contexts"].contains("device"));
    EXPECT_FALSE(e.contains("server_name"));
    EXPECT_FALSE(e.contains("user"));
}

TEST(Client, ThePageEventKeepsItsOwnReleaseTagsAndContexts) {
    RecordingClient rc;
    rc.client().capture_event(Json::parse(R"({"release": "page@1", "environment": "dev", "platform": "javascript",
        "tags": {"surface": "webview"}, "contexts": {"os": {"name": "page-os"}}})"));
    const auto e = rc.events().at(0);
    EXPECT_EQ(e["release"], "page@1");
    EXPECT_EQ(e["environment"], "dev");
    EXPECT_EQ(e["platform"], "javascript");
    EXPECT_EQ(e["tags"], Json({{"surface", "webview"}}));
    EXPECT_EQ(e["contexts"]["os"], Json({{"name", "page-os"}}));
    EXPECT_TRUE(e["contexts"].contains("app"));
}

TEST(Client, TheBeforeSendHookCleansEveryEvent) {
    RecordingClient rc;
    rc.client().capture_event({{"message", "read /home/jane/Clients/w2.pdf"}, {"extra", {{"password", "p"}}}});
    const auto e = rc.events().at(0);
    EXPECT_EQ(e["message"], "read w2.pdf");
    EXPECT_EQ(e["extra"]["password"], "<redacted>");
}

TEST(Client, KeepsTheNewestHundredBreadcrumbsCleanedOnRecording) {
    RecordingClient rc;
    for (int i = 0; i < 130; ++i) {
        rc.client().add_breadcrumb({{"message", "step " + std::to_string(i) + " /tmp/x/f.txt"}});
    }
    rc.client().capture_event({{"message", "m"}});
    const auto crumbs = rc.events().at(0)["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 100u);
    EXPECT_EQ(crumbs.front()["message"], "step 30 f.txt");
    EXPECT_EQ(crumbs.back()["message"], "step 129 f.txt");
    EXPECT_TRUE(crumbs.back()["timestamp"].is_number());
}

TEST(Client, TheHooksCanBeReplaced) {
    ClientOptions options;
    options.before_send = [](Json e) {
        e["seen"] = true;
        return e;
    };
    options.before_breadcrumb = [](Json c) {
        c["kept"] = true;
        return c;
    };
    RecordingClient rc(options);
    rc.client().add_breadcrumb({{"message", "/tmp/a/b.txt"}});
    rc.client().capture_event({{"message", "/tmp/a/b.txt"}});
    const auto e = rc.events().at(0);
    EXPECT_EQ(e["seen"], true);
    EXPECT_EQ(e["message"], "/tmp/a/b.txt");
    EXPECT_EQ(e["breadcrumbs"]["values"][0]["kept"], true);
}

// Holds every send until released, like a collector that never answers.
class StalledTransport final : public Transport {
public:
    void send(const std::string&) override {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    void wait_started() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return started_ > 0; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
};

TEST(Client, AStalledTransportNeverHoldsUpCapturing) {
    auto stalled = std::make_unique<StalledTransport>();
    StalledTransport& transport = *stalled;
    ClientOptions options;
    options.queue_capacity = 4;
    Client client(options, std::move(stalled));
    EXPECT_NE(client.capture_event({{"message", "first"}}), "");
    transport.wait_started();
    // The sender is stuck in the first send: four more fit in the queue, the rest are dropped.
    int queued = 0;
    for (int i = 0; i < 50; ++i) queued += client.capture_event({{"message", "more"}}).empty() ? 0 : 1;
    EXPECT_EQ(queued, 4);
    transport.release();
    EXPECT_TRUE(client.flush(std::chrono::seconds(30)));
}

class FailingOnceTransport final : public Transport {
public:
    explicit FailingOnceTransport(std::shared_ptr<testing::RecordedEnvelopes> into) : into_(std::move(into)) {}
    void send(const std::string& envelope) override {
        if (calls_++ == 0) throw std::runtime_error("connection reset");
        into_->add(envelope);
    }

private:
    std::shared_ptr<testing::RecordedEnvelopes> into_;
    int calls_ = 0;
};

TEST(Client, ASendFailureDoesNotStopLaterReports) {
    auto recorded = std::make_shared<testing::RecordedEnvelopes>();
    Client client({}, std::make_unique<FailingOnceTransport>(recorded));
    client.capture_event({{"message", "lost"}});
    client.capture_event({{"message", "kept"}});
    ASSERT_TRUE(client.flush(std::chrono::seconds(30)));
    const auto events = recorded->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["message"], "kept");
}

TEST(Scope, IsPerThreadAndPoppedWithItsGuard) {
    {
        PushedScope outer;
        outer.scope().set_tag("a", "1");
        {
            PushedScope inner;
            EXPECT_EQ(inner.scope().tags, Json({{"a", "1"}}));
            inner.scope().set_tag("a", "2");
            inner.scope().set_extra("n", 3);
            std::thread([] { EXPECT_TRUE(current_scope().tags.empty()); }).join();
        }
        EXPECT_EQ(current_scope().tags, Json({{"a", "1"}}));
        EXPECT_TRUE(current_scope().extra.empty());
    }
    EXPECT_TRUE(current_scope().tags.empty());
}

}  // namespace
}  // namespace ondrel::sentry

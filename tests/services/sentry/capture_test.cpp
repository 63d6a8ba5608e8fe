#include "services/sentry/capture.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "services/sentry/scope.hpp"
#include "support/sentry_recorder.hpp"

namespace ondrel {
namespace {

using testing::RecordingClient;
using K = AppErrorKind;

TEST(ShouldReport, DecidesByVariantAndAsciiFoldedMessage) {
    struct Case {
        AppErrorKind kind;
        std::string message;
        bool reported;
    };
    const std::vector<Case> cases = {
        {K::Io, "NOT Found", false},
        {K::Io, "Entity not found", false},
        {K::Io, "No such file or directory (os error 2)", false},
        {K::Io, "The system cannot find the file specified. (os error 2)", true},
        {K::Io, "\uff2e\uff2f\uff34 \uff26\uff2f\uff35\uff2e\uff24", true},  // full-width capitals are not folded
        {K::Io, "Permission denied (os error 13)", true},
        {K::Io, "Not a directory (os error 20)", true},
        {K::Io, "", true},
        {K::FileSystem, "The system cannot find the file specified. (os error 2)", false},
        {K::FileSystem, "file not found", true},
        {K::FileSystem, "Entity Not Found", false},
        {K::FileSystem, "x (OS ERROR 2)", false},
        {K::FileSystem, "The system cannot find the path specified. (os error 3)", true},
        {K::FileSystem, "NO SUCH FILE", false},
        {K::FileSystem, "x (os error 20)", true},
        {K::Serialization, "", true},
        {K::Upload, "", true},
        {K::Database, "", true},
        {K::Database, "not found", true},
        {K::Network, "boom", false},
        {K::StorageNotFound, "The system cannot find the path specified. (os error 3)", false},
        {K::PathValidation, "Permission denied", false},
        {K::PathOutsideGrant, "", false},
        {K::PlanValidation, "anything", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(should_report(AppError(c.kind, c.message)), c.reported) << variant_name(c.kind) << ": " << c.message;
    }
}

CaptureContext upload_context() {
    return {"file-bank",
            "upload-files",
            "upload_file_bank_files",
            {{"org_id", "org-1"}, {"tool_call_id", "t-9"}},
            {{"file_count", 3}, {"sizes", {1, 2}}}};
}

TEST(CaptureAppError, SendsOneErrorEventWithTheCommandsTagsAndExtras) {
    RecordingClient rc;
    const AppError error = AppError::upload("storage refused /home/jane/a.pdf");
    const AppError copy = error;
    capture_app_error(error, upload_context());
    EXPECT_EQ(error, copy);

    const auto events = rc.events();
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e["level"], "error");
    EXPECT_EQ(e["exception"]["values"].size(), 1u);
    EXPECT_EQ(e["exception"]["values"][0],
              sentry::Json({{"type", "Upload"}, {"value", "Upload error: storage refused a.pdf"}}));
    EXPECT_EQ(e["tags"].dump(), sentry::Json({{"feature", "file-bank"},
                                              {"file-bank_action", "upload-files"},
                                              {"command", "upload_file_bank_files"},
                                              {"surface", "native"},
                                              {"org_id", "org-1"},
                                              {"tool_call_id", "t-9"}})
                                    .dump());
    EXPECT_EQ(e["extra"].dump(), R"({"file_count":3,"sizes":[1,2]})");
}

TEST(CaptureAppError, AnExtraTagReplacesAFixedOne) {
    RecordingClient rc;
    CaptureContext context = upload_context();
    context.tags = {{"command", "from-tag"}, {"org_id", "a"}, {"org_id", "b"}};
    capture_app_error(AppError::database("x"), context);
    const auto tags = rc.events().at(0)["tags"];
    EXPECT_EQ(tags["command"], "from-tag");
    EXPECT_EQ(tags["org_id"], "b");
    EXPECT_EQ(tags.dump(), sentry::Json({{"feature", "file-bank"},
                                         {"file-bank_action", "upload-files"},
                                         {"command", "from-tag"},
                                         {"surface", "native"},
                                         {"org_id", "b"}})
                               .dump());
}

TEST(CaptureAppError, TheNextEventOnTheThreadCarriesNoneOfItsTags) {
    RecordingClient rc;
    capture_app_error(AppError::serialization("bad"), upload_context());
    rc.client().capture_event({{"message", "later"}});
    const auto events = rc.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].contains("tags"));
    EXPECT_FALSE(events[1].contains("extra"));
    EXPECT_TRUE(sentry::current_scope().tags.empty());
}

TEST(CaptureAppError, FailuresOnTwoThreadsKeepTheirOwnTags) {
    RecordingClient rc;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i] {
            CaptureContext c{"pdf", "export", "cmd_" + std::to_string(i), {{"n", std::to_string(i)}}, {}};
            for (int k = 0; k < 5; ++k) capture_app_error(AppError::database("d"), c);
        });
    }
    for (auto& t : threads) t.join();
    const auto events = rc.events();
    ASSERT_EQ(events.size(), 40u);
    for (const auto& e : events) {
        EXPECT_EQ(e["tags"]["command"].get<std::string>(), "cmd_" + e["tags"]["n"].get<std::string>());
    }
}

TEST(CaptureAppError, ExpectedFailuresAndAnInactiveClientRecordNothing) {
    {
        RecordingClient rc;
        capture_app_error(AppError::network("timeout"), upload_context());
        capture_app_error(AppError::io("No such file or directory (os error 2)"), upload_context());
        EXPECT_TRUE(rc.envelopes().empty());
    }
    auto inactive = std::make_shared<sentry::Client>(sentry::ClientOptions{}, nullptr);
    sentry::ClientGuard guard(inactive);
    capture_app_error(AppError::database("x"), upload_context());  // returns without a destination
    EXPECT_FALSE(inactive->is_active());
}

TEST(CaptureUnexpectedException, ReportsTheTypeAndTextUnderTheCommand) {
    RecordingClient rc;
    capture_unexpected_exception("std::out_of_range", "vector::at at /home/jane/x.cpp", upload_context());
    const auto e = rc.events().at(0);
    EXPECT_EQ(e["exception"]["values"][0]["type"], "std::out_of_range");
    EXPECT_EQ(e["exception"]["values"][0]["value"], "vector::at at x.cpp");
    EXPECT_EQ(e["exception"]["values"][0]["mechanism"]["handled"], false);
    EXPECT_EQ(e["tags"]["command"], "upload_file_bank_files");
}

}  // namespace
}  // namespace ondrel

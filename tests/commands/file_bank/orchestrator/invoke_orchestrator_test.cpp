// The orchestrator call in this process against the stand-in backend: what it logs for each answer.

#include "commands/file_bank/file_bank_commands.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "support/in_process_app.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_test.hpp"

namespace ondrel {
namespace {

class InvokeOrchestrator : public testing::StandInTest {
protected:
    void SetUp() override {
        // Runs first because the address set below comes from backend(). That address ends in a
        // slash, yet the requests are expected under /functions/v1/orchestrator, so the slash must
        // not be doubled.
        StandInTest::SetUp();
        ::unsetenv("SUPABASE_URL");
        ::setenv("VITE_SUPABASE_URL", (backend().url() + "/").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VITE_SUPABASE_URL");
        ::unsetenv("SUPABASE_URL");
        StandInTest::TearDown();
    }

    // Calls the command function directly instead of through the dispatcher, so tests see its
    // Result, errors included.
    Result<Json> call(const std::string& auth_token) {
        CommandInvocation invocation(h.app, "invoke_orchestrator",
                                     Json{{"publishableKey", key()}, {"authToken", auth_token}}, "main");
        return invoke_orchestrator(invocation);
    }

    testing::InProcessApp h;
};

TEST_F(InvokeOrchestrator, EveryAnswerIsNullAndOnlyTheLogTellsThemApart) {
    struct Case {
        // Empty means that the backend gives its normal answer.
        std::optional<nlohmann::json> fault;
        spdlog::level::level_enum level;
        std::string record;
    };
    // The 599 case sends its own reason "Odd", but the log names the code as unknown. In the
    // truncated case the status is still logged, with an empty body after the colon.
    const std::vector<Case> cases = {
        {std::nullopt, spdlog::level::debug, "[invoke_orchestrator] Succeeded with status 200 OK"},
        {nlohmann::json{{"status", 204}, {"body", ""}}, spdlog::level::debug,
         "[invoke_orchestrator] Succeeded with status 204 No Content"},
        {nlohmann::json{{"status", 500}, {"body", "broken"}}, spdlog::level::warn,
         "[invoke_orchestrator] Failed with status 500 Internal Server Error: broken"},
        {nlohmann::json{{"status", 599}, {"body", "odd"}, {"reason", "Odd"}}, spdlog::level::warn,
         "[invoke_orchestrator] Failed with status 599 <unknown status code>: odd"},
        {nlohmann::json{{"status", 401}, {"body", "cut"}, {"truncateBody", true}}, spdlog::level::warn,
         "[invoke_orchestrator] Failed with status 401 Unauthorized: "},
    };
    for (const auto& c : cases) {
        if (c.fault) {
            auto rule = *c.fault;
            rule["pathPrefix"] = "/functions/v1/orchestrator";
            // One use only, so the rule is spent by this case's call and cannot affect the next
            // one.
            rule["times"] = 1;
            backend().add_fault(rule);
        }
        // A new capture for each case, opened before the call, so the list compared below holds
        // this call's records alone.
        const testing::LogCapture logs(spdlog::level::debug);
        const auto answer = call(token());
        ASSERT_TRUE(answer.has_value()) << answer.error().display();
        EXPECT_EQ(*answer, nullptr);
        EXPECT_EQ(logs.texts(c.level), std::vector<std::string>{c.record});
    }
    // The stand-in's own refusal of a missing user.
    const testing::LogCapture logs(spdlog::level::debug);
    EXPECT_EQ(call("").value(), nullptr);
    const auto warnings = logs.texts(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[invoke_orchestrator] Failed with status 401 Unauthorized: {")) << warnings[0];
    // Five cases and the refused call make six requests, so even the 500 answer was not retried.
    EXPECT_EQ(sent("/functions/v1/orchestrator").size(), cases.size() + 1);
}

TEST_F(InvokeOrchestrator, WithoutABackendAddressNothingIsSent) {
    ::unsetenv("VITE_SUPABASE_URL");
    const testing::LogCapture logs(spdlog::level::debug);
    // SetUp already cleared SUPABASE_URL, so neither variable is set now. That counts as a skip
    // with a null answer, whereas an unusable address below is an error.
    EXPECT_EQ(call(token()).value(), nullptr);
    EXPECT_EQ(logs.texts(spdlog::level::debug),
              std::vector<std::string>{"[invoke_orchestrator] Skipping: VITE_SUPABASE_URL/SUPABASE_URL not set"});
    ::setenv("VITE_SUPABASE_URL", "not a url", 1);
    EXPECT_EQ(call(token()).error(), AppError::network("builder error"));
    ::setenv("VITE_SUPABASE_URL", "ftp://h.example", 1);
    // This address parses, so the error can name the full request URL; the one before did not and
    // is reported without it.
    EXPECT_EQ(call(token()).error(),
              AppError::network("builder error for url (ftp://h.example/functions/v1/orchestrator)"));
    EXPECT_EQ(sent(), nlohmann::json::array());
}

}  // namespace
}  // namespace ondrel

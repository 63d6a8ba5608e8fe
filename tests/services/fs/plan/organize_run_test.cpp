// The organise run through `ondrel --headless`: grant, start, events.
#include <gtest/gtest.h>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

// The folder is queued as the dialog's answer before the command goes out, because the command
// itself names no path, only the kind of selection. The check uses EXPECT, as the ASSERT macros
// return without a value and so cannot stand in a function that returns a string.
std::string grant_folder(testing::HeadlessSession& s, const std::filesystem::path& folder) {
    s.queue_dialog({folder.string()});
    const auto a = s.call(
        "grant_file_bank_paths",
        {{"request", {{"conversationId", "conv-1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    return a["value"]["grantToken"].get<std::string>();
}

// The command answers with a plan id and a step count, and the outcome arrives later as events,
// tied to the call by that plan id and the tool call id.
TEST(OrganizeRun, RunsInTheBackgroundAndReportsThroughEvents) {
    // The deletion goes to the desktop trash, which takes files only on the home's file system.
    testing::TempDir root(testing::trash_capable_base());
    const auto client = root / "client";
    testing::write_file(client / "a.pdf", "A");
    testing::write_file(client / "old.tmp", "T");
    testing::HeadlessSession s(root.path());
    const auto token = grant_folder(s, client);

    // Two operations, with each inner brace list an object, so the JSON library makes the list
    // around them an array. The deletion names no destination.
    const Json request = {
        {"pickedRoot", client.string()},
        {"toolCallId", "call-7"},
        {"operations",
         {{{"id", "op-1"},
           {"operation", "move"},
           {"sourcePath", (client / "a.pdf").string()},
           {"destinationPath", (client / "2024/a.pdf").string()}},
          {{"id", "op-2"}, {"operation", "deleteFile"}, {"sourcePath", (client / "old.tmp").string()}}}}};
    const auto a = s.call("start_organize_execution", {{"request", request}, {"grantToken", token}});
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    // Two operations become three steps, since the folder 2024 is not there yet and has to be
    // created before the move.
    EXPECT_EQ(a["value"]["totalSteps"], 3);
    const auto plan_id = a["value"]["planId"].get<std::string>();

    // The progress events are collected only after the completion event has come; read straight
    // after the call, the list could still be short.
    const auto done = s.wait_event("organize-execution-completed");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)["payload"]["toolCallId"], "call-7");
    EXPECT_EQ((*done)["payload"]["result"]["planId"], plan_id);
    EXPECT_EQ((*done)["payload"]["result"]["overallSuccess"], true);

    std::vector<std::string> seen;
    for (const auto& e : s.events()) {
        // The session's list holds other events too, the completion among them, so it is filtered
        // by name before the statuses are compared.
        if (e["event"] != "fs-plan-step-progress") continue;
        EXPECT_EQ(e["payload"]["planId"], plan_id);
        EXPECT_EQ(e["payload"]["toolCallId"], "call-7");
        seen.push_back(e["payload"]["status"].get<std::string>());
    }
    // Each of the three steps reports twice, pending and then its outcome, which gives six
    // entries. The pairs do not interleave: a step is finished before the next one is announced.
    EXPECT_EQ(seen, (std::vector<std::string>{"pending", "succeeded", "pending", "succeeded", "pending", "succeeded"}));
    EXPECT_EQ(testing::read_file(client / "2024/a.pdf"), "A");
    EXPECT_FALSE(std::filesystem::exists(client / "old.tmp"));
    EXPECT_EQ(s.finish(), 0);
}

TEST(OrganizeRun, APlanRunThroughTheProgramAnswersItsResult) {
    // A plan id with an escape makes the whole line go through the full reader; a plain one, the plan read
    // straight from the text.
    for (const std::string plan_id : {"plan-\"1\"", "plan-1"}) {
        SCOPED_TRACE(plan_id);
        // The renames change the files, so each plan id gets its own folder, session and grant.
        testing::TempDir root;
        const auto client = root / "client";
        testing::write_file(client / "a.pdf", "A");
        // The two bytes are the UTF-8 form of an accented e, which takes a path outside ASCII
        // through the request and back in the answer.
        testing::write_file(client / "b \xc3\xa9.pdf", "B");
        // This file occupies the target of step s2, so that step has to find another name.
        testing::write_file(client / "taken.pdf", "T");
        testing::HeadlessSession s(root.path());
        const auto token = grant_folder(s, client);
        const auto step = [&](const std::string& id, const std::string& from, const std::string& to) {
            return Json{{"id", id},
                        {"operation", "rename"},
                        {"fromPath", (client / from).string()},
                        {"toPath", (client / to).string()},
                        {"description", "Rename"}};
        };
        const Json plan = {{"id", plan_id},
                           {"steps", {step("s1", "a.pdf", "x.pdf"), step("s2", "b \xc3\xa9.pdf", "taken.pdf")}},
                           {"pickedRoot", client.string()},
                           {"createdAt", "2026-01-01T00:00:00Z"}};
        // Unlike the organise command, this one answers with the finished result, so there is no
        // event to wait for.
        const auto a = s.call("execute_fs_plan", {{"plan", plan}, {"grantToken", token}});
        ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
        const Json suffixed = (client / "taken-1.pdf").string();
        // Holds the members whose values are known beforehand. The duration varies from run to run
        // and is left out, which is why the loop below compares key by key and not the whole
        // object.
        const Json fs_result = {{"success", true},
                                {"retryCount", 0},
                                {"isNetworkPath", false},
                                {"verificationUncertain", false}};
        const auto& result = a["value"];
        EXPECT_EQ(result["planId"], plan_id);
        EXPECT_EQ(result["overallSuccess"], true);
        EXPECT_EQ(result["rolledBack"], false);
        ASSERT_EQ(result["stepResults"].size(), 2u);
        EXPECT_EQ(result["stepResults"][0]["executedToPath"], (client / "x.pdf").string());
        EXPECT_EQ(result["stepResults"][0]["error"], nullptr);
        EXPECT_EQ(result["stepResults"][1]["status"], "succeeded");
        EXPECT_EQ(result["stepResults"][1]["executedToPath"], suffixed);
        // A step can succeed and still carry text in its error member: here it tells that
        // taken.pdf was in use and the file went to taken-1.pdf. Only the status decides success.
        EXPECT_EQ(result["stepResults"][1]["error"], "Renamed to suffixed name " + suffixed.get<std::string>());
        for (const auto& r : result["stepResults"]) {
            for (const auto& [key, value] : fs_result.items()) EXPECT_EQ(r["fsResult"][key], value) << key;
        }
        // The file that held the wanted name keeps its content; the renamed one stands beside it.
        EXPECT_EQ(testing::read_file(client / "taken-1.pdf"), "B");
        EXPECT_EQ(testing::read_file(client / "taken.pdf"), "T");

        std::vector<std::string> seen;
        for (const auto& e : s.events()) {
            if (e["event"] != "fs-plan-step-progress") continue;
            // The plan was passed in directly with no tool call behind it, so the key is absent,
            // not null.
            EXPECT_FALSE(e["payload"].contains("toolCallId"));
            seen.push_back(e["payload"]["stepId"].get<std::string>() + " " + e["payload"]["status"].get<std::string>());
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"s1 pending", "s1 succeeded", "s2 pending", "s2 succeeded"}));

        // Refused before the run: the error object, as for any command.
        EXPECT_EQ(s.call("execute_fs_plan", {{"plan", plan}, {"grantToken", "not-a-token"}})["error"],
                  Json({{"PathOutsideGrant", "grant token not recognized"}}));
        EXPECT_EQ(s.finish(), 0);
    }
}

TEST(OrganizeRun, CommandRefusals) {
    testing::TempDir root;
    const auto client = root / "client";
    testing::write_file(client / "a.pdf", "A");
    testing::HeadlessSession s(root.path());
    const auto token = grant_folder(s, client);
    auto start = [&](Json request, const std::string& tok) {
        return s.call("start_organize_execution", {{"request", request}, {"grantToken", tok}});
    };
    // A request that is accepted as it stands, as the last part of the test shows. Each refusal
    // below spoils a copy of it, so the answer can be put down to that change.
    const Json base = {{"pickedRoot", client.string()}, {"toolCallId", "t"}, {"operations", Json::array()}};

    Json bad_delim = base;
    bad_delim["delimiter"] = "";
    EXPECT_EQ(start(bad_delim, token)["error"],
              Json({{"PlanValidation", "Delimiter must be a single character; got empty string"}}));
    EXPECT_EQ(start(base, "not-a-token")["error"], Json({{"PathOutsideGrant", "grant token not recognized"}}));
    // Both the root and the token are wrong here, and the answer names the root: it is checked
    // before the token.
    Json missing_root = base;
    missing_root["pickedRoot"] = (root / "nowhere").string();
    EXPECT_EQ(start(missing_root, "not-a-token")["error"], Json({{"PlanValidation", "Picked root does not exist"}}));

    // The id is a number, so the plan fails while the arguments are being read. That error is a
    // plain string, not an object keyed by its kind like the others.
    const auto plan_arg = s.call("execute_fs_plan", {{"plan", {{"id", 1}}}, {"grantToken", token}});
    EXPECT_EQ(plan_arg["error"],
              "invalid args `plan` for command `execute_fs_plan`: invalid type: integer `1`, expected a string");

    // An empty plan still ends with one completion event.
    const auto empty = start(base, token);
    ASSERT_TRUE(empty["ok"].get<bool>()) << empty.dump();
    EXPECT_EQ(empty["value"]["totalSteps"], 0);
    const auto done = s.wait_event("organize-execution-completed");
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)["payload"]["result"]["stepResults"], Json::array());
    // A run without steps counts as successful, since no step failed.
    EXPECT_EQ((*done)["payload"]["result"]["overallSuccess"], true);
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel

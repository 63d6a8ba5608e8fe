/*
 * Checks the JSON forms of plans and of their results. Plan texts are read into FsPlan and written
 * out again, and texts of the wrong shape must fail with an exact message. Results, progress
 * records and event payloads are only written, and their text is compared with literals or with
 * what the JSON library writes for the same values. Whole texts are compared, so the order of
 * members counts as well as their values, and so does whether an unset member is null or left out.
 */
#include "services/fs/plan/plan_model.hpp"

#include <gtest/gtest.h>

#include "services/fs/plan/plan_results.hpp"

namespace ondrel::plan {
namespace {

// Gives the reader's message, or an empty string when the text is accepted, so a text that is
// wrongly accepted fails the comparison with the expected message. Only ReadError is caught; any
// other exception ends the test.
std::string read_error(const std::string& text) {
    try {
        (void)json::read<FsPlan>(Json::parse(text));
    } catch (const json::ReadError& e) {
        return e.what();
    }
    return "";
}

// A plan is read and written through one table of its members: what it writes reads back as the same
// plan, every member in every form the reader takes, unknown ones of any shape passed over.
TEST(PlanModel, APlanWrittenReadsBackAsTheSamePlan) {
    // One complete step, put into several cases both in the input and in the expected text,
    // because it already has the members in written order.
    const std::string step =
        R"({"id":"s1","operation":"rename","fromPath":"/r/a.pdf","toPath":"/r/b.pdf","description":"d"})";
    // The text handed to the reader and the text expected back. They differ where the input has
    // another member order, unknown keys, repeated keys or escapes.
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {R"({"id":"p","steps":[)" + step + R"(],"pickedRoot":"/r","createdAt":"t"})",
         R"({"id":"p","steps":[)" + step + R"(],"pickedRoot":"/r","createdAt":"t"})"},
        {R"( {"createdAt":"t","pickedRoot":"/r","steps":[],"id":"p"} )",
         R"({"id":"p","steps":[],"pickedRoot":"/r","createdAt":"t"})"},
        {R"({"id":"p","steps":[{"id":"s","operation":"createDirectory","fromPath":null,"toPath":"/r/n","description":"d","organizeOperationId":"op","x":{"y":[1,{"z":null}]}},{"toPath":"/r/c","description":"","operation":"deleteFile","id":"s2","organizeOperationId":null}],"pickedRoot":"/r","createdAt":"t","extra":[true,-3]})",
         R"({"id":"p","steps":[{"id":"s","operation":"createDirectory","fromPath":null,"toPath":"/r/n","description":"d","organizeOperationId":"op"},{"id":"s2","operation":"deleteFile","fromPath":null,"toPath":"/r/c","description":""}],"pickedRoot":"/r","createdAt":"t"})"},
        // A key given twice: the last counts, a list of steps too.
        {R"({"id":"p","steps":[)" + step + R"(],"pickedRoot":"/r","createdAt":"t","steps":[],"id":"q"})",
         R"({"id":"q","steps":[],"pickedRoot":"/r","createdAt":"t"})"},
        {R"({"id":"p","steps":[{"id":"s","operation":"move","fromPath":"/r/a","fromPath":null,"toPath":"/r/b","description":"d"}],"pickedRoot":"/r","createdAt":"t"})",
         R"({"id":"p","steps":[{"id":"s","operation":"move","fromPath":null,"toPath":"/r/b","description":"d"}],"pickedRoot":"/r","createdAt":"t"})"},
        {R"({"id":"p","steps":[{"id":"s","operation":"deleteDirectory","fromPath":"/r/\u00e4","toPath":"/r/\u00e4","description":"d"}],"pickedRoot":"/r","createdAt":"t"})",
         "{\"id\":\"p\",\"steps\":[{\"id\":\"s\",\"operation\":\"deleteDirectory\",\"fromPath\":\"/r/"
         "\xc3\xa4\",\"toPath\":"
         "\"/r/\xc3\xa4\",\"description\":\"d\"}],\"pickedRoot\":\"/r\",\"createdAt\":\"t\"}"},
    };
    // The first check compares with the expected form. The second reads that form again and must
    // get the same text, so writing settles after one pass: a second round changes nothing.
    for (const auto& c : cases) {
        const auto plan = json::read<FsPlan>(Json::parse(c.text));
        const std::string written = plan.to_json().dump();
        EXPECT_EQ(written, c.written) << c.text;
        EXPECT_EQ(json::read<FsPlan>(Json::parse(written)).to_json().dump(), written);
    }
}

// The two optional members are written differently when unset: fromPath stays as null, while
// organizeOperationId is left out.
TEST(PlanModel, StepsWriteTheirOptionalMembersAsSpecified) {
    FsPlanStep dir{"create-dir-_a", FsOperation::CreateDirectory, std::nullopt, "/a", "Create directory /a",
                   std::nullopt};
    EXPECT_EQ(
        dir.to_json().dump(),
        R"({"id":"create-dir-_a","operation":"createDirectory","fromPath":null,"toPath":"/a","description":"Create directory /a"})");
    // A deletion has no separate target, so both paths name the file to delete.
    FsPlanStep del{"delete-file-x", FsOperation::DeleteFile, "/a/f", "/a/f", "Delete file /a/f", "op-1"};
    EXPECT_EQ(
        del.to_json().dump(),
        R"({"id":"delete-file-x","operation":"deleteFile","fromPath":"/a/f","toPath":"/a/f","description":"Delete file /a/f","organizeOperationId":"op-1"})");
}

TEST(PlanModel, ReadsWhatItWritesAndIgnoresUnknownKeys) {
    const auto plan = json::read<FsPlan>(Json::parse(
        R"({"id":"p","steps":[{"id":"s","operation":"rename","fromPath":null,"toPath":"/b","description":"d","x":1,"organizeOperationId":null}],"pickedRoot":"/r","createdAt":"whenever","extra":true})"));
    // The lines below index the first step, so the test has to stop here if the list is empty.
    ASSERT_EQ(plan.steps.size(), 1u);
    EXPECT_FALSE(plan.steps[0].from_path);
    EXPECT_FALSE(plan.steps[0].organize_operation_id);
    // The creation time is kept as plain text and not parsed, so a word that is no date passes.
    EXPECT_EQ(plan.created_at, "whenever");
    EXPECT_EQ(plan.to_json()["steps"][0]["fromPath"], nullptr);
}

// The messages are compared word for word. Operation names are case-sensitive, so Rename is
// refused though rename is known.
TEST(PlanModel, ReadingRefusesBadShapes) {
    EXPECT_EQ(
        read_error(
            R"({"id":"p","steps":[{"id":"s","operation":"Rename","toPath":"/b","description":"d"}],"pickedRoot":"/r","createdAt":"t"})"),
        "unknown variant `Rename`, expected one of `rename`, `move`, `createDirectory`, `deleteFile`, "
        "`deleteDirectory`");
    EXPECT_EQ(read_error(R"({"id":"p","steps":[5],"pickedRoot":"/r","createdAt":"t"})"),
              "invalid type: integer `5`, expected struct FsPlanStep");
    EXPECT_EQ(read_error(R"({"id":"p","steps":{},"pickedRoot":"/r","createdAt":"t"})"),
              "invalid type: map, expected a sequence");
    EXPECT_EQ(read_error(R"({"id":"p","steps":[],"createdAt":"t"})"), "missing field `pickedRoot`");
    EXPECT_EQ(read_error(R"("plan")"), "invalid type: string \"plan\", expected struct FsPlan");
    // The first member of the table that is missing or mistyped is the one named.
    EXPECT_EQ(read_error(R"({"steps":5,"pickedRoot":7})"), "missing field `id`");
    // The step is read as part of steps, which comes before pickedRoot, so its fault is named and
    // not the mistyped root. Within the step, the missing operation comes before the mistyped
    // toPath.
    EXPECT_EQ(read_error(R"({"id":"p","steps":[{"id":"s","toPath":5}],"pickedRoot":7})"), "missing field `operation`");
    // An optional member may be null or absent, but a value of another type is refused. It is
    // named ahead of toPath and description, which are missing here.
    EXPECT_EQ(read_error(R"({"id":"p","steps":[{"id":"s","operation":"move","fromPath":3}]})"),
              "invalid type: integer `3`, expected a string");
    // The step has no fromPath either, and that is not an error: the first complaint is about
    // description.
    EXPECT_EQ(read_error(R"({"id":"p","steps":[{"id":"s","operation":"move","toPath":"/b"}]})"),
              "missing field `description`");
    // Null stands for an unset value only in optional members; a required one refuses it as a
    // wrong type.
    EXPECT_EQ(read_error(R"({"id":"p","steps":[],"pickedRoot":"/r","createdAt":null})"),
              "invalid type: null, expected a string");
}

TEST(PlanModel, ProposedChangeNamesTheMissingKey) {
    try {
        (void)json::read<GenerateFsPlanRequest>(
            Json::parse(R"({"changes":[{"fromPath":"/a","y":1}],"pickedRoot":"/r"})"));
        // Reached only if the request was read without an exception, which would otherwise let the
        // test pass unchecked.
        FAIL();
    } catch (const json::ReadError& e) {
        EXPECT_STREQ(e.what(), "missing field `toPath`");
    }
}

TEST(PlanResults, ProgressAndResultForms) {
    // The first number is the time limit in milliseconds. The context supplies the toolCallId of
    // the progress record.
    OrganizeRunContext ctx{600000, "call-1"};
    const auto p = build_step_progress("p", "s", 2, 5, StepStatus::Pending, std::nullopt, &ctx, "op");
    EXPECT_EQ(
        json::written_text(p),
        R"({"planId":"p","stepId":"s","stepIndex":2,"totalSteps":5,"status":"pending","error":null,"toolCallId":"call-1","organizeOperationId":"op"})");
    // With no context and no operation id, both keys are left out, whereas the unset error is
    // still written as null.
    const auto q = build_step_progress("p", "s", 0, 1, StepStatus::RolledBack, std::nullopt, nullptr, std::nullopt);
    EXPECT_EQ(json::written_text(q),
              R"({"planId":"p","stepId":"s","stepIndex":0,"totalSteps":1,"status":"rolledBack","error":null})");

    // Success and duration are not set here, so the expected text also fixes their defaults, false
    // and 0. In the step, an unset fsResult is written as null, but an unset executedToPath is
    // left out.
    PlanExecutionResult r;
    r.plan_id = "p";
    r.step_results.push_back({"s", StepStatus::NotAttempted, std::nullopt, "later", std::nullopt, std::nullopt});
    r.rolled_back = r.wall_clock_timeout_exceeded = true;
    EXPECT_EQ(
        json::written_text(r),
        R"({"planId":"p","stepResults":[{"stepId":"s","status":"notAttempted","fsResult":null,"error":"later"}],"overallSuccess":false,"rolledBack":true,"durationMs":0,"wallClockTimeoutExceeded":true})");
    // The message gives the limit in whole seconds: 600000 ms becomes 600s. The full result is
    // nested in the payload, and its plan id is repeated at the top.
    EXPECT_EQ(
        json::written_text(OrganizeTimedOutPayload("c", 600000, r)),
        R"({"toolCallId":"c","planId":"p","message":"Organize execution exceeded 600s wall-clock limit","result":)" +
            json::written_text(r) + "}");
    EXPECT_EQ(json::written_text(OrganizeCompletedPayload("c", r)),
              R"({"toolCallId":"c","result":)" + json::written_text(r) + "}");
}

// Texts the records carry (ids from the page, messages with paths) written as the JSON library writes
// them, in both forms the shells send: escaped, not ASCII, not UTF-8 at all.
TEST(PlanResults, RecordsWriteTheirTextsAsTheLibraryWritesThem) {
    const std::string texts[] = {"plain",
                                 "quote \" and \\ back",
                                 "tab\tline\n\x01\x7f",
                                 "r\xc3\xa9sum\xc3\xa9 \xf0\x9f\x93\x84",
                                 "cut \xc3 and \xff",
                                 ""};
    for (const auto& t : texts) {
        FsOperationResult fs{false, 3, 1234, true, true, "note " + t};
        // This step has every member set and the next one leaves the optional ones empty, so both
        // ways of writing them are covered in one result.
        StepResult step{t, StepStatus::Failed, fs, t, "/to/" + t, "op " + t};
        StepResult bare{"s",          StepStatus::Succeeded, FsOperationResult{true, 0, 0, false, false, std::nullopt},
                        std::nullopt, std::nullopt,          std::nullopt};
        PlanExecutionResult result;
        result.plan_id = t;
        result.step_results = {step, bare};
        result.overall_success = true;
        // The largest unsigned 64-bit value. Passed through a signed integer or a double on the
        // way, it would come out as a different number.
        result.duration_ms = 18446744073709551615ULL;
        OrganizeRunContext context{1, t};
        const auto progress = build_step_progress(t, t, 7, 9, StepStatus::NotAttempted, t, &context, t);

        // The expected records are built by hand in the order the writer uses, since Json keeps
        // the order of insertion and the texts are compared whole.
        const Json fs_json = {{"success", false},
                              {"retryCount", 3},
                              {"durationMs", 1234},
                              {"isNetworkPath", true},
                              {"verificationUncertain", true},
                              {"message", "note " + t}};
        const Json step_json = {{"stepId", t}, {"status", "failed"},           {"fsResult", fs_json},
                                {"error", t},  {"executedToPath", "/to/" + t}, {"organizeOperationId", "op " + t}};
        // The unset message within fsResult is null, while the step's unset executedToPath and
        // organizeOperationId have no key at all.
        const Json bare_json = {{"stepId", "s"},
                                {"status", "succeeded"},
                                {"fsResult",
                                 {{"success", true},
                                  {"retryCount", 0},
                                  {"durationMs", 0},
                                  {"isNetworkPath", false},
                                  {"verificationUncertain", false},
                                  {"message", nullptr}}},
                                {"error", nullptr}};
        const Json result_json = {
            {"planId", t},         {"stepResults", {step_json, bare_json}}, {"overallSuccess", true},
            {"rolledBack", false}, {"durationMs", 18446744073709551615ULL}, {"wallClockTimeoutExceeded", false}};
        const Json progress_json = {
            {"planId", t}, {"stepId", t},     {"stepIndex", 7},          {"totalSteps", 9}, {"status", "notAttempted"},
            {"error", t},  {"toolCallId", t}, {"organizeOperationId", t}};
        for (const bool ascii : {false, true}) {
            // An indent of -1 gives the compact form on one line. The replace handler puts U+FFFD
            // in place of invalid bytes; by default the library throws on them, and the fifth text
            // could not be compared.
            const auto dump = [ascii](const Json& j) { return j.dump(-1, ' ', ascii, Json::error_handler_t::replace); };
            EXPECT_EQ(json::written_text(result, ascii), dump(result_json)) << t << ascii;
            EXPECT_EQ(json::written_text(progress, ascii), dump(progress_json)) << t << ascii;
        }
    }
}

}  // namespace
}  // namespace ondrel::plan

// The two PDF edit commands driven black-box through `ondrel --headless`.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/headless_session.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;
namespace fs = std::filesystem;
using Widths = std::vector<int>;

// Fixture for tests that drive whole sessions. The order matters in each test: put the PDF files
// in `docs` first, then start a session on `dir`, then call `grant`, because the edit commands
// take the token it returns. The temporary directory belongs to the fixture, so one test's files
// are out of reach of the next.
class PdfEditCommands : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path docs;
    // `fs::canonical` needs a path that exists, so the temporary directory is resolved first and
    // `Docs` is appended before it is created. Resolving matters because the tests compare
    // reported paths as text: if the temporary directory were reached through a symlink,
    // `at("a.pdf")` could be spelled differently from the path in the payload.
    void SetUp() override {
        docs = fs::canonical(dir.path()) / "Docs";
        fs::create_directories(docs);
    }
    // Gets a token that covers `docs`. The folder answer is queued before the command is called,
    // so that the choice already has a reply when the command asks for it. The check is an
    // `EXPECT` because gtest's `ASSERT` macros return without a value and cannot be used in a
    // function that returns a string.
    std::string grant(testing::HeadlessSession& s) {
        s.queue_dialog({docs.string()});
        auto a = s.call(
            "grant_file_bank_paths",
            {{"request", {{"conversationId", "conv"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
        EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
        return a["value"]["grantToken"];
    }
    std::string at(const std::string& rel) const { return (docs / rel).string(); }
};

// Three steps that feed each other: `rot.pdf` comes from step 0 and is read by step 1, and
// `merged.pdf` comes from step 1 and is read by step 2. With 3 pages in `a.pdf` and 2 in `b.pdf`
// the merged file has 5, which the segments 1-2 and 3-5 cover exactly.
Json chain_operations() {
    return Json::parse(R"([
        {"operationType":"rotatePages","sourcePath":"a.pdf","pageNumbers":[1],"rotationDegrees":90,"outputPath":"rot.pdf"},
        {"operationType":"merge","sourcePaths":["rot.pdf","b.pdf"],"outputPath":"merged.pdf"},
        {"operationType":"split","sourcePath":"merged.pdf","segments":[
            {"startPage":1,"endPage":2,"outputPath":"part1.pdf"},{"startPage":3,"endPage":5,"outputPath":"part2.pdf"}]}
    ])");
}

TEST_F(PdfEditCommands, RotateMergeSplitChainEndToEnd) {
    // The numbers are page widths and serve as page identities. As 1 to 5 are all different,
    // reading the widths of an output shows which source pages it holds and in what order.
    testing::write_pdf(docs / "a.pdf", {1, 2, 3});
    testing::write_pdf(docs / "b.pdf", {4, 5});
    // Taken before the run, so that the shelved copy can later be compared byte for byte with the
    // source.
    const auto a_bytes = testing::read_file(docs / "a.pdf");
    testing::HeadlessSession s(dir.path());
    const std::string token = grant(s);

    // Nothing has run yet, so neither `rot.pdf` nor `merged.pdf` is on disk. Steps 1 and 2 can
    // pass only if the check counts the outputs of earlier steps as available sources.
    auto v =
        s.call("validate_pdf_edits",
               {{"grantToken", token},
                {"request", {{"pickedRoot", docs.string()}, {"operations", chain_operations()}, {"delimiter", "-"}}}});
    ASSERT_TRUE(v["ok"].get<bool>()) << v.dump();
    // Comparing the dumped text checks the order of the keys as well as their values. Only step 0,
    // which rotates a file already on disk, has a page count here; the merge and the split give
    // null.
    EXPECT_EQ(
        v["value"]["results"].dump(),
        R"([{"index":0,"ok":true,"message":null,"pageCount":3},{"index":1,"ok":true,"message":null,"pageCount":null},)"
        R"({"index":2,"ok":true,"message":null,"pageCount":null}])");
    // The operations come back as they were sent, with the output names unchanged.
    EXPECT_EQ(v["value"]["operations"], chain_operations());

    // A file takes one output's name between the check and the run.
    testing::write_file(docs / "part1.pdf", "arrived meanwhile");

    auto start = s.call("start_pdf_edit_execution", {{"grantToken", token},
                                                     {"request",
                                                      {{"pickedRoot", docs.string()},
                                                       {"toolCallId", "call-7"},
                                                       {"operations", chain_operations()},
                                                       {"delimiter", "-"}}}});
    ASSERT_TRUE(start["ok"].get<bool>()) << start.dump();
    // The reply carries only the number of operations. What became of them is read from the
    // completion event.
    EXPECT_EQ(start["value"].dump(), R"({"totalOperations":3})");

    // The files may be inspected only after this event, since the reply to the start does not say
    // that the work is done.
    auto done = s.wait_event("pdf-edit-completed");
    ASSERT_TRUE(done);
    // Steps 0 and 1 are intermediate because a later step consumes their output, so they list no
    // paths. In step 2 `part1.pdf` is taken, so the delimiter `-` and the number 1 give
    // `part1-1.pdf`, while `part2.pdf` is free and keeps its name. Only the two original files are
    // shelved, under a `zz_` prefix and with no suffix applied.
    const Json expected = {
        {"toolCallId", "call-7"},
        {"results",
         {{{"index", 0}, {"ok", true}, {"message", nullptr}, {"outputPaths", Json::array()}, {"isIntermediate", true}},
          {{"index", 1}, {"ok", true}, {"message", nullptr}, {"outputPaths", Json::array()}, {"isIntermediate", true}},
          {{"index", 2},
           {"ok", true},
           {"message", nullptr},
           {"outputPaths", {at("part1-1.pdf"), at("part2.pdf")}},
           {"isIntermediate", false}}}},
        {"shelvedSources",
         {{{"originalPath", at("a.pdf")}, {"finalPath", at("zz_a.pdf")}, {"suffixApplied", false}},
          {{"originalPath", at("b.pdf")}, {"finalPath", at("zz_b.pdf")}, {"suffixApplied", false}}}}};
    EXPECT_EQ((*done)["payload"].dump(), expected.dump());

    // The file that turned up in between must keep its content: a taken name is avoided, not
    // overwritten.
    EXPECT_EQ(testing::read_file(docs / "part1.pdf"), "arrived meanwhile");
    EXPECT_EQ(testing::page_widths(docs / "part1-1.pdf"), (Widths{1, 2}));
    // Page 1 was turned in step 0, so the 90 here shows that the rotation survived both the merge
    // and the split. The 0 beside it shows that page 2 was left alone.
    EXPECT_EQ(testing::page_rotations(docs / "part1-1.pdf"), (Widths{90, 0}));
    EXPECT_EQ(testing::page_widths(docs / "part2.pdf"), (Widths{3, 4, 5}));
    EXPECT_EQ(testing::page_rotations(docs / "part2.pdf"), (Widths{0, 0, 0}));
    // Intermediate results must not remain in the folder once the chain is done.
    EXPECT_FALSE(fs::exists(docs / "rot.pdf"));
    EXPECT_FALSE(fs::exists(docs / "merged.pdf"));
    EXPECT_FALSE(fs::exists(docs / "a.pdf"));
    // Shelving renames the source and leaves its bytes alone, so the rotation went into the output
    // and not into `a.pdf`.
    EXPECT_EQ(testing::read_file(docs / "zz_a.pdf"), a_bytes);
    EXPECT_TRUE(fs::exists(docs / "zz_b.pdf"));
    // The completion is the only event of the session: no progress events, and none from the
    // validation.
    EXPECT_EQ(s.events().size(), 1u);
    EXPECT_EQ(s.finish(), 0);
}

TEST_F(PdfEditCommands, FailedRunShelvesNothingAndStillReports) {
    testing::write_pdf(docs / "a.pdf", {1});
    testing::HeadlessSession s(dir.path());
    const std::string token = grant(s);
    // The document has one page and page 5 is asked for. The start still succeeds, because a fault
    // in an operation is reported through its result in the event and not as an error of the call.
    auto start = s.call(
        "start_pdf_edit_execution",
        {{"grantToken", token},
         {"request",
          {{"pickedRoot", docs.string()},
           {"toolCallId", ""},
           {"operations",
            Json::parse(
                R"([{"operationType":"rotatePages","sourcePath":"a.pdf","pageNumbers":[5],"rotationDegrees":90,"outputPath":"o.pdf"}])")},
           {"delimiter", "-"}}}});
    ASSERT_TRUE(start["ok"].get<bool>()) << start.dump();
    auto done = s.wait_event("pdf-edit-completed");
    ASSERT_TRUE(done);
    // The raw string needs the `j` delimiter because the message ends in a parenthesis followed by
    // a quote, which would close a plain raw string early. The empty `toolCallId` comes back as it
    // was given.
    EXPECT_EQ(
        (*done)["payload"].dump(),
        R"j({"toolCallId":"","results":[{"index":0,"ok":false,"message":"Plan validation error: Page 5 out of range (document has 1 pages)","outputPaths":[],"isIntermediate":false}],"shelvedSources":[]})j");
    EXPECT_TRUE(fs::exists(docs / "a.pdf"));
    EXPECT_FALSE(fs::exists(docs / "o.pdf"));

    // An empty list is a valid run. It must send its own completion event too, or a caller waiting
    // for one would hang.
    auto empty = s.call(
        "start_pdf_edit_execution",
        {{"grantToken", token},
         {"request",
          {{"pickedRoot", docs.string()}, {"toolCallId", "t2"}, {"operations", Json::array()}, {"delimiter", "-"}}}});
    EXPECT_EQ(empty["value"].dump(), R"({"totalOperations":0})");
    // The same event name is awaited a second time, and the `t2` in the payload proves that this
    // is the new event and not the first one again.
    auto second = s.wait_event("pdf-edit-completed");
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["payload"].dump(), R"({"toolCallId":"t2","results":[],"shelvedSources":[]})");
    EXPECT_EQ(s.finish(), 0);
}

// A result that would not read back whole (here: the source's second page has content that cannot be
// decoded, which the written file would carry as it is) fails its operation: nothing is published and the
// source is not shelved, while the sound operation beside it completes and shelves its own source.
TEST_F(PdfEditCommands, AResultThatFailsItsCheckShelvesNothing) {
    testing::write_pdf(docs / "good.pdf", {1, 2});
    // Object 5 claims to be deflate data but holds plain text, and only the second page (object 4)
    // refers to it. The operation rotates page 1, so the fault lies on a page it was not asked to
    // change.
    testing::write_file(
        docs / "damaged.pdf",
        testing::raw_pdf({{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, 0, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                          {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                          {4, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>"},
                          {5, 0, testing::raw_stream(" /Filter /FlateDecode", "no deflate data")}},
                         " /Root 1 0 R"));
    testing::HeadlessSession s(dir.path());
    const std::string token = grant(s);
    auto start = s.call(
        "start_pdf_edit_execution",
        {{"grantToken", token},
         {"request",
          {{"pickedRoot", docs.string()},
           {"toolCallId", "t"},
           {"operations",
            Json::parse(
                R"([{"operationType":"rotatePages","sourcePath":"damaged.pdf","pageNumbers":[1],"rotationDegrees":90,"outputPath":"d.pdf"},
                    {"operationType":"rotatePages","sourcePath":"good.pdf","pageNumbers":[1],"rotationDegrees":90,"outputPath":"g.pdf"}])")},
           {"delimiter", "-"}}}});
    ASSERT_TRUE(start["ok"].get<bool>()) << start.dump();
    auto done = s.wait_event("pdf-edit-completed");
    ASSERT_TRUE(done);
    const auto& payload = (*done)["payload"];
    // Fatal on purpose, because the lines below index into the results. The order follows the
    // request: 0 is the damaged file, 1 the sound one.
    ASSERT_EQ(payload["results"].size(), 2u) << payload.dump();
    EXPECT_FALSE(payload["results"][0]["ok"].get<bool>());
    EXPECT_EQ(payload["results"][0]["message"].get<std::string>(),
              "File system error: Page 2 of the document has content that cannot be decoded, so the result would be "
              "damaged");
    EXPECT_TRUE(payload["results"][1]["ok"].get<bool>()) << payload.dump();
    // Exactly one entry, so the damaged source cannot be hiding behind the good one.
    ASSERT_EQ(payload["shelvedSources"].size(), 1u) << payload.dump();
    EXPECT_EQ(payload["shelvedSources"][0]["originalPath"].get<std::string>(), (docs / "good.pdf").string());
    EXPECT_TRUE(fs::exists(docs / "damaged.pdf"));
    EXPECT_FALSE(fs::exists(docs / "d.pdf"));
    EXPECT_TRUE(fs::exists(docs / "g.pdf"));
    // Neither the failed operation nor the completed one may leave a file whose name starts with
    // `.tmp` in the user's folder.
    for (const auto& e : fs::directory_iterator(docs)) {
        EXPECT_FALSE(e.path().filename().string().starts_with(".tmp")) << e.path();
    }
    EXPECT_EQ(s.finish(), 0);
}

TEST_F(PdfEditCommands, ANamedPipeIsNeverOpenedAndTheRunStillReports) {
    // Mode 0600 lets the owner read and write, so a refusal cannot be put down to missing
    // permissions.
    ASSERT_EQ(::mkfifo((docs / "x.pdf").c_str(), 0600), 0);
    testing::write_pdf(docs / "b.pdf", {4});
    testing::HeadlessSession s(dir.path());
    const std::string token = grant(s);
    // The pipe is met in three positions: as the only source of a rotation, as the second source
    // of a merge after a readable file, and as the only source of a merge.
    const Json operations = Json::parse(R"([
        {"operationType":"rotatePages","sourcePath":"x.pdf","pageNumbers":[1],"rotationDegrees":90,"outputPath":"o.pdf"},
        {"operationType":"merge","sourcePaths":["b.pdf","x.pdf"],"outputPath":"m.pdf"},
        {"operationType":"merge","sourcePaths":["x.pdf"],"outputPath":"c.pdf"}
    ])");
    // Opening the pipe for reading would wait for a writer that never comes: every call must answer.
    auto v = s.call("validate_pdf_edits",
                    {{"grantToken", token},
                     {"request", {{"pickedRoot", docs.string()}, {"operations", operations}, {"delimiter", "-"}}}});
    ASSERT_TRUE(v["ok"].get<bool>()) << v.dump();
    EXPECT_EQ(v["value"]["results"][0]["ok"], false) << v.dump();
    auto start = s.call(
        "start_pdf_edit_execution",
        {{"grantToken", token},
         {"request",
          {{"pickedRoot", docs.string()}, {"toolCallId", "pipe"}, {"operations", operations}, {"delimiter", "-"}}}});
    ASSERT_TRUE(start["ok"].get<bool>()) << start.dump();
    auto done = s.wait_event("pdf-edit-completed");
    ASSERT_TRUE(done);
    const auto& results = (*done)["payload"]["results"];
    ASSERT_EQ(results.size(), 3u) << done->dump();
    // Each message has to name `x.pdf`. For the merge with `b.pdf` this shows that the pipe was
    // blamed and not the readable file.
    for (const auto& r : results) {
        EXPECT_EQ(r["ok"], false) << r.dump();
        EXPECT_NE(r["message"].get<std::string>().find("x.pdf"), std::string::npos) << r.dump();
    }
    for (const auto* name : {"o.pdf", "m.pdf", "c.pdf"}) EXPECT_FALSE(fs::exists(docs / name)) << name;
    // The pipe is still a pipe under its old name, so it was neither shelved nor replaced by a
    // regular file.
    EXPECT_TRUE(fs::is_fifo(docs / "x.pdf"));
    EXPECT_EQ(s.finish(), 0);
}

TEST_F(PdfEditCommands, RefusalsAndTheirOrder) {
    testing::HeadlessSession s(dir.path());
    const std::string token = grant(s);
    // With no operations in the request, no refusal below can come from an operation.
    const Json ops = Json::array();

    auto no_delimiter =
        s.call("validate_pdf_edits",
               {{"grantToken", token}, {"request", {{"pickedRoot", docs.string()}, {"operations", ops}}}});
    EXPECT_EQ(no_delimiter["error"],
              "invalid args `request` for command `validate_pdf_edits`: missing field `delimiter`");
    // `grantToken` stands beside `request`, not inside it, and its absence is worded differently
    // from a missing field of the request.
    auto no_token = s.call(
        "start_pdf_edit_execution",
        {{"request", {{"pickedRoot", docs.string()}, {"toolCallId", "t"}, {"operations", ops}, {"delimiter", "-"}}}});
    EXPECT_EQ(
        no_token["error"],
        "invalid args `grantToken` for command `start_pdf_edit_execution`: command start_pdf_edit_execution missing "
        "required key grantToken");

    // Unknown token and a bad root: validation names the token first, the start the root.
    const Json bad_root = {{"pickedRoot", (docs / "missing").string()}, {"operations", ops}, {"delimiter", "-"}};
    // Both faults are in the same call, so the error that comes back tells which check ran first.
    auto v = s.call("validate_pdf_edits", {{"grantToken", ""}, {"request", bad_root}});
    EXPECT_EQ(v["error"].dump(), R"({"PathOutsideGrant":"grant token not recognized"})");
    // The start also requires `toolCallId`. Without it the call would be refused for the missing
    // field before reaching the root check.
    Json start_root = bad_root;
    start_root["toolCallId"] = "t";
    auto st = s.call("start_pdf_edit_execution", {{"grantToken", ""}, {"request", start_root}});
    EXPECT_EQ(st["error"].dump(), R"({"PlanValidation":"Picked root does not exist"})");

    // The last message holds a backslash and a `t`, not a tab: the control character is escaped
    // for display while the delimiter sent is a real tab.
    const std::vector<std::pair<std::string, std::string>> delimiters = {
        {"", "Delimiter must be a single character; got empty string"},
        {"ab", "Delimiter must be a single character; got \"ab\""},
        {"/", "Invalid delimiter '/': path separators and NUL are not allowed"},
        {"\t", "Invalid delimiter '\\t': control characters are not allowed"}};
    // Both commands must refuse a delimiter with the same kind and the same text.
    for (const auto& [d, message] : delimiters) {
        auto r = s.call("validate_pdf_edits",
                        {{"grantToken", token},
                         {"request", {{"pickedRoot", docs.string()}, {"operations", ops}, {"delimiter", d}}}});
        EXPECT_EQ(r["error"], Json({{"PlanValidation", message}})) << d;
        auto e = s.call(
            "start_pdf_edit_execution",
            {{"grantToken", token},
             {"request", {{"pickedRoot", docs.string()}, {"toolCallId", "t"}, {"operations", ops}, {"delimiter", d}}}});
        EXPECT_EQ(e["error"], Json({{"PlanValidation", message}})) << d;
    }
    // The same empty list with a valid delimiter succeeds, which ties the refusals in the loop to
    // the delimiter alone.
    auto empty = s.call(
        "validate_pdf_edits",
        {{"grantToken", token}, {"request", {{"pickedRoot", docs.string()}, {"operations", ops}, {"delimiter", "-"}}}});
    EXPECT_EQ(empty["value"].dump(), R"({"results":[],"operations":[]})");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel

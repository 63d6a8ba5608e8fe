#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/headless_session.hpp"
#include "support/stand_in_backend.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::Json;

TEST(IngestSimpleTextFile, FillsTheRecordFromTheText) {
    testing::StandInBackend backend;
    testing::TempDir tmp;
    const fs::path docs = tmp / "docs";
    fs::create_directories(docs / "folder");
    fs::create_directories(tmp / "outside");
    // The five backticks in ticks.csv need a fence of six, where three do otherwise. A line break
    // is added before the closing fence even if the content ends in one, so `a,b\n` leaves an
    // empty line. Upper-case extensions match as well, a name without an extension counts as text,
    // and a byte order mark is kept.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> files = {
        // name, content, classification, Markdown
        {"data.CSV", "a,b\n", "csv_file", "```csv\na,b\n\n```"},
        {"ticks.csv", "x`````y", "csv_file", "``````csv\nx`````y\n``````"},
        {"table.tsv", "a\tb", "tsv_file", "```tsv\na\tb\n```"},
        {"empty.csv", "", "csv_file", "```csv\n\n```"},
        {"notes.md", "# Notes\n", "markdown_file", "# Notes\n"},
        {"READ.TXT", "plain", "text_file", "plain"},
        {"server.log", "log line", "text_file", "log line"},
        {"noext", "\xef\xbb\xbfwith bom", "text_file", "\xef\xbb\xbfwith bom"},
    };

    testing::HeadlessSession s(tmp.path());
    // Queued first, because the grant call takes its folder from the dialog.
    s.queue_dialog({docs.string()});
    const auto granted =
        s.call("grant_file_bank_paths",
               {{"request", {{"conversationId", "c"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    ASSERT_TRUE(granted["ok"].get<bool>()) << granted.dump();
    const std::string token = granted["value"]["grantToken"];

    const auto request = [&](const std::string& file_id, const fs::path& path, const Json& grant_token) {
        Json r = backend.access();
        r["fileId"] = file_id;
        r["localPath"] = path.string();
        r["grantToken"] = grant_token;
        return Json{{"request", r}};
    };

    for (const auto& [name, content, kind, markdown] : files) {
        testing::write_file(docs / name, content);
        // The row is inserted with the file name alone, so the classification and Markdown
        // compared below come from the ingest.
        const std::string id = backend.insert_file({{"original_filename", name}});
        const auto a = s.call("ingest_simple_text_file", request(id, docs / name, token));
        ASSERT_TRUE(a["ok"].get<bool>()) << name << a.dump();
        EXPECT_TRUE(a["value"].is_null());
        const auto row = backend.file_row(id);
        EXPECT_EQ(row["classification"], kind) << name;
        EXPECT_EQ(row["parsed_md"], markdown) << name;
        EXPECT_EQ(row["confidence"], 1.0);
        EXPECT_EQ(row["reasoning"], "File type determined by extension");
        EXPECT_TRUE(row["parsed_json"].is_null());
        EXPECT_TRUE(row["metadata"].is_null());
    }

    // The length is given because the text holds zero bytes: without it the string would end after
    // `h`, at 3 bytes of 6. The leading 0xff cannot occur in UTF-8.
    testing::write_file(docs / "utf16.txt", std::string("\xff\xfeh\0i\0", 6));
    testing::write_file(docs / "~$owner.txt", "lock");
    testing::write_file(tmp / "outside/x.txt", "x");
    // A pipe would hold the read until some writer came; a file above the cap is never read at all.
    ASSERT_EQ(::mkfifo((docs / "pipe.txt").c_str(), 0600), 0);
    testing::write_file(docs / "big.txt", "x");
    // One byte over the cap: 50 * 1024 * 1024 + 1 is 52428801.
    fs::resize_file(docs / "big.txt", 50 * 1024 * 1024 + 1);
    const std::string id = backend.insert_file({{"classification", "untouched"}});
    Json empty_org = request(id, docs / "notes.md", token);
    empty_org["request"]["orgId"] = "";
    // The `bad id` rows pin the order of steps: with a readable file the id is reported, with the
    // UTF-16 file the failed read is, so the file is read before the id is checked.
    const std::vector<std::pair<Json, std::string>> refusals = {
        {request(id, docs / "notes.md", nullptr), R"({"PathValidation":"grant_token is required"})"},
        {request(id, tmp / "outside/x.txt", token),
         Json({{"PathOutsideGrant", (tmp / "outside/x.txt").string()}}).dump()},
        {request(id, docs / "~$owner.txt", token), R"({"PathValidation":"Path is excluded from KQDW ingest"})"},
        {request(id, docs / "utf16.txt", token),
         Json({{"FileSystem",
                "Failed to read " + (docs / "utf16.txt").string() + ": stream did not contain valid UTF-8"}})
             .dump()},
        {request(id, docs / "folder", token),
         Json({{"FileSystem", "Failed to read " + (docs / "folder").string() + ": Is a directory (os error 21)"}})
             .dump()},
        {request(id, docs / "pipe.txt", token),
         Json({{"FileSystem", "Failed to read " + (docs / "pipe.txt").string() + ": " + (docs / "pipe.txt").string() +
                                  " is not a regular file"}})
             .dump()},
        {request(id, docs / "big.txt", token),
         Json({{"FileSystem", "Failed to read " + (docs / "big.txt").string() +
                                  ": file is larger than 50 MiB, the limit of plain-text ingest"}})
             .dump()},
        {request("bad id", docs / "notes.md", token), R"({"PathValidation":"file_id contains unsafe characters"})"},
        {request("bad id", docs / "utf16.txt", token),
         Json({{"FileSystem",
                "Failed to read " + (docs / "utf16.txt").string() + ": stream did not contain valid UTF-8"}})
             .dump()},
        {empty_org, R"({"PathValidation":"org_id must not be empty"})"},
    };
    for (const auto& [req, error] : refusals) {
        const auto a = s.call("ingest_simple_text_file", req);
        EXPECT_FALSE(a["ok"].get<bool>()) << req.dump();
        EXPECT_EQ(a["error"].dump(), error) << req.dump();
    }
    // One look covers the refusals aimed at this row: an ingest that wrote before failing would
    // have replaced the mark.
    EXPECT_EQ(backend.file_row(id)["classification"], "untouched");

    // Fails while the arguments are read, so the error is plain text without a tag.
    const auto bad = s.call("ingest_simple_text_file", {{"request", nullptr}});
    EXPECT_EQ(bad["error"],
              "invalid args `request` for command `ingest_simple_text_file`: invalid type: null, expected "
              "struct IngestSimpleTextFileRequest");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel

#include <gtest/gtest.h>

#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;

std::string grant(testing::HeadlessSession& s, const std::filesystem::path& folder) {
    s.queue_dialog({folder.string()});
    const auto a = s.call("grant_file_bank_paths",
                          {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    return a["value"]["grantToken"];
}

nlohmann::json unordered(const Json& j) { return nlohmann::json::parse(j.dump()); }

TEST(ScanDirectory, WalksCountsAndSendsChunks) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs / "sub");
    std::filesystem::create_directories(docs / ".git");
    testing::write_file(docs / "a.pdf", "%PDF");
    testing::write_file(docs / "B.TXT", "hello");
    testing::write_file(docs / "c.xyz", "x");
    testing::write_file(docs / "noext", "x");
    testing::write_file(docs / "ends.", "x");
    testing::write_file(docs / ".hidden.pdf", "x");
    testing::write_file(docs / "agents.md", "x");
    testing::write_file(docs / "sub" / "d.png", "png");
    testing::write_file(docs / ".git" / "e.pdf", "x");
    std::filesystem::create_symlink(docs / "a.pdf", docs / "link.pdf");

    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    const auto answer =
        s.call("scan_directory_for_file_bank", {{"request", {{"path", docs.string()}, {"grantToken", token}, {"chunkSize", 2}}}});
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const auto& v = answer["value"];
    ASSERT_EQ(v["includedFiles"].size(), 3u) << v.dump();
    EXPECT_EQ(v["includedFiles"][2]["path"], (docs / "sub" / "d.png").string());  // folder files first
    EXPECT_EQ(v["includedFiles"][2]["size"], 3);
    EXPECT_EQ(v["includedFiles"][2]["hasSidecar"], false);
    for (const auto& e : v["includedFiles"]) {
        if (e["name"] == "B.TXT") {
            EXPECT_EQ(e["extension"], "txt");
        }
    }
    const auto expected = nlohmann::json::parse(
        R"({"includedCountByExtension":{"pdf":1,"txt":1,"png":1},)"
        R"x("excludedCountByExtension":{"xyz":1,"(no extension)":2,"OS/lock and hidden":1,"AGENTS.md":1},)x"
        R"("symlinkCount":1,"subdirectoryCount":1,"totalIncluded":3,"totalExcluded":5})");
    EXPECT_EQ(unordered(v["analysis"]), expected);

    const auto first = s.wait_event("file-bank:scan-progress");
    const auto second = s.wait_event("file-bank:scan-progress");
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)["payload"]["operationId"], v["operationId"]);
    EXPECT_EQ((*first)["payload"]["chunkIndex"], 0);
    EXPECT_EQ((*first)["payload"]["includedInChunk"].size(), 2u);
    EXPECT_EQ((*second)["payload"]["chunkIndex"], 1);
    EXPECT_EQ((*second)["payload"]["includedInChunk"].size(), 1u);
    EXPECT_EQ((*second)["payload"]["runningAnalysis"], v["analysis"]);
}

TEST(ScanDirectory, ChecksAndSingleFiles) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    testing::write_file(docs / "one.pdf", "%PDF");
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);

    const auto missing = s.call("scan_directory_for_file_bank", {{"request", {{"path", (docs / "none").string()}}}});
    EXPECT_EQ(missing["error"], Json({{"PathValidation", "Path does not exist"}}));
    const auto no_token = s.call("scan_directory_for_file_bank", {{"request", {{"path", docs.string()}}}});
    EXPECT_EQ(no_token["error"], Json({{"PathValidation", "grant_token is required"}}));
    const auto outside =
        s.call("scan_directory_for_file_bank", {{"request", {{"path", root.path().string()}, {"grantToken", token}}}});
    EXPECT_EQ(outside["error"], Json({{"PathOutsideGrant", root.path().string()}}));
    const auto refused = s.call("scan_directory_for_file_bank", {{"request", {{"grantToken", token}}}});
    EXPECT_EQ(refused["error"],
              "invalid args `request` for command `scan_directory_for_file_bank`: missing field `path`");

    const auto single = s.call("scan_directory_for_file_bank",
                               {{"request", {{"path", (docs / "one.pdf").string()}, {"grantToken", token}, {"chunkSize", 0}}}});
    ASSERT_TRUE(single["ok"].get<bool>()) << single.dump();
    EXPECT_EQ(single["value"]["includedFiles"].size(), 1u);
    // Chunk size 0 reads as 1: the single file's collection sends nothing, and no remainder is left.
    EXPECT_FALSE(s.wait_event("file-bank:scan-progress", std::chrono::seconds(1)).has_value());
}

}  // namespace
}  // namespace ondrel

#include <cstdlib>

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "support/headless_session.hpp"
#include "support/picture_writer.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;
using testing::RecordedRequest;
using testing::RecordingHttpServer;
using testing::ScriptedResponse;

std::string grant_folder(testing::HeadlessSession& s, const std::filesystem::path& folder) {
    s.queue_dialog({folder.string()});
    const auto a = s.call("grant_file_bank_paths",
                          {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    return a["value"]["grantToken"];
}

Json lookup_request(const RecordingHttpServer& server, std::vector<std::string> files, Json grant_token,
                    std::string org = "org-1") {
    return {{"request",
             {{"files", files},
              {"supabaseUrl", server.url()},
              {"publishableKey", "pk"},
              {"authToken", "tok"},
              {"orgId", org},
              {"grantToken", grant_token}}}};
}

class FileBankCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("VITE_SUPABASE_URL");
        ::unsetenv("SUPABASE_URL");
        docs = root.path() / "Docs";
        std::filesystem::create_directories(docs);
    }
    testing::TempDir root;
    std::filesystem::path docs;
    RecordingHttpServer server;
};

TEST_F(FileBankCommands, LookupMatchesByContentAndSharesMatchesWithBatchDuplicates) {
    testing::write_file(docs / "a.txt", "same");
    testing::write_file(docs / "b.TXT", "same");
    testing::write_file(docs / "c.pdf", "other");
    testing::write_file(docs / ".hidden.txt", "same");
    testing::write_file(root.path() / "outside.txt", "same");
    const auto key = compute_content_hash(std::string_view("same"), "txt");
    server.set_script([&](const RecordedRequest& r) {
        if (r.target.ends_with("find_blake3_duplicates_batch")) {
            return ScriptedResponse{200, "OK", {}, R"([{"blake3":")" + key + R"(","file_id":"f-1"}])"};
        }
        return ScriptedResponse{500, "X", {}, "unexpected"};
    });
    testing::HeadlessSession s(root.path());
    const auto token = grant_folder(s, docs);

    const std::vector<std::string> files = {(docs / "a.txt").string(), (docs / "b.TXT").string(),
                                            (docs / "c.pdf").string(), (docs / ".hidden.txt").string(),
                                            (root.path() / "outside.txt").string(), (docs / "missing.txt").string(),
                                            (docs / "a.txt").string()};
    const auto answer = s.call("find_existing_files_by_content", lookup_request(server, files, token));
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    // Keys of the matches have no defined order.
    EXPECT_EQ(nlohmann::json::parse(answer["value"].dump()),
              nlohmann::json({{"matches", {{files[0], "f-1"}, {files[1], "f-1"}}}}))
        << answer.dump();

    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);  // no picture: no perceptual lookup
    const auto body = Json::parse(reqs[0].body);
    EXPECT_EQ(body["p_org_id"], "org-1");
    EXPECT_EQ(body["p_blake3_hashes"].size(), 4u);  // a, b, c and a again
    EXPECT_EQ(reqs[0].header("apikey"), "pk");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer tok");
}

TEST_F(FileBankCommands, LookupWithoutFilesGrantOrValidOrgSendsNothingAndStillAnswers) {
    testing::write_file(docs / "a.txt", "x");
    testing::HeadlessSession s(root.path());
    const auto token = grant_folder(s, docs);
    const std::string empty = R"({"matches":{}})";
    EXPECT_EQ(s.call("find_existing_files_by_content", lookup_request(server, {}, token))["value"].dump(), empty);
    EXPECT_EQ(s.call("find_existing_files_by_content",
                     lookup_request(server, {(docs / "a.txt").string()}, nullptr))["value"].dump(),
              empty);
    EXPECT_EQ(s.call("find_existing_files_by_content",
                     lookup_request(server, {(docs / "a.txt").string()}, token, "bad org"))["value"].dump(),
              empty);
    EXPECT_TRUE(server.requests().empty());

    const auto refused = s.call("find_existing_files_by_content", {{"request", nullptr}});
    EXPECT_EQ(refused["error"], "invalid args `request` for command `find_existing_files_by_content`: invalid type: "
                                "null, expected struct FindExistingFilesByContentRequest");
    const auto short_array = s.call("find_existing_files_by_content", {{"request", Json::array({Json::array()})}});
    EXPECT_EQ(short_array["error"], "invalid args `request` for command `find_existing_files_by_content`: invalid "
                                    "length 1, expected struct FindExistingFilesByContentRequest with 6 elements");
}

TEST_F(FileBankCommands, LookupUsesPerceptualMatchesWhenTheContentCallFails) {
    std::vector<std::uint8_t> grey;
    for (unsigned y = 0; y < 64; ++y) {
        for (unsigned x = 0; x < 90; ++x) grey.push_back(static_cast<std::uint8_t>((x * x + 2 * y * y) % 251));
    }
    testing::write_file(docs / "scan.PNG", testing::grey_png(90, 64, grey));
    server.set_script([&](const RecordedRequest& r) {
        if (r.target.ends_with("find_perceptual_duplicates_batch")) {
            return ScriptedResponse{200, "OK", {}, R"([{"input_phash":"52d68fad6daa49b5","file_id":"p-1"}])"};
        }
        return ScriptedResponse{503, "Down", {}, "down"};
    });
    testing::HeadlessSession s(root.path());
    const auto token = grant_folder(s, docs);
    const auto path = (docs / "scan.PNG").string();
    const auto answer = s.call("find_existing_files_by_content", lookup_request(server, {path}, token));
    EXPECT_EQ(answer["value"], Json({{"matches", {{path, "p-1"}}}})) << answer.dump();
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].body, R"({"p_org_id":"org-1","p_phashes":["52d68fad6daa49b5"]})");
}

TEST_F(FileBankCommands, OrchestratorPostsAnEmptyObjectToTheEnvironmentsBackend) {
    server.set_script([](const RecordedRequest&) { return ScriptedResponse{500, "Boom", {}, "broken"}; });
    {
        testing::HeadlessSession s(root.path(), {{"VITE_SUPABASE_URL", server.url() + "//"}, {"SUPABASE_URL", "http://ignored"}});
        const auto answer = s.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", ""}});
        EXPECT_TRUE(answer["ok"].get<bool>()) << answer.dump();
        EXPECT_EQ(answer["value"], nullptr);
    }
    const auto reqs = server.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/functions/v1/orchestrator");
    EXPECT_EQ(reqs[0].body, "{}");
    std::vector<std::pair<std::string, std::string>> own;
    for (const auto& h : reqs[0].headers) {
        if (h.first == "Content-Type" || h.first == "apikey" || h.first == "Authorization") own.push_back(h);
    }
    EXPECT_EQ(own, (std::vector<std::pair<std::string, std::string>>{
                       {"Content-Type", "application/json"}, {"apikey", "pk"}, {"Authorization", "Bearer "}}));

    testing::HeadlessSession none(root.path());
    EXPECT_EQ(none.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", "t"}})["value"], nullptr);
    testing::HeadlessSession empty(root.path(), {{"VITE_SUPABASE_URL", ""}, {"SUPABASE_URL", server.url()}});
    EXPECT_EQ(empty.call("invoke_orchestrator", {{"publishableKey", "pk"}, {"authToken", "t"}})["error"],
              Json({{"Network", "builder error"}}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FileBankCommands, CancelAnswersNullForAnyKey) {
    testing::HeadlessSession s(root.path());
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", ""}})["value"], nullptr);
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "never-registered"}})["value"], nullptr);
    EXPECT_EQ(s.call("cancel_file_bank_upload", Json::object())["error"],
              "invalid args `cancelKey` for command `cancel_file_bank_upload`: command cancel_file_bank_upload missing "
              "required key cancelKey");
}

}  // namespace
}  // namespace ondrel

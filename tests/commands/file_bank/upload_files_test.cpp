#include <cstdlib>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "support/headless_session.hpp"
#include "support/recording_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::Json;
using testing::RecordedRequest;
using testing::RecordingHttpServer;
using testing::ScriptedResponse;

std::string grant(testing::HeadlessSession& s, const std::filesystem::path& folder) {
    s.queue_dialog({folder.string()});
    const auto a = s.call("grant_file_bank_paths",
                          {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
    return a["value"]["grantToken"];
}

// A stand-in for the backend's storage and tables: objects are stored, their rows exist at once.
ScriptedResponse backend(const RecordedRequest& r, const std::string& known_key, std::chrono::milliseconds storage_delay) {
    static const std::regex object(R"(^/storage/v1/object/files/org-1/([0-9a-f-]{36})\.[a-z]+$)");
    static const std::regex row(R"(^/rest/v1/files\?id=eq\.([A-Za-z0-9_-]+)&org_id=eq\.org-1&select=.*$)");
    std::smatch m;
    if (r.target.ends_with("find_blake3_duplicates_batch")) {
        return {200, "OK", {}, R"([{"blake3":")" + known_key + R"(","file_id":"srv-1"}])"};
    }
    if (std::regex_match(r.target, m, object)) {
        ScriptedResponse res{200, "OK", {}, R"({"Key":"x"})"};
        res.delay = storage_delay;
        return res;
    }
    if (r.method == "GET" && std::regex_match(r.target, m, row)) {
        if (m[1] == "srv-1") return {200, "OK", {}, R"([{"id":"srv-1","original_filename":"orig.txt"}])"};
        return {200, "OK", {}, R"([{"id":")" + m[1].str() + R"("}])"};
    }
    if (r.method == "PATCH") return {204, "No Content", {}, ""};
    return {404, "Not Found", {}, "no route"};
}

TEST(UploadFiles, UploadsDeduplicatesAndReportsEveryFile) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        const auto p = docs / ("f" + std::to_string(i) + ".pdf");
        testing::write_file(p, "%PDF-" + std::to_string(i));
        files.push_back(p.string());
    }
    testing::write_file(docs / "copy.pdf", "%PDF-0");
    testing::write_file(docs / "known.txt", "known");
    testing::write_file(root.path() / "outside.pdf", "x");
    files.push_back((docs / "copy.pdf").string());
    files.push_back((docs / "known.txt").string());
    files.push_back((root.path() / "outside.pdf").string());

    RecordingHttpServer server;
    const std::string known = compute_content_hash(std::string_view("known"), "txt");
    server.set_script([&](const RecordedRequest& r) { return backend(r, known, std::chrono::milliseconds(300)); });
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    const Json request = {{"request",
                           {{"files", files},
                            {"supabaseUrl", server.url()},
                            {"publishableKey", "pk"},
                            {"authToken", "tok"},
                            {"orgId", "org-1"},
                            {"grantToken", token}}}};
    const auto answer = s.call("upload_files_to_storage", request);
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const auto& v = answer["value"];
    // Six uploads plus the batch copy; the outside file fails its grant check.
    EXPECT_EQ(v["failed"], Json::array({{{"localPath", files[8]}, {"error", "Path outside granted access: " + files[8]}}}));
    ASSERT_EQ(v["uploaded"].size(), 8u) << v.dump();
    const Json& known_row = v["uploaded"][0];  // server duplicates come before the uploads
    EXPECT_EQ(known_row, Json({{"localPath", files[7]}, {"fileId", "srv-1"}, {"hasSidecar", true},
                               {"isDuplicate", true}, {"canonicalFilename", "orig.txt"}}));
    // f0 and the copy hold the same bytes: the one whose preparation finished first is uploaded.
    const Json& copy_row = v["uploaded"].back();
    const bool copy_uploaded = copy_row["localPath"] == files[0];
    EXPECT_EQ(copy_row["localPath"], copy_uploaded ? files[0] : files[6]);
    EXPECT_EQ(copy_row["isDuplicate"], true);
    EXPECT_EQ(copy_row["canonicalFilename"], copy_uploaded ? "copy.pdf" : "f0.pdf");

    EXPECT_EQ(server.max_in_flight(), 4);
    std::size_t terminal = 0;
    std::size_t uploads = 0;
    for (const auto& e : s.events()) {
        if (e["event"] != "file-bank:upload-progress") continue;
        const auto& p = e["payload"];
        EXPECT_EQ(p["operationId"], v["operationId"]);
        EXPECT_EQ(p["totalCount"], 9);
        if (p["status"] != "uploading") ++terminal;
    }
    EXPECT_EQ(terminal, 9u);
    for (const auto& r : server.requests()) {
        if (!r.target.starts_with("/storage/")) continue;
        ++uploads;
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("apikey"), "pk");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
        EXPECT_TRUE(r.header("Content-Type").starts_with("multipart/form-data; boundary="));
        const bool from_f = r.body.find("Content-Disposition: form-data; name=\"file\"; filename=\"f") != std::string::npos;
        EXPECT_TRUE(from_f || r.body.find("filename=\"copy.pdf\"") != std::string::npos) << r.body;
        EXPECT_NE(r.body.find("Content-Type: application/pdf\r\n\r\n%PDF-"), std::string::npos);
        EXPECT_NE(r.body.find(std::string(R"(,"mimetype":"application/pdf","originalFilename":")") + (from_f ? "f" : "copy.pdf")),
                  std::string::npos)
            << r.body;
        EXPECT_NE(r.body.find(R"("source":"desktop_source","sourcePath":")" + docs.string()), std::string::npos);
    }
    EXPECT_EQ(uploads, 6u);
}

TEST(UploadFiles, CancelStopsWorkNotYetStarted) {
    testing::TempDir root;
    const auto docs = root.path() / "Docs";
    std::filesystem::create_directories(docs);
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        const auto p = docs / ("f" + std::to_string(i) + ".pdf");
        testing::write_file(p, "%PDF-" + std::to_string(i));
        files.push_back(p.string());
    }
    RecordingHttpServer server;
    server.set_script([&](const RecordedRequest& r) { return backend(r, "none", std::chrono::milliseconds(800)); });
    testing::HeadlessSession s(root.path());
    const auto token = grant(s, docs);
    s.send({{"id", 900},
            {"cmd", "upload_files_to_storage"},
            {"args",
             {{"request",
               {{"files", files},
                {"supabaseUrl", server.url()},
                {"publishableKey", "pk"},
                {"authToken", "tok"},
                {"orgId", "org-1"},
                {"grantToken", token},
                {"cancelKey", "run-1"}}}}}});
    ASSERT_TRUE(s.wait_event("file-bank:upload-progress").has_value());  // the first upload has started
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "run-1"}})["value"], nullptr);
    EXPECT_EQ(s.finish(), 0);

    std::size_t cancelled = 0, uploaded = 0, terminal = 0;
    std::set<int> counts;
    for (const auto& e : s.events()) {
        if (e["event"] != "file-bank:upload-progress" || e["payload"]["status"] == "uploading") continue;
        ++terminal;
        if (e["payload"]["status"] == "uploaded") ++uploaded;
        if (e["payload"]["error"] == "Cancelled") ++cancelled;
        counts.insert(e["payload"]["completedCount"].get<int>());
    }
    // Each terminal event carries its own count; events of parallel uploads may arrive in either order.
    EXPECT_EQ(counts, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(terminal, 10u);
    // Transfers already under way (at most the first four) finish; none started after the cancel.
    EXPECT_GE(uploaded, 1u);
    EXPECT_LE(uploaded, 4u);
    EXPECT_EQ(uploaded + cancelled, 10u);
}

}  // namespace
}  // namespace ondrel

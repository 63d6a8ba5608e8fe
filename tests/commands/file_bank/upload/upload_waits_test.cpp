// The upload command run in this process on a fake clock, against the stand-in backend: the waits and
// the failures that only show after the object is stored.

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "commands/file_bank/file_bank_commands.hpp"
#include "services/supabase/storage_upload.hpp"
#include "support/in_process_app.hpp"
#include "support/log_capture.hpp"
#include "support/stand_in_test.hpp"

namespace ondrel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Fixture that calls the command function directly, so its result, events and logs can be read as
// soon as it returns. The fake clock records the pauses, which lets a test count the waits without
// sitting through them.
class UploadWaits : public testing::StandInTest {
protected:
    std::string file(const std::string& name, const std::string& bytes) { return h.file(name, bytes); }

    json upload(const std::vector<std::string>& files) {
        Json request = backend().access();
        request["files"] = files;
        request["grantToken"] = h.token;
        CommandInvocation call(app, "upload_files_to_storage", Json{{"request", request}}, "main");
        const auto answer = upload_files_to_storage(call);
        EXPECT_TRUE(answer.has_value());
        return json::parse(answer->dump());
    }

    std::vector<json> progress() const { return h.events("file-bank:upload-progress"); }

    // The object names the stand-in was asked to store.
    std::vector<std::string> stored_names() const {
        // Requests are not filtered by method here, so take the names before reading an object
        // back through the backend. What remains after the prefix is the organisation, a slash,
        // the file id and the extension.
        std::vector<std::string> names;
        for (const auto& r : sent("/storage/v1/object/files/")) {
            names.push_back(r["url"].get<std::string>().substr(std::string("/storage/v1/object/files/").size()));
        }
        return names;
    }

    // Declared ahead of app and clock, which are references into it.
    testing::InProcessApp h;
    App& app = h.app;
    testing::FakeClock& clock = h.clock;
};

TEST_F(UploadWaits, ARecordThatNeverAppearsFailsTheFileAfterItsDeadline) {
    backend().control("POST", "settings", {{"fileRowDelayMs", nullptr}});
    const auto path = file("a.pdf", "%PDF-a");
    const auto result = upload({path});
    EXPECT_EQ(result["uploaded"], json::array());
    EXPECT_EQ(result["failed"],
              json::array({{{"localPath", path}, {"error", "File record was not created after upload"}}}));

    const auto events = progress();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["status"], "uploading");
    // Comparing the whole dump also fixes which fields exist: fileId must be present as null, and
    // the failed file still counts as completed, one of one.
    EXPECT_EQ(events[1].dump(), json({{"operationId", result["operationId"]},
                                      {"localPath", path},
                                      {"fileId", nullptr},
                                      {"status", "failed"},
                                      {"error", "File record was not created after upload"},
                                      {"completedCount", 1},
                                      {"totalCount", 1}})
                                    .dump());
    // Thirteen lookups over four seconds of the fake clock, no row update, and the object stays stored.
    EXPECT_EQ(clock.pauses().size(), 13u);
    // The prefix matches requests of any method, so thirteen here, equal to the number of pauses,
    // leaves no room for a row update.
    EXPECT_EQ(sent("/rest/v1/files").size(), 13u);
    const auto names = stored_names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(backend().storage_object(names[0]), "%PDF-a");
}

TEST_F(UploadWaits, AFailedRecordLookupFailsTheFileAtOnce) {
    // Limited to GET, so the object is stored first and the failure hits the lookup that follows.
    backend().add_fault({{"pathPrefix", "/rest/v1/files"}, {"method", "GET"}, {"status", 401}, {"body", "expired"}});
    const auto path = file("a.pdf", "%PDF-b");
    const auto result = upload({path});
    EXPECT_EQ(result["uploaded"], json::array());
    EXPECT_EQ(result["failed"],
              json::array({{{"localPath", path},
                            {"error",
                             "File record verification failed: Network request error: Fetch file record "
                             "failed: 401 Unauthorized - expired"}}}));
    EXPECT_EQ(sent("/rest/v1/files").size(), 1u);
    // An error from the lookup is final, unlike a row that is not there yet. No pause at all also
    // shows that the first lookup goes out before any waiting.
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(UploadWaits, AFailedRowUpdateIsLoggedAndTheStoredFileStillCounts) {
    // The object and its row exist; only the source columns could not be completed.
    backend().add_fault(
        {{"pathPrefix", "/rest/v1/files"}, {"method", "PATCH"}, {"status", 400}, {"body", R"({"code":"PGRST204"})"}});
    // Has to exist before the command runs, since the warning is logged during the upload.
    const testing::LogCapture logs(spdlog::level::warn);
    const auto path = file("a.pdf", "%PDF-c");
    const auto result = upload({path});
    ASSERT_EQ(result["failed"], json::array());
    ASSERT_EQ(result["uploaded"].size(), 1u);
    const std::string id = result["uploaded"][0]["fileId"];
    // The row has exactly these three fields, so nothing in the answer hints at the refused
    // update; the warning is its only trace.
    EXPECT_EQ(result["uploaded"][0].dump(), json({{"localPath", path}, {"fileId", id}, {"hasSidecar", false}}).dump());
    const auto events = progress();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["status"], "uploaded");
    EXPECT_EQ(events[1]["fileId"], id);
    EXPECT_EQ(logs.texts(spdlog::level::warn),
              std::vector<std::string>{"[upload_files_to_storage] patch_file_metadata failed: Network request error: "
                                       R"(Patch file metadata failed: 400 Bad Request - {"code":"PGRST204"})"});
    EXPECT_EQ(sent("/rest/v1/files?id=eq." + id).size(), 2u);  // the lookup and the refused update
    // The update was refused, so this name must have been in the row already, from the time the
    // object was stored.
    EXPECT_EQ(backend().file_row(id)["original_filename"], "a.pdf");
    EXPECT_EQ(backend().storage_object(org() + "/" + id + ".pdf"), "%PDF-c");
}

TEST_F(UploadWaits, TheStallLimitComesFromTheSettings) {
    // Puts a stall limit of 300 ms into the app's state before the upload, so that the command
    // picks it up from there.
    app.state().manage(std::make_shared<StorageUploadLimits>(StorageUploadLimits{300ms, std::chrono::seconds(5)}));
    backend().add_fault({{"pathPrefix", "/storage/v1/object/files/"}, {"hang", true}});
    const auto path = file("a.pdf", "%PDF-d");
    const auto started = std::chrono::steady_clock::now();
    const auto result = upload({path});
    // Measured on the real clock. Ten seconds leaves room for a slow machine but stays far below
    // the default stall limit of 60 seconds, so an ignored setting would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_EQ(result["failed"].size(), 1u);
    const auto names = stored_names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(result["failed"][0]["error"], "Network request error: error sending request for url (" + backend().url() +
                                                "/storage/v1/object/files/" + names[0] + ")");
    EXPECT_EQ(result["uploaded"], json::array());
}

TEST_F(UploadWaits, AFileWithoutExtensionFailsAfterItStartedAndPlainTextCarriesItsSidecarFlag) {
    const auto readme = file("README", "read me");
    const auto notes = file("notes.md", "# notes");
    // Both files go in one call, to show that the failure of the first does not stop the second.
    const auto result = upload({readme, notes});
    EXPECT_EQ(result["failed"],
              json::array({{{"localPath", readme}, {"error", "Path validation error: extension must not be empty"}}}));
    ASSERT_EQ(result["uploaded"].size(), 1u);
    const std::string id = result["uploaded"][0]["fileId"];
    EXPECT_EQ(result["uploaded"][0]["hasSidecar"], true);

    std::vector<std::string> readme_statuses;
    for (const auto& e : progress()) {
        // Filtered by path, so the check does not depend on how the events of the two files
        // interleave.
        if (e["localPath"] == readme) readme_statuses.push_back(e["status"]);
    }
    EXPECT_EQ(readme_statuses, (std::vector<std::string>{"uploading", "failed"}));
    // Only the text file reached storage, flagged as having its sidecar, and its row says so.
    const auto uploads = sent("/storage/v1/object/files/");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]["url"], "/storage/v1/object/files/" + org() + "/" + id + ".md");
    EXPECT_NE(uploads[0]["bodyText"].get<std::string>().find(R"({"blake3":")"), std::string::npos);
    // The pattern starts with the quote that closes the hash, so hasSidecar must follow blake3
    // directly in the metadata.
    EXPECT_NE(uploads[0]["bodyText"].get<std::string>().find(R"(","hasSidecar":true,"mimetype":"text/markdown",)"),
              std::string::npos)
        << uploads[0]["bodyText"];
    // Without this flag the loop would pass when no update was sent at all.
    bool patched = false;
    for (const auto& r : sent("/rest/v1/files")) {
        if (r["method"] != "PATCH") continue;
        patched = true;
        EXPECT_NE(r["bodyText"].get<std::string>().find(R"("pre_processed":true,)"), std::string::npos);
    }
    EXPECT_TRUE(patched);
    EXPECT_EQ(backend().file_row(id)["pre_processed"], true);
}

TEST(StorageUploadSettings, TheStallLimitIsReadFromTheEnvironment) {
    struct Case {
        const char* value;
        std::chrono::milliseconds stall;
    };
    // Only a positive whole number is taken. Zero does not switch the limit off, and 12x is not
    // read as 12; both give the default of 60 seconds, as does an empty value.
    for (const Case c :
         {Case{nullptr, 60s}, Case{"1500", 1500ms}, Case{"0", 60s}, Case{"-5", 60s}, Case{"12x", 60s}, Case{"", 60s}}) {
        // The environment belongs to the whole process, so the variable is removed for the unset
        // row and again after the loop, to keep the last value from reaching other tests.
        if (c.value) {
            ::setenv("ONDREL_UPLOAD_STALL_MS", c.value, 1);
        } else {
            ::unsetenv("ONDREL_UPLOAD_STALL_MS");
        }
        EXPECT_EQ(storage_upload_limits_from_environment().stall, c.stall) << (c.value ? c.value : "unset");
    }
    ::unsetenv("ONDREL_UPLOAD_STALL_MS");
}

}  // namespace
}  // namespace ondrel

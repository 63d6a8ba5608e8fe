// The upload command through the headless program against the stand-in backend: what it sends, what
// the backend then holds, and what the page is told.

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/random/uuid.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/headless_session.hpp"
#include "support/picture_writer.hpp"
#include "support/stand_in_test.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using nlohmann::json;
using testing::Json;
using namespace std::chrono_literals;

class UploadFiles : public testing::StandInTest {
protected:
    void SetUp() override {
        StandInTest::SetUp();
        // The granted folder lies one level below the root, so a test can put a file beside it
        // that exists but is outside the grant.
        docs = root.path() / "Docs";
        std::filesystem::create_directories(docs);
    }

    // A file whose content no other test has.
    std::string file(const std::string& name, std::string bytes = {}) {
        // A fresh UUID keeps files from being taken for duplicates by accident. Empty bytes select
        // this default, so the helper cannot make an empty file.
        if (bytes.empty()) bytes = "%PDF-" + new_uuid_v4();
        testing::write_file(docs / name, bytes);
        // Calling again with the same name replaces both the file and its entry, so the map holds
        // the bytes last written through this helper.
        contents[(docs / name).string()] = bytes;
        return (docs / name).string();
    }

    // The token is a Json value so that a test can send null for it. A null cancel key is left out
    // of the request altogether.
    Json request(const std::vector<std::string>& files, const Json& token, const Json& cancel_key = nullptr) const {
        Json r = backend().access();
        r["files"] = files;
        r["grantToken"] = token;
        if (!cancel_key.is_null()) r["cancelKey"] = cancel_key;
        return {{"request", r}};
    }

    // Picks the upload progress payloads out of the session's events and keeps their order.
    static std::vector<Json> progress(const testing::HeadlessSession& s) {
        std::vector<Json> out;
        for (const auto& e : s.events()) {
            if (e["event"] == "file-bank:upload-progress") out.push_back(e["payload"]);
        }
        return out;
    }

    // Every event of a run names it and its size, each file ends exactly once, and the terminal
    // events count 1 to the total between them.
    static void expect_one_end_per_file(const std::vector<Json>& events, const Json& result,
                                        const std::vector<std::string>& files) {
        // A multiset, because a request may list one path twice and then needs two ends for it.
        // With the set of counts this is strict: for three files there must be three ends and the
        // counts 1, 2 and 3, so a repeated count leaves a gap and fails.
        std::multiset<std::string> ended;
        std::set<int> counts;
        for (const auto& p : events) {
            EXPECT_EQ(p["operationId"], result["operationId"]);
            EXPECT_EQ(p["totalCount"], files.size());
            // Any status other than uploading is taken as an end: uploaded, deduplicated or
            // failed.
            if (p["status"] == "uploading") continue;
            ended.insert(p["localPath"].get<std::string>());
            counts.insert(p["completedCount"].get<int>());
        }
        EXPECT_EQ(ended, std::multiset<std::string>(files.begin(), files.end()));
        std::set<int> all;
        for (int i = 1; i <= static_cast<int>(files.size()); ++i) all.insert(i);
        EXPECT_EQ(counts, all);
        EXPECT_EQ(result["uploaded"].size() + result["failed"].size(), files.size());
    }

    // Waits until `count` requests wait on the hold.
    void wait_for_hold(const std::string& name, int count) const {
        // Polls for up to about ten seconds, 1000 rounds of 10 ms, and stops as soon as enough
        // requests have arrived.
        for (int i = 0; i < 1000 && backend().hold_waiting(name) < count; ++i) std::this_thread::sleep_for(10ms);
        // Equality also catches more waiting requests than expected. A failure here leaves this
        // helper only; the test body carries on.
        ASSERT_EQ(backend().hold_waiting(name), count);
    }

    // The storage uploads this test sent (the test's own reads of objects left out).
    json uploads_sent() const {
        json out = json::array();
        for (const auto& r : sent("/storage/v1/object/files/")) {
            if (r["method"] == "POST") out.push_back(r);
        }
        return out;
    }

    std::string object_of(const std::string& id, const std::string& ext) const { return org() + "/" + id + "." + ext; }

    testing::TempDir root;
    std::filesystem::path docs;
    // Full local path to the bytes written there, the reference for what the backend should hold.
    // Files that tests write outside Docs are not in it.
    std::map<std::string, std::string> contents;
};

TEST_F(UploadFiles, UploadsDeduplicatesAndTheBackendHoldsEveryUpload) {
    // Later checks use fixed positions in this list: 0 to 5 are the new PDFs, 6 is the copy of f0,
    // 7 and 8 are the known text files, 9 is the picture and 10 is the file outside the grant.
    // Adding a file in the middle shifts them all.
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) files.push_back(file("f" + std::to_string(i) + ".pdf"));
    files.push_back(file("copy.pdf", contents[files[0]]));
    const std::string known_text = "known " + new_uuid_v4();
    files.push_back(file("known.txt", known_text));
    files.push_back(file("known.md", "# known " + new_uuid_v4()));
    std::vector<std::uint8_t> grey;
    for (unsigned y = 0; y < 64; ++y) {
        // Gives a picture with varied greys that is the same on each run. The remainder keeps
        // values within a byte: x 10 and y 5 give 150, while x 16 and y 0 give 256, which wraps to
        // 5.
        for (unsigned x = 0; x < 90; ++x) grey.push_back(static_cast<std::uint8_t>((x * x + 2 * y * y) % 251));
    }
    const std::string png = testing::grey_png(90, 64, grey);
    files.push_back(file("scan.png", png));
    testing::write_file(root.path() / "outside.pdf", "x");
    files.push_back((root.path() / "outside.pdf").string());

    const std::string txt_id = backend().insert_file(
        {{"blake3", compute_content_hash(std::string_view(known_text), "txt")}, {"original_filename", "orig.txt"}});
    // Stored without an original filename, which is why the expected row further down carries the
    // fallback name "file".
    const std::string md_id = backend().insert_file({{"blake3", compute_content_hash(contents[files[8]], "md")}});
    const std::string phash = compute_perceptual_hash(std::string_view(png)).value();
    // The row has a perceptual hash but no blake3 value, so the picture can be matched through the
    // perceptual lookup alone.
    const std::string png_id = backend().insert_file({{"phash", phash}, {"original_filename", "scan-original.png"}});
    // Comes after the seeding and before the command, so that the request counts below start with
    // the run itself.
    mark();

    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const auto answer = s.call("upload_files_to_storage", request(files, grant_token));
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const Json& v = answer["value"];

    // A file that fails preparation is listed on its own, while the answer as a whole stays ok and
    // the other ten files go through.
    EXPECT_EQ(v["failed"].dump(),
              Json::array({{{"localPath", files[10]}, {"error", "Path outside granted access: " + files[10]}}}).dump());
    ASSERT_EQ(v["uploaded"].size(), 10u) << v.dump();
    // Server duplicates first (in preparation order), then the six uploads, then the batch copy.
    std::set<std::string> server_rows;
    // Collected in a set because the order in which files finish preparation is not fixed; only
    // the group as a whole has to come first.
    for (int i = 0; i < 3; ++i) server_rows.insert(v["uploaded"][i].dump());
    EXPECT_EQ(server_rows, (std::set<std::string>{
                               Json({{"localPath", files[7]},
                                     {"fileId", txt_id},
                                     {"hasSidecar", true},
                                     {"isDuplicate", true},
                                     {"canonicalFilename", "orig.txt"}})
                                   .dump(),
                               Json({{"localPath", files[8]},
                                     {"fileId", md_id},
                                     {"hasSidecar", true},
                                     {"isDuplicate", true},
                                     {"canonicalFilename", "file"}})
                                   .dump(),
                               Json({{"localPath", files[9]},
                                     {"fileId", png_id},
                                     {"hasSidecar", false},
                                     {"isDuplicate", true},
                                     {"canonicalFilename", "scan-original.png"}})
                                   .dump(),
                           }));
    std::map<std::string, std::string> id_of;  // local path to new file id
    for (int i = 3; i < 9; ++i) {
        const auto& row = v["uploaded"][i];
        // A fresh upload has no isDuplicate field at all, rather than one set to false.
        ASSERT_EQ(row.size(), 3u) << row.dump();  // localPath, fileId, hasSidecar only
        EXPECT_EQ(row["hasSidecar"], false);
        id_of[row["localPath"]] = row["fileId"];
    }
    // Of f0 and its copy, the one prepared first was uploaded; the other shares its record.
    const Json& copy_row = v["uploaded"][9];
    const std::string copy_path = copy_row["localPath"];
    // Either of the two equal files may have been prepared first, so the test works out the
    // uploaded one from the row that was marked as the copy.
    const std::string canonical_path = copy_path == files[6] ? files[0] : files[6];
    ASSERT_TRUE(copy_path == files[6] || copy_path == files[0]) << copy_row.dump();
    // The copy takes the id of the other file's new record, and canonicalFilename names that other
    // file: if copy.pdf is the duplicate, it says f0.pdf.
    EXPECT_EQ(copy_row.dump(), Json({{"localPath", copy_path},
                                     {"fileId", id_of.at(canonical_path)},
                                     {"hasSidecar", false},
                                     {"isDuplicate", true},
                                     {"canonicalFilename", std::filesystem::path(canonical_path).filename().string()}})
                                   .dump());

    // The backend holds each upload: its bytes under the object key and its row with the source columns.
    ASSERT_EQ(id_of.size(), 6u);
    for (const auto& [path, id] : id_of) {
        // Compares the stored object with the bytes on record, so a mix-up between concurrent
        // uploads would show as the wrong content under an id.
        EXPECT_EQ(backend().storage_object(object_of(id, "pdf")), contents.at(path)) << path;
        const auto row = backend().file_row(id);
        EXPECT_EQ(row["org_id"], org());
        EXPECT_EQ(row["source"], "desktop_source");
        EXPECT_EQ(row["source_path"], path);
        EXPECT_EQ(row["original_filename"], std::filesystem::path(path).filename().string());
        EXPECT_EQ(row["blake3"], compute_content_hash(contents.at(path), "pdf"));
        EXPECT_EQ(row["pre_processed"], false);
    }

    // What was sent: one lookup of each kind, one record read per server duplicate, and for each upload
    // its object, its record wait and its row update, exactly as the backend client builds them.
    const auto lookups = sent("/rest/v1/rpc/");
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[0]["url"], "/rest/v1/rpc/find_blake3_duplicates_batch");
    const auto b3 = json::parse(lookups[0]["bodyText"].get<std::string>());
    EXPECT_EQ(b3["p_org_id"], org());
    // Multisets, because equal files are not merged before the lookup: f0 and its copy both send
    // their key, which makes ten keys of which nine differ.
    std::multiset<std::string> sent_keys, prepared_keys;
    for (const auto& k : b3["p_blake3_hashes"]) sent_keys.insert(k.get<std::string>());
    // Stops before position 10, since the file outside the grant failed preparation and has no key
    // to send. The picture is included, so it takes part in both lookups.
    for (std::size_t i = 0; i < 10; ++i) {
        prepared_keys.insert(compute_content_hash(contents.at(files[i]),
                                                  std::filesystem::path(files[i]).extension().string().substr(1)));
    }
    EXPECT_EQ(sent_keys, prepared_keys);
    EXPECT_EQ(lookups[1]["url"], "/rest/v1/rpc/find_perceptual_duplicates_batch");
    // The picture is the one file with a perceptual hash, so the list must have a single entry and
    // no empty places for the others.
    EXPECT_EQ(lookups[1]["bodyText"], R"({"p_org_id":")" + org() + R"(","p_phashes":[")" + phash + R"("]})");

    const auto storage = uploads_sent();
    ASSERT_EQ(storage.size(), 6u);
    for (const auto& r : storage) {
        const auto headers = testing::own_headers(r);
        ASSERT_EQ(headers.size(), 3u);
        EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"apikey", key()}));
        EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"Authorization", "Bearer " + token()}));
        // The boundary is read from the request's own header, and the expected body is then
        // rebuilt around it; it cannot be written into the test.
        const std::string boundary = headers[2].second.substr(std::string("multipart/form-data; boundary=").size());
        // Uploads run side by side and arrive in any order, so each request is matched to its file
        // by the id in its URL.
        const auto it = std::find_if(id_of.begin(), id_of.end(), [&](const auto& e) {
            return r["url"] == "/storage/v1/object/files/" + object_of(e.second, "pdf");
        });
        ASSERT_NE(it, id_of.end()) << r["url"];
        const std::string& path = it->first;
        const std::string name = std::filesystem::path(path).filename().string();
        // There is no hasSidecar key here, because these files have no sidecar; the key is left
        // out rather than sent as false.
        const std::string metadata = R"({"blake3":")" + compute_content_hash(contents.at(path), "pdf") +
                                     R"(","mimetype":"application/pdf","originalFilename":")" + name +
                                     R"(","source":"desktop_source","sourcePath":")" + path + R"("})";
        // The body is compared byte for byte: the file part first, then the metadata part, then
        // the closing boundary. A change in part order, quoting or line ends fails here.
        EXPECT_EQ(testing::body_bytes(r),
                  "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                      "\"\r\nContent-Type: application/pdf\r\n\r\n" + contents.at(path) + "\r\n--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n" + metadata + "\r\n--" + boundary +
                      "--\r\n");
    }
    const auto patches = sent("/rest/v1/files");
    std::size_t patch_count = 0, record_reads = 0;
    for (const auto& r : patches) {
        // Reads are counted apart from updates because their number depends on how soon each row
        // appears, while the updates must be exactly one per upload.
        if (r["method"] == "GET") {
            ++record_reads;
            continue;
        }
        ++patch_count;
        EXPECT_EQ(r["method"], "PATCH");
        const auto it = std::find_if(id_of.begin(), id_of.end(), [&](const auto& e) {
            // The update is narrowed by organisation as well as by id, and both must be in the
            // URL.
            return r["url"] == "/rest/v1/files?id=eq." + e.second + "&org_id=eq." + org();
        });
        ASSERT_NE(it, id_of.end()) << r["url"];
        // Here pre_processed is absent, since no file in this group has a sidecar; the row keeps
        // the false value checked above.
        EXPECT_EQ(r["bodyText"], R"({"blake3":")" + compute_content_hash(contents.at(it->first), "pdf") +
                                     R"(","original_filename":")" +
                                     std::filesystem::path(it->first).filename().string() +
                                     R"(","source":"desktop_source","source_path":")" + it->first + R"("})");
        EXPECT_EQ(testing::own_headers(r), (testing::HeaderList{{"apikey", key()},
                                                                {"Authorization", "Bearer " + token()},
                                                                {"Content-Type", "application/json"},
                                                                {"Prefer", "return=minimal"}}));
    }
    EXPECT_EQ(patch_count, 6u);
    EXPECT_GE(record_reads, 3u + 6u);  // the server duplicates' records, and at least one wait read per upload

    const auto events = progress(s);
    expect_one_end_per_file(events, v, files);
    // Six for the real uploads: duplicates and the file that failed preparation go straight to
    // their end without an uploading event.
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Json& p) { return p["status"] == "uploading"; }), 6);
    for (const auto& p : events) {
        // The comparison works in both directions: a deduplicated event must carry the name, and
        // no other event may have it.
        EXPECT_EQ(p.contains("canonicalFilename"), p["status"] == "deduplicated") << p.dump();
        if (p["status"] == "uploading" || p["status"] == "failed") {
            EXPECT_EQ(p["fileId"], nullptr);
        }
    }
}

TEST_F(UploadFiles, AtMostFourUploadsAreInFlight) {
    std::vector<std::string> files;
    // Seven files for four places, so three have to wait until an upload ends.
    for (int i = 0; i < 7; ++i) files.push_back(file("f" + std::to_string(i) + ".pdf"));
    backend().add_fault({{"pathPrefix", "/storage/v1/object/files/"}, {"hold", "uploads"}});
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    // Uses start instead of call, because the answer cannot come before the hold is released
    // further down.
    const int id = s.start("upload_files_to_storage", request(files, grant_token));
    wait_for_hold("uploads", 4);
    std::this_thread::sleep_for(300ms);  // a fifth would have arrived by now
    EXPECT_EQ(backend().hold_waiting("uploads"), 4);
    EXPECT_EQ(uploads_sent().size(), 4u);
    // One release is enough for the whole run: the three uploads that start later must also go
    // through for the seven below.
    backend().release_hold("uploads");
    const auto answer = s.wait_answer(id);
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["value"]["uploaded"].size(), 7u) << answer.dump();
    EXPECT_EQ(answer["value"]["failed"], Json::array());
    EXPECT_EQ(uploads_sent().size(), 7u);
    expect_one_end_per_file(progress(s), answer["value"], files);
}

TEST_F(UploadFiles, ACancelLetsStartedUploadsFinishAndStopsTheRest) {
    std::vector<std::string> files;
    // Eight files and one copy make nine: four are in flight at the cancel, four have not started
    // and the copy waits on f0. That gives the four stored and five cancelled files below.
    for (int i = 0; i < 8; ++i) files.push_back(file("f" + std::to_string(i) + ".pdf"));
    files.push_back(file("copy.pdf", contents[files[0]]));
    backend().add_fault({{"pathPrefix", "/storage/v1/object/files/"}, {"hold", "uploads"}});
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const int id = s.start("upload_files_to_storage", request(files, grant_token, "run-1"));
    wait_for_hold("uploads", 4);
    // Must come before the release. Otherwise finished uploads would free places, and more files
    // could start before the cancel arrives. The cancel answers at once, while the run itself is
    // still held.
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "run-1"}})["value"], nullptr);
    backend().release_hold("uploads");
    const auto answer = s.wait_answer(id);
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const Json& v = answer["value"];

    // The four held uploads were under way and end stored; the rest, the copy included, are cancelled.
    ASSERT_EQ(v["uploaded"].size(), 4u) << v.dump();
    for (const auto& row : v["uploaded"]) {
        // The copy is not reported as a duplicate even if its equal was among the four that were
        // stored.
        EXPECT_FALSE(row.contains("isDuplicate"));
        EXPECT_EQ(backend().storage_object(object_of(row["fileId"], "pdf")), contents.at(row["localPath"]));
    }
    ASSERT_EQ(v["failed"].size(), 5u) << v.dump();
    for (const auto& row : v["failed"]) EXPECT_EQ(row["error"], "Cancelled");
    EXPECT_EQ(uploads_sent().size(), 4u);
    const auto events = progress(s);
    // Cancelled files get an end event as well, so the counts still run from 1 to 9.
    expect_one_end_per_file(events, v, files);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Json& p) { return p["status"] == "uploading"; }), 4);
    // The run is over: a later cancel with its key finds nothing.
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "run-1"}})["value"], nullptr);
}

TEST_F(UploadFiles, ABatchCopyFailsWithItsCanonicalAndASecondListingSharesTheUpload) {
    const auto a = file("a.pdf");
    const auto copy = file("copy.pdf", contents[a]);
    const auto b = file("b.pdf");
    // The first storage upload is refused: whichever of the two equal files was prepared first.
    backend().add_fault({{"pathPrefix", "/storage/v1/object/files/"}, {"times", 1}, {"status", 500}, {"body", "boom"}});
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const std::vector<std::string> files = {a, copy};
    const auto answer = s.call("upload_files_to_storage", request(files, grant_token));
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const Json& v = answer["value"];
    EXPECT_EQ(v["uploaded"], Json::array());
    ASSERT_EQ(v["failed"].size(), 2u);
    // The first entry has the backend's own error. The second says only that the file it depended
    // on failed, since nothing was sent for it.
    EXPECT_EQ(v["failed"][0]["error"], "Upload error: Storage upload failed: 500 Internal Server Error - boom");
    EXPECT_EQ(v["failed"][1]["error"], "Canonical file upload failed");
    EXPECT_NE(v["failed"][0]["localPath"], v["failed"][1]["localPath"]);
    expect_one_end_per_file(progress(s), v, files);

    // The same path twice: one upload, and the second entry shares it under the file's own name.
    const auto twice = s.call("upload_files_to_storage", request({b, b}, grant_token));
    const Json& w = twice["value"];
    ASSERT_EQ(w["uploaded"].size(), 2u) << w.dump();
    EXPECT_EQ(w["uploaded"][1].dump(), Json({{"localPath", b},
                                             {"fileId", w["uploaded"][0]["fileId"]},
                                             {"hasSidecar", false},
                                             {"isDuplicate", true},
                                             {"canonicalFilename", "b.pdf"}})
                                           .dump());
    EXPECT_EQ(uploads_sent().size(), 2u);  // the refused one and b
}

TEST_F(UploadFiles, ACancelDuringTheLookupCancelsEveryFileNotYetSent) {
    const std::string known_text = "known " + new_uuid_v4();
    const auto known = file("known.txt", known_text);
    const auto a = file("a.pdf");
    const auto copy = file("copy.pdf", contents[a]);
    testing::write_file(root.path() / "outside.pdf", "x");
    const std::string outside = (root.path() / "outside.pdf").string();
    // Gives known.txt a match on the server, so that without the cancel it would end as
    // deduplicated.
    backend().insert_file({{"blake3", compute_content_hash(std::string_view(known_text), "txt")}});
    // Holding the blake3 lookup stops the run after preparation and before any upload, which is
    // the moment this test is about.
    backend().add_fault({{"pathPrefix", "/rest/v1/rpc/find_blake3_duplicates_batch"}, {"hold", "lookup"}});
    mark();
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const std::vector<std::string> files = {known, a, copy, outside};
    const int id = s.start("upload_files_to_storage", request(files, grant_token, "run-2"));
    // One waiting request for the whole batch: the keys go out together and not file by file.
    wait_for_hold("lookup", 1);
    EXPECT_EQ(s.call("cancel_file_bank_upload", {{"cancelKey", "run-2"}})["value"], nullptr);
    backend().release_hold("lookup");
    const auto answer = s.wait_answer(id);
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    const Json& v = answer["value"];
    EXPECT_EQ(v["uploaded"], Json::array());
    // The preparation failure was reported before the cancel; everything after it is cancelled.
    ASSERT_EQ(v["failed"].size(), 4u) << v.dump();
    EXPECT_EQ(v["failed"][0].dump(),
              Json({{"localPath", outside}, {"error", "Path outside granted access: " + outside}}).dump());
    // The lookup finds the record for known.txt, yet the file ends as cancelled, because the
    // cancel is honoured before a match is reported.
    EXPECT_EQ(v["failed"][1].dump(), Json({{"localPath", known}, {"error", "Cancelled"}}).dump());
    // The two equal files may be prepared in either order, so their places at the end of the list
    // are not fixed.
    std::set<std::string> rest = {v["failed"][2]["localPath"], v["failed"][3]["localPath"]};
    EXPECT_EQ(rest, (std::set<std::string>{a, copy}));
    EXPECT_EQ(v["failed"][2]["error"], "Cancelled");
    EXPECT_EQ(v["failed"][3]["error"], "Cancelled");
    const auto events = progress(s);
    expect_one_end_per_file(events, v, files);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const Json& p) { return p["status"] == "uploading"; }), 0);
    // The lookups still ran to their end; nothing was stored and no record was read.
    EXPECT_EQ(sent("/rest/v1/rpc/").size(), 1u);
    EXPECT_EQ(uploads_sent().size(), 0u);
    EXPECT_EQ(sent("/rest/v1/files").size(), 0u);
}

TEST_F(UploadFiles, AFailedLookupOnlyMeansEveryFileIsUploaded) {
    const std::string known_text = "known " + new_uuid_v4();
    const std::vector<std::string> files = {file("known.txt", known_text), file("a.pdf")};
    // The record exists, so a working lookup would report known.txt as a duplicate. Its plain
    // upload below shows that a failed lookup costs the deduplication but not the files.
    backend().insert_file({{"blake3", compute_content_hash(std::string_view(known_text), "txt")}});
    backend().add_fault(
        {{"pathPrefix", "/rest/v1/rpc/find_blake3_duplicates_batch"}, {"status", 503}, {"body", "down"}});
    mark();
    testing::HeadlessSession s(root.path());
    const auto grant_token = s.grant_file_bank_folder(docs);
    const auto answer = s.call("upload_files_to_storage", request(files, grant_token));
    ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["value"]["failed"], Json::array());
    ASSERT_EQ(answer["value"]["uploaded"].size(), 2u);
    // No row may claim to be a duplicate, not even the one whose record is already there.
    for (const auto& row : answer["value"]["uploaded"]) EXPECT_FALSE(row.contains("isDuplicate"));
    EXPECT_EQ(uploads_sent().size(), 2u);
    EXPECT_EQ(sent("/rest/v1/rpc/find_perceptual").size(), 0u);  // no picture in the batch
}

TEST_F(UploadFiles, WithoutFilesOrGrantNothingReachesTheBackend) {
    // The first path is listed twice on purpose: without a grant each entry must fail by itself,
    // so three failures are expected for two files.
    const std::vector<std::string> files = {file("a.pdf"), file("b.pdf"), file("a.pdf")};
    testing::HeadlessSession s(root.path());
    // With no files there is nothing to refuse, so a null token is no error here; the answer is
    // two empty lists.
    const auto empty = s.call("upload_files_to_storage", request({}, nullptr, "k"));
    ASSERT_TRUE(empty["ok"].get<bool>()) << empty.dump();
    EXPECT_EQ(empty["value"]["uploaded"], Json::array());
    EXPECT_EQ(empty["value"]["failed"], Json::array());
    // Even an empty run gets an operation id, 36 characters long like the text form of a UUID.
    EXPECT_EQ(empty["value"]["operationId"].get<std::string>().size(), 36u);
    EXPECT_TRUE(progress(s).empty());

    const auto refused = s.call("upload_files_to_storage", request(files, nullptr));
    const Json& v = refused["value"];
    ASSERT_EQ(v["failed"].size(), 3u);
    for (const auto& row : v["failed"]) EXPECT_EQ(row["error"], "Path validation error: grant_token is required");
    expect_one_end_per_file(progress(s), v, files);
    // Called without a prefix, so it covers requests of any kind from both calls, lookups
    // included.
    EXPECT_EQ(sent(), json::array());
}

// The file, or its folder, swapped while the run waits for the duplicate lookup (after hashing, before
// sending): what is stored is the object that was hashed, or nothing; never the file now at the path.
TEST_F(UploadFiles, ASwapBetweenHashingAndSendingNeverSendsAnotherFile) {
    struct Case {
        const char* name;
        const char* file;     // below Docs
        const char* swapped;  // the item replaced, below Docs
        bool link;            // by a link to the outside twin; otherwise by a new file of other bytes
    };
    const std::vector<Case> cases = {
        {"file now a link outside", "a.pdf", "a.pdf", true},
        {"folder now a link outside", "sub/a.pdf", "sub", true},
        {"file renamed over by another", "a.pdf", "a.pdf", false},
    };
    for (const auto& c : cases) {
        testing::TempDir outside_dir;
        const auto outside = outside_dir.path();
        const auto path = file(c.file);
        // The bytes at the path when the run begins, and so the only content that may be stored.
        const std::string hashed = contents[path];
        // The twin has the same relative path outside the grant, so after the swap the old path
        // still leads to a readable file. Its bytes differ, which would reveal that the path had
        // been followed again.
        testing::write_file(outside / c.file, "%PDF-outside " + new_uuid_v4());
        backend().add_fault({{"pathPrefix", "/rest/v1/rpc/find_blake3_duplicates_batch"}, {"hold", "lookup"}});
        mark();
        testing::HeadlessSession s(root.path());
        const auto grant_token = s.grant_file_bank_folder(docs);
        const int id = s.start("upload_files_to_storage", request({path}, grant_token));
        // Once the lookup is waiting, the file has been hashed and nothing has been sent, so the
        // swap falls exactly between the two.
        wait_for_hold("lookup", 1);
        const auto item = docs / c.swapped;
        if (c.link) {
            // Moved away and not deleted, because the name must be free before a link can take its
            // place.
            std::filesystem::rename(item, root.path() / "moved-away");
            const auto target = outside / c.swapped;
            // The folder case needs the directory form of the call; the file case uses the plain
            // one.
            if (std::filesystem::is_directory(target)) {
                std::filesystem::create_directory_symlink(target, item);
            } else {
                std::filesystem::create_symlink(target, item);
            }
        } else {
            // A new file is written beside the old one and then renamed over it, so the path
            // changes in one step to a different file. Writing into the old file would change the
            // hashed object itself, which is another situation.
            testing::write_file(docs / "new.tmp", "%PDF-replacement " + new_uuid_v4());
            std::filesystem::rename(docs / "new.tmp", item);
        }
        backend().release_hold("lookup");
        const auto answer = s.wait_answer(id);
        ASSERT_TRUE(answer["ok"].get<bool>()) << answer.dump();
        const Json& v = answer["value"];
        // For these three swaps the upload has to succeed, and with the bytes that were hashed; a
        // failed upload does not satisfy the test.
        ASSERT_EQ(v["uploaded"].size(), 1u) << c.name << ": " << v.dump();
        const std::string file_id = v["uploaded"][0]["fileId"];
        EXPECT_EQ(backend().storage_object(object_of(file_id, "pdf")), hashed) << c.name;

        // Clears the backend between cases, so that neither the fault nor stored objects carry
        // over into the next one.
        backend().reset();
        // Removing the tree deletes a link itself and does not follow it, so the outside twin is
        // left to its own temporary folder. Docs is then made again for the next case.
        std::filesystem::remove_all(docs);
        std::filesystem::remove_all(root.path() / "moved-away");
        std::filesystem::create_directories(docs);
    }
}

}  // namespace
}  // namespace ondrel

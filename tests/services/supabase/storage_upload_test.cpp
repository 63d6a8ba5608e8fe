#include "services/supabase/storage_upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/random/uuid.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/supabase/multipart_upload_body.hpp"
#include "support/fake_clock.hpp"
#include "support/stand_in_test.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using nlohmann::json;
using testing::HeaderList;
using testing::own_headers;
using namespace std::chrono_literals;

// The hash comes from the bytes passed in, not from the file at the path, so a test can describe
// contents that the disk no longer holds. The phash and the sidecar flag are left unset.
UploadMetadata pdf_metadata(const std::string& path, const std::string& bytes) {
    UploadMetadata m;
    m.mimetype = "application/pdf";
    m.original_filename = std::filesystem::path(path).filename().string();
    m.source_path = path;
    m.blake3 = blake3_hex(bytes);
    return m;
}

TEST(StorageUploadTexts, MetadataAndPatchBodiesHaveSortedKeysAndOnlySetFlags) {
    UploadMetadata m;
    m.mimetype = "application/pdf";
    m.original_filename = "Ré \"v2\".pdf";
    m.source_path = "/home/u/Docs/R.pdf";
    m.blake3 = "ab";
    // The storage metadata uses camel case keys and the patch body snake case ones, and only the
    // first carries the mimetype. The source is a fixed text that is not taken from the struct.
    // Without a phash or sidecar there is no key for them, not a null.
    EXPECT_EQ(*storage_metadata_text(m),
              R"({"blake3":"ab","mimetype":"application/pdf","originalFilename":"Ré \"v2\".pdf",)"
              R"("source":"desktop_source","sourcePath":"/home/u/Docs/R.pdf"})");
    EXPECT_EQ(patch_body_text(m), R"({"blake3":"ab","original_filename":"Ré \"v2\".pdf","source":"desktop_source",)"
                                  R"("source_path":"/home/u/Docs/R.pdf"})");
    m.phash = "0123456789abcdef";
    m.has_sidecar = true;
    m.source_path.reset();
    // Setting the flag adds hasSidecar here but pre_processed in the patch body below. Clearing
    // the source path removes its key from both.
    EXPECT_EQ(*storage_metadata_text(m),
              R"({"blake3":"ab","hasSidecar":true,"mimetype":"application/pdf","originalFilename":"Ré \"v2\".pdf",)"
              R"("phash":"0123456789abcdef","source":"desktop_source"})");
    EXPECT_EQ(patch_body_text(m), R"({"blake3":"ab","original_filename":"Ré \"v2\".pdf","phash":"0123456789abcdef",)"
                                  R"("pre_processed":true,"source":"desktop_source"})");
    // Text that is not UTF-8 cannot be written as JSON.
    m.original_filename = "bad\xff";
    // The byte 0xff cannot occur in UTF-8. The failure is returned as an error value, which is why
    // the calls above dereference the result.
    EXPECT_EQ(storage_metadata_text(m).error().kind(), AppErrorKind::Serialization);
}

TEST(StorageUploadTexts, PartHeaderValuesCannotBreakOutOfTheirQuotes) {
    EXPECT_EQ(form_header_quoted("a.pdf"), "\"a.pdf\"");
    // The quote becomes %22, the carriage return %0D and the line feed %0A. Left as they are, the
    // quote would end the file name early and the line break would start a new header line in the
    // part.
    EXPECT_EQ(form_header_quoted("a\"b\r\nc.pdf"), "\"a%22b%0D%0Ac.pdf\"");
}

class StorageUpload : public testing::StandInTest {
protected:
    // A file on disk and what preparation would have recorded of it.
    UploadSource file(const std::string& name, const std::string& bytes) {
        // A second call with the same name replaces the file.
        const auto p = tmp / name;
        testing::write_file(p, bytes);
        // Size and hash are taken from the argument and stay as they are when the file is changed
        // later, which the test on changed files relies on.
        return {p, bytes.size(), blake3_hex(bytes), nullptr};
    }
    // The name as storage_object() takes it. In the upload URL the same text follows "files/".
    std::string object_name(const std::string& id, const std::string& ext) const {
        return org() + "/" + id + "." + ext;
    }

    testing::TempDir tmp;
    SupabaseClient client = create_supabase_client(backend().url() + "/");
    // The waiting in wait_for_file_record() goes through this clock, and pauses() lists the
    // lengths asked for.
    testing::FakeClock clock;
};

TEST_F(StorageUpload, SendsTheExactMultipartBodyAndTheObjectAndRowExist) {
    std::string bytes = "%PDF-1.7\n";
    // Adds every byte value once, among them NUL, carriage return and line feed, so a body handled
    // as text or cut at a zero byte would not match.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    // The quotes in the name are written in two ways in one body: as %22 in the part header and
    // with a backslash in the JSON metadata.
    const auto source = file("Q3 \"final\".pdf", bytes);
    const auto metadata = pdf_metadata(source.path.string(), bytes);
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(upload_storage_object(client, key(), token(), org(), id, "pdf", source, metadata).has_value());

    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u) << reqs.dump();
    EXPECT_EQ(reqs[0]["method"], "POST");
    EXPECT_EQ(reqs[0]["url"], "/storage/v1/object/files/" + object_name(id, "pdf"));
    const HeaderList headers = own_headers(reqs[0]);
    ASSERT_EQ(headers.size(), 3u) << reqs[0]["headers"].dump();
    EXPECT_EQ(headers[0], (std::pair<std::string, std::string>{"apikey", key()}));
    EXPECT_EQ(headers[1], (std::pair<std::string, std::string>{"Authorization", "Bearer " + token()}));
    EXPECT_EQ(headers[2].first, "Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_TRUE(headers[2].second.starts_with(prefix)) << headers[2].second;
    // The boundary is read from the header and then used to build the expected body, so the two
    // must agree for the comparison to hold.
    const std::string boundary = headers[2].second.substr(prefix.size());

    // The file part comes first, the metadata second, and the closing boundary ends in two more
    // hyphens. The path goes through the JSON writer because the temporary directory's name is not
    // known here.
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Q3 %22final%22.pdf\"\r\n" +
        "Content-Type: application/pdf\r\n\r\n" + bytes + "\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"metadata\"\r\n\r\n" + R"({"blake3":")" + *metadata.blake3 +
        R"(","mimetype":"application/pdf","originalFilename":"Q3 \"final\".pdf","source":"desktop_source",)" +
        R"("sourcePath":)" + json(source.path.string()).dump() + "}\r\n--" + boundary + "--\r\n";
    // The content is not valid UTF-8, so the body is compared byte by byte and not through
    // bodyText.
    EXPECT_EQ(testing::body_bytes(reqs[0]), expected);

    EXPECT_EQ(backend().storage_object(object_name(id, "pdf")), bytes);
    // The row may appear some time after the upload has returned, so it has to be waited for
    // before file_row() reads it. Comparing with true also requires that the call did not fail.
    ASSERT_EQ(wait_for_file_record(client, key(), token(), id, org(), clock), true);
    const auto row = backend().file_row(id);
    EXPECT_EQ(row["original_filename"], "Q3 \"final\".pdf");
    EXPECT_EQ(row["blake3"], *metadata.blake3);
    EXPECT_EQ(row["source_path"], source.path.string());
    EXPECT_EQ(row["size_bytes"], bytes.size());
}

TEST_F(StorageUpload, ChecksComeBeforeAnythingIsSent) {
    const auto source = file("a.pdf", "x");
    const auto m = pdf_metadata(source.path.string(), "x");
    const std::string id = new_uuid_v4();
    struct Case {
        std::string org;
        std::string file_id;
        std::string extension;
        std::string message;
    };
    // One value is wrong in each case, so the message shows which check spoke. The dot in "tar.gz"
    // is refused, so an object name has a single dot, the one before the extension.
    const std::vector<Case> cases = {
        {"", id, "pdf", "org_id must not be empty"},
        {"a b", id, "pdf", "org_id contains unsafe characters"},
        {"o/x", id, "pdf", "org_id contains unsafe characters"},
        {org(), "", "pdf", "file_id must not be empty"},
        {org(), id, "", "extension must not be empty"},
        {org(), id, "tar.gz", "extension contains unsafe characters"},
    };
    for (const auto& c : cases) {
        // The file exists and matches its description, so nothing but the identifiers can be the
        // cause.
        const auto r = upload_storage_object(client, key(), token(), c.org, c.file_id, c.extension, source, m);
        EXPECT_EQ(r.error(), AppError::path_validation(c.message)) << c.message;
    }
    EXPECT_EQ(sent(), json::array());
}

TEST_F(StorageUpload, RefusalsNameTheStatusAndTheBodyAsReceived) {
    const auto source = file("a.pdf", "x");
    const auto m = pdf_metadata(source.path.string(), "x");
    struct Case {
        int status;
        std::string body;
        bool cut;
        std::string message;
    };
    // As with the other calls, the phrase comes from the code and not from the "Whatever" that the
    // server sends, and a body that breaks off leaves the text after the dash empty.
    const std::vector<Case> cases = {
        {409, R"({"statusCode":"409","error":"Duplicate"})", false,
         R"(Storage upload failed: 409 Conflict - {"statusCode":"409","error":"Duplicate"})"},
        {413, "too big", false, "Storage upload failed: 413 Payload Too Large - too big"},
        {599, "odd", false, "Storage upload failed: 599 <unknown status code> - odd"},
        {500, "cut short", true, "Storage upload failed: 500 Internal Server Error - "},
    };
    for (const auto& c : cases) {
        answer_once("/storage/v1/object/files/", c.status, c.body, "Whatever", c.cut);
        // A fresh id per round means that an object found under it could come from this round
        // alone.
        const std::string id = new_uuid_v4();
        const auto r = upload_storage_object(client, key(), token(), org(), id, "pdf", source, m);
        // A refused upload is an upload error, while a refused lookup or patch is a network error.
        // Comparing display() checks that kind through its prefix.
        EXPECT_EQ(r.error().display(), AppError::upload(c.message).display());
        EXPECT_EQ(backend().storage_object(object_name(id, "pdf")), std::nullopt);
    }
    // The stand-in's own refusal: an organisation the user is not a member of.
    const std::string other = new_uuid_v4();
    // The id is well formed and passes the client's own check, so the 403 comes from the server.
    const auto r = upload_storage_object(client, key(), token(), other, new_uuid_v4(), "pdf", source, m);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().display().starts_with("Upload error: Storage upload failed: 403 Forbidden - "))
        << r.error().display();
}

TEST_F(StorageUpload, AFileThatChangedSincePreparationIsNotStored) {
    struct Case {
        std::string prepared;
        std::string now;
    };
    // A change of the same length can be told by the hash alone, while the other cases also differ
    // in size. The last one starts from an empty file, so a prepared size of zero must not be
    // taken to mean that the size is unknown.
    const std::vector<Case> cases = {
        {"original bytes", "0riginal bytes"},  // same size, other bytes
        {"original bytes", "original bytes and more"},
        {"original bytes", "original"},
        {"", "grown"},
    };
    for (const auto& c : cases) {
        const auto source = file("a.pdf", c.prepared);
        // The order matters: file() has already recorded size and hash of the old contents when
        // the new ones are written over them.
        testing::write_file(source.path, c.now);
        const std::string id = new_uuid_v4();
        const auto r = upload_storage_object(client, key(), token(), org(), id, "pdf", source,
                                             pdf_metadata(source.path.string(), c.prepared));
        EXPECT_EQ(r.error(), AppError::upload("File changed after it was prepared: " + source.path.string())) << c.now;
        // The error alone would not be enough: the changed bytes must not have ended up in storage
        // either.
        EXPECT_EQ(backend().storage_object(object_name(id, "pdf")), std::nullopt) << c.now;
    }
    std::filesystem::remove(tmp / "a.pdf");
    // Size and hash would fit a file holding "x", so the missing file is the one thing wrong. It
    // is reported as a file system error, not as a changed file.
    const UploadSource gone{tmp / "a.pdf", 1, blake3_hex(std::string("x")), nullptr};
    const auto r = upload_storage_object(client, key(), token(), org(), new_uuid_v4(), "pdf", gone,
                                         pdf_metadata(gone.path.string(), "x"));
    EXPECT_EQ(r.error().kind(), AppErrorKind::FileSystem);
}

TEST_F(StorageUpload, AStalledTransferFailsButASlowSteadyOneSucceeds) {
    // The first value is the stall limit, the time a transfer may stand still.
    const StorageUploadLimits half_second{500ms, std::chrono::seconds(5)};
    const auto small = file("a.pdf", "x");
    const auto m = pdf_metadata(small.path.string(), "x");
    // No answer at all, and an answer only after a long silence: both end at the stall limit.
    for (const json& rule : {json{{"pathPrefix", "/storage/v1/object/files/"}, {"times", 1}, {"hang", true}},
                             json{{"pathPrefix", "/storage/v1/object/files/"}, {"times", 1}, {"delayMs", 6000}}}) {
        // Each rule serves one request, so it has to be added right before its upload.
        backend().add_fault(rule);
        const std::string id = new_uuid_v4();
        const auto started = std::chrono::steady_clock::now();
        const auto r = upload_storage_object(client, key(), token(), org(), id, "pdf", small, m, half_second);
        const auto took = std::chrono::steady_clock::now() - started;
        const std::string url = backend().url() + "/storage/v1/object/files/" + object_name(id, "pdf");
        // A stall is reported as a network error with the same wording as a failed connection, not
        // as an upload error, because there was no answer to report.
        EXPECT_EQ(r.error().display(), AppError::network("error sending request for url (" + url + ")").display())
            << rule.dump();
        // The bound also lies below the second limit of 5 seconds, so the 500 ms limit must have
        // ended the call. The gap in between leaves room for a slow machine.
        EXPECT_LT(took, 4000ms) << rule.dump();  // well before the delayed answer
        backend().reset();
    }

    // A source that yields 64 KiB every 100 ms for about three seconds: three times the stall limit,
    // never still. (A pipe stands for the file, so the pace is the client's own and no socket buffer
    // hides a pause; the stand-in answers straight after the body.)
    const StorageUploadLimits one_second{1000ms, std::chrono::seconds(5)};
    // 30 pieces of 65536 bytes, one every 100 ms, make the three seconds.
    std::string slow(30 * 65536, '\0');
    // Varied contents instead of zeros: index 100, for example, gives 13100 >> 7 = 102. The cast
    // keeps the low eight bits.
    for (std::size_t i = 0; i < slow.size(); ++i) slow[i] = static_cast<char>((i * 131) >> 7);
    const auto pipe_path = tmp / "slow.pdf";
    ASSERT_EQ(::mkfifo(pipe_path.c_str(), 0600), 0);
    // The writer needs its own thread, because opening a pipe for writing blocks until somebody
    // opens it for reading, and the reader is the upload called below on this thread.
    std::thread writer([&] {
        const int fd = ::open(pipe_path.c_str(), O_WRONLY | O_CLOEXEC);
        // If the pipe could not be opened, the condition on fd skips the loop, and the close below
        // is skipped as well.
        for (std::size_t at = 0; fd >= 0 && at < slow.size(); at += 65536) {
            std::this_thread::sleep_for(100ms);
            // Anything but a full piece ends the writing, since the next offset assumes that 65536
            // bytes were taken.
            if (::write(fd, slow.data() + at, 65536) != 65536) break;
        }
        // Closing the writing end is what lets the reader see the end of the file.
        if (fd >= 0) ::close(fd);
    });
    backend().add_fault(
        {{"pathPrefix", "/storage/v1/object/files/"}, {"times", 1}, {"status", 200}, {"body", R"({"Key":"files/x"})"}});
    // A pipe has no stored length to look up, so the size and hash given here are what the
    // transfer is held to.
    const UploadSource source{pipe_path, slow.size(), blake3_hex(slow), nullptr};
    const auto started = std::chrono::steady_clock::now();
    const auto r = upload_storage_object(client, key(), token(), org(), new_uuid_v4(), "pdf", source,
                                         pdf_metadata(pipe_path.string(), slow), one_second);
    const auto took = std::chrono::steady_clock::now() - started;
    // Must come before the assertions: a failing ASSERT returns from the test, and destroying a
    // thread that has not been joined ends the whole program.
    writer.join();
    ASSERT_TRUE(r.has_value()) << r.error().display() << " after "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    // Three seconds are expected, and two are asked for, which is still twice the stall limit.
    // Without this, a transfer that was never slow would pass unnoticed.
    EXPECT_GT(took, 2000ms);  // the transfer really outlasted the stall limit
    const auto reqs = sent("/storage/");
    ASSERT_FALSE(reqs.empty());
    // Searched for and not compared as a whole, because the multipart headers and the metadata
    // surround the contents.
    EXPECT_NE(testing::body_bytes(reqs.back()).find(slow), std::string::npos);
}

TEST_F(StorageUpload, RecordWaitBacksOffUntilItsDeadline) {
    backend().control("POST", "settings", {{"fileRowDelayMs", nullptr}});  // the backend never files a row
    const auto source = file("a.pdf", "x");
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(
        upload_storage_object(client, key(), token(), org(), id, "pdf", source, pdf_metadata(source.path.string(), "x"))
            .has_value());
    // Leaves the upload out of the count, so that sent() holds nothing but the lookups.
    mark();
    const auto found = wait_for_file_record(client, key(), token(), id, org(), clock);
    ASSERT_TRUE(found.has_value()) << found.error().display();
    // Running out of time is not an error: the call succeeds and answers false.
    EXPECT_FALSE(*found);
    std::vector<std::chrono::milliseconds> expected = {50ms, 100ms, 200ms};
    // The pause doubles from 50 ms and stays at 400 ms. resize() keeps the first three values and
    // appends ten of 400 ms, so the pauses add up to 350 + 4000 = 4350 ms.
    expected.resize(13, 400ms);
    EXPECT_EQ(clock.pauses(), expected);
    const auto lookups = sent();
    // As many lookups as pauses: the first lookup comes before any pause, and the last pause is
    // not followed by another lookup.
    ASSERT_EQ(lookups.size(), 13u);
    for (const auto& l : lookups) {
        EXPECT_EQ(l["method"], "GET");
        EXPECT_TRUE(l["url"].get<std::string>().starts_with("/rest/v1/files?id=eq." + id + "&org_id=eq." + org()));
    }
    // The object stays in storage.
    EXPECT_EQ(backend().storage_object(object_name(id, "pdf")), "x");
}

TEST_F(StorageUpload, RecordWaitEndsAtTheFirstRowOrTheFirstFailure) {
    const std::string id = backend().insert_file({{"original_filename", "a.pdf"}});
    mark();
    EXPECT_EQ(wait_for_file_record(client, key(), token(), id, org(), clock), true);
    // The row is looked for before the first pause, so a row that is already there costs one
    // request and no waiting.
    EXPECT_TRUE(clock.pauses().empty());
    EXPECT_EQ(sent().size(), 1u);

    mark();
    // A failed lookup ends the wait at once and its error is passed on unchanged. Only an answer
    // without a row leads to another try.
    answer_once("/rest/v1/files", 401, R"({"message":"JWT expired"})");
    const auto failed = wait_for_file_record(client, key(), token(), id, org(), clock);
    EXPECT_EQ(failed.error().display(),
              R"(Network request error: Fetch file record failed: 401 Unauthorized - {"message":"JWT expired"})");
    EXPECT_EQ(sent().size(), 1u);
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(StorageUpload, PatchWritesTheSourceColumns) {
    const std::string id = backend().insert_file({{"original_filename", "x.bin"}});
    mark();
    UploadMetadata m;
    m.mimetype = "image/png";
    m.original_filename = "Scan.PNG";
    m.source_path = "/home/u/Scan.PNG";
    m.blake3 = std::string(64, 'a');
    m.phash = "0123456789abcdef";
    m.has_sidecar = true;
    ASSERT_TRUE(patch_file_metadata(client, key(), token(), id, org(), m).has_value());
    const auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["method"], "PATCH");
    // The same two filters as in the lookup, but no select, as "return=minimal" asks for no row in
    // return.
    EXPECT_EQ(reqs[0]["url"], "/rest/v1/files?id=eq." + id + "&org_id=eq." + org());
    EXPECT_EQ(own_headers(reqs[0]), (HeaderList{{"apikey", key()},
                                                {"Authorization", "Bearer " + token()},
                                                {"Content-Type", "application/json"},
                                                {"Prefer", "return=minimal"}}));
    // The exact text of this body is pinned in the test on metadata and patch bodies above, so
    // here it is enough that the same function's text is sent.
    EXPECT_EQ(reqs[0]["bodyText"], patch_body_text(m));
    const auto row = backend().file_row(id);
    EXPECT_EQ(row["source"], "desktop_source");
    EXPECT_EQ(row["original_filename"], "Scan.PNG");
    EXPECT_EQ(row["source_path"], "/home/u/Scan.PNG");
    EXPECT_EQ(row["blake3"], std::string(64, 'a'));
    EXPECT_EQ(row["phash"], "0123456789abcdef");
    // The sidecar flag arrives under this column name. The mimetype set above is not part of the
    // patch.
    EXPECT_EQ(row["pre_processed"], true);

    mark();
    answer_once("/rest/v1/files", 400, R"({"code":"PGRST204"})");
    EXPECT_EQ(patch_file_metadata(client, key(), token(), id, org(), m).error(),
              AppError::network(R"(Patch file metadata failed: 400 Bad Request - {"code":"PGRST204"})"));
    EXPECT_EQ(patch_file_metadata(client, key(), token(), "", org(), m).error(),
              AppError::path_validation("file_id must not be empty"));
    EXPECT_EQ(patch_file_metadata(client, key(), token(), id, "o.1", m).error(),
              AppError::path_validation("org_id contains unsafe characters"));
    // Three calls but one request: the 400 was an answer from the server, while the two bad
    // identifiers were refused before sending.
    EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
}  // namespace ondrel

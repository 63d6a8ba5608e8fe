// Preparing one file for upload, in this process: the checks, the hashes and the local sidecar summary.

#include "commands/file_bank/upload/prepare.hpp"

#include <gtest/gtest.h>

#include "commands/file_bank/load_sidecar_store.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/file_bank/perceptual_hash.hpp"
#include "support/hostile_pictures.hpp"
#include "support/hostile_zips.hpp"
#include "support/in_process_app.hpp"
#include "support/zip_builder.hpp"

namespace ondrel {
namespace {

// Fixture for calling prepare_upload_file directly, with no backend in play. The harness supplies
// the app, the grant token and a temporary folder, and the tests look at the returned value or its
// error.
class PrepareUpload : public ::testing::Test {
protected:
    std::string file(const std::string& name, const std::string& bytes) { return h.file(name, bytes); }

    // Stores a sidecar for the file's current content with this JSON document.
    void sidecar(const std::string& path, const std::string& bot_json) {
        // Opens the store from the same app that the call under test receives, so an entry written
        // here is visible to it. The file must already be on disk, because the entry belongs to
        // its content.
        const auto store = load_sidecar_store(app);
        ASSERT_TRUE(store.has_value()) << store.error().display();
        ASSERT_TRUE(store->write_sidecar_entry(path, bot_json, "# md").has_value());
    }

    // Has to stay the first member: app, token and tmp are references into it, and members are
    // initialised in the order of their declaration.
    testing::InProcessApp h;
    App& app = h.app;
    const std::string& token = h.token;
    const testing::TempDir& tmp = h.tmp;
};

TEST_F(PrepareUpload, SidecarSummariesAndWhetherTheyAreCurrent) {
    struct Case {
        std::string name;
        std::optional<std::string> bot_json;  // none: no sidecar stored
        // The expected answer for the upload, not whether a sidecar was stored: most rows store
        // one and still expect false, because its classification or schema version does not count
        // as current.
        bool has_sidecar;
        std::optional<std::string> classification;
        std::optional<std::string> schema_version;
    };
    // A current sidecar needs a known classification and exactly v1. The integer 1 under version
    // reads as v1, while 1.0 gives no version and a capital V1 is reported but not current. Parts
    // that can be read are still returned when the sidecar is not current. Trailing text after the
    // object makes the whole document unreadable. The CSV row is true in spite of an unknown
    // classification and v9, since its extension alone decides.
    const std::vector<Case> cases = {
        {"a.pdf", R"({"classification":"invoice","schemaVersion":"v1"})", true, "invoice", "v1"},
        {"b.pdf", R"({"classification":"invoice","version":1})", true, "invoice", "v1"},
        {"c.pdf", R"({"classification":"invoice","schemaVersion":"v2"})", false, "invoice", "v2"},
        {"d.pdf", R"({"classification":"invoice","schemaVersion":"V1"})", false, "invoice", "V1"},
        {"e.pdf", R"({"classification":"shopping-list","schemaVersion":"v1"})", false, "shopping-list", "v1"},
        {"f.pdf", R"({"classification":"invoice","version":1.0})", false, "invoice", std::nullopt},
        {"g.pdf", R"({"classification":7,"schemaVersion":"v1"})", false, std::nullopt, "v1"},
        {"h.pdf", R"([1,2])", false, std::nullopt, std::nullopt},
        {"i.pdf", R"({"classification":"invoice"} trailing)", false, std::nullopt, std::nullopt},
        {"j.pdf", std::nullopt, false, std::nullopt, std::nullopt},
        {"notes.md", std::nullopt, true, std::nullopt, std::nullopt},  // plain text counts as having one
        {"table.CSV", R"({"classification":"x","schemaVersion":"v9"})", true, "x", "v9"},
    };
    for (const auto& c : cases) {
        // The name is part of the content, so no two rows have equal bytes and a sidecar stored
        // for one row cannot answer for another.
        const auto path = file(c.name, "content of " + c.name);
        if (c.bot_json) sidecar(path, *c.bot_json);
        const auto p = prepare_upload_file(app, path, token);
        ASSERT_TRUE(p.has_value()) << c.name << ": " << p.error().message;
        // The flag and the two summaries are compared separately, because c.pdf must report v2 and
        // still say that it has no usable sidecar.
        EXPECT_EQ(p->has_sidecar, c.has_sidecar) << c.name;
        EXPECT_EQ(p->sidecar_classification, c.classification) << c.name;
        EXPECT_EQ(p->sidecar_schema_version, c.schema_version) << c.name;
    }
}

TEST_F(PrepareUpload, NamesHashesAndTheBytesTheSendingStageChecks) {
    const auto scan = file("Scan.PDF", "%PDF-scan");
    auto p = prepare_upload_file(app, scan, token);
    ASSERT_TRUE(p.has_value());
    // The file name keeps its spelling while the extension is lower-cased, so later choices by
    // extension need one form only.
    EXPECT_EQ(p->file_name, "Scan.PDF");
    EXPECT_EQ(p->extension, "pdf");
    EXPECT_EQ(p->size, 9u);
    EXPECT_EQ(p->content_hash, blake3_hex(std::string("%PDF-scan")));
    // A PDF has no special content key: both hashes are the BLAKE3 of its nine plain bytes.
    EXPECT_EQ(p->bytes_hash, p->content_hash);
    EXPECT_FALSE(p->phash.has_value());

    // A document is keyed over its entries; the check at sending time uses its plain bytes.
    const std::string docx = testing::build_zip({{"word/document.xml", "<w:document/>"}});
    const auto doc = file("Letter.DOCX", docx);
    p = prepare_upload_file(app, doc, token);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->extension, "docx");
    EXPECT_EQ(p->content_hash, compute_content_hash(std::string_view(docx), "docx"));
    // Without this line the test would also pass if the zip could not be read and its key had
    // fallen back to the plain bytes.
    EXPECT_NE(p->content_hash, blake3_hex(docx));
    EXPECT_EQ(p->bytes_hash, blake3_hex(docx));

    const auto empty = file("empty.txt", "");
    p = prepare_upload_file(app, empty, token);
    ASSERT_TRUE(p.has_value());
    // An empty file is accepted and keyed by the hash of zero bytes; it is not treated as an
    // error.
    EXPECT_EQ(p->content_hash, blake3_hex(std::string()));
}

// Damaged and hostile documents and pictures prepare like any other file: keyed as the content key and
// the perceptual hash key their bytes, a document that does not read whole over its plain bytes.
TEST_F(PrepareUpload, HostileDocumentsAndPicturesPrepareWithTheKeysOfTheirBytes) {
    const auto zips = testing::hostile_zips();
    for (std::size_t i = 0; i < zips.size(); ++i) {
        const auto& zip = zips[i];
        if (zip.max_total != 0) continue;  // bounds of its own, which preparing does not take
        // The index keeps the paths apart, and alternating the extension runs the samples through
        // both document types. The expected key below is computed as docx for either one, so the
        // two types must be keyed alike.
        const auto path = file("document-" + std::to_string(i) + (i % 2 == 0 ? ".docx" : ".xlsx"), zip.bytes);
        const auto p = prepare_upload_file(app, path, token);
        ASSERT_TRUE(p.has_value()) << zip.name << ": " << p.error().message;
        EXPECT_EQ(p->content_hash, compute_content_hash(std::string_view(zip.bytes), "docx")) << zip.name;
        EXPECT_EQ(p->bytes_hash, blake3_hex(zip.bytes)) << zip.name;
        // These two branches check the direction independently of compute_content_hash: a plain
        // reading must equal the byte hash and a document reading must differ from it. The
        // comparison above alone would miss a fault shared by both callers.
        if (zip.expected == testing::ZipReading::Plain) {
            EXPECT_EQ(p->content_hash, p->bytes_hash) << zip.name;
        }
        if (zip.expected == testing::ZipReading::Document) {
            EXPECT_NE(p->content_hash, p->bytes_hash) << zip.name;
        }
        EXPECT_FALSE(p->phash.has_value()) << zip.name;
    }
    const auto pictures = testing::hostile_pictures();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& picture = pictures[i];
        if (picture.max_bytes != 0) continue;
        const auto path = file("picture-" + std::to_string(i) + ".png", picture.bytes);
        const auto p = prepare_upload_file(app, path, token);
        ASSERT_TRUE(p.has_value()) << picture.name << ": " << p.error().message;
        EXPECT_EQ(p->content_hash, blake3_hex(picture.bytes)) << picture.name;
        // Both sides are optionals, so a picture without a hash must come back empty from both;
        // the branches below then fix which of the two answers is right.
        EXPECT_EQ(p->phash, compute_perceptual_hash(std::string_view(picture.bytes))) << picture.name;
        if (picture.expected == testing::PictureAnswer::None) {
            EXPECT_FALSE(p->phash.has_value()) << picture.name;
        }
        if (picture.expected == testing::PictureAnswer::Hash) {
            EXPECT_TRUE(p->phash.has_value()) << picture.name;
        }
    }
}

TEST_F(PrepareUpload, AStoreThatCannotOpenFailsTheFileAndIsTriedAgain) {
    // The data folder is a file: the store cannot make its folders.
    testing::write_file(tmp / "data", "not a folder");
    const auto path = file("a.pdf", "x");
    const auto p = prepare_upload_file(app, path, token);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().local_path, path);
    // The expected text comes from opening the store a second time instead of being written out.
    // It also shows that the store's own message reaches the caller unchanged.
    const auto expected = load_sidecar_store(app);
    ASSERT_FALSE(expected.has_value());
    EXPECT_EQ(p.error().message, expected.error().display());

    std::filesystem::remove(tmp / "data");
    // The same app succeeds once the obstacle is gone, so a failed opening must not be remembered.
    EXPECT_TRUE(prepare_upload_file(app, path, token).has_value());
}

TEST_F(PrepareUpload, ChecksComeFirst) {
    const auto path = file("a.pdf", "x");
    // The missing token is reported even though the path itself is fine, so a caller can tell it
    // from a bad path.
    EXPECT_EQ(prepare_upload_file(app, path, std::nullopt).error().message,
              "Path validation error: grant_token is required");
    // Written directly into the temporary folder, above the folder the token grants, whereas
    // file() writes inside the grant.
    testing::write_file(tmp / "outside.pdf", "x");
    EXPECT_EQ(prepare_upload_file(app, (tmp / "outside.pdf").string(), token).error().message,
              "Path outside granted access: " + (tmp / "outside.pdf").string());
    // This one lies inside the grant and is still refused, so a valid token does not override the
    // exclusion of dot files.
    const auto hidden = file(".hidden.pdf", "x");
    EXPECT_EQ(prepare_upload_file(app, hidden, token).error().message, "Path is excluded from KQDW ingest");
}

}  // namespace
}  // namespace ondrel

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/paths.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/headless_session.hpp"
#include "support/stand_in_backend.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::Json;

class SidecarCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() { backend_ = new testing::StandInBackend(); }
    static void TearDownTestSuite() {
        delete backend_;
        backend_ = nullptr;
    }

    void SetUp() override {
        docs = tmp / "docs";
        fs::create_directories(docs);
        fs::create_directories(tmp / "outside");
        // The path is worked out here but not created: tests let the session make the folder, fill
        // it beforehand, or put a file in its place.
        store_root = tmp / "data/com.ondrel.app/sidecars";
    }

    fs::path file(const std::string& rel, const std::string& bytes) {
        const fs::path p = tmp / rel;
        fs::create_directories(p.parent_path());
        testing::write_file(p, bytes);
        return p;
    }

    // The folder is chosen through a dialog, so its answer has to be queued before the call. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    std::string grant(testing::HeadlessSession& s) {
        s.queue_dialog({docs.string()});
        const auto a = s.call(
            "grant_file_bank_paths",
            {{"request", {{"conversationId", "c1"}, {"selectionKind", "folder"}, {"extensions", Json::array()}}}});
        EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
        return a["value"]["grantToken"].get<std::string>();
    }

    // The token is a Json value so that a test can send null as well as text.
    Json write_request(const std::vector<std::string>& ids, const Json& token) const {
        Json r = backend_->access();
        r["fileIds"] = ids;
        r["grantToken"] = token;
        return {{"request", r}};
    }

    Json local_request(const std::string& file_id, const fs::path& local, const Json& token) const {
        Json r = backend_->access();
        r["fileId"] = file_id;
        r["localPath"] = local.string();
        r["grantToken"] = token;
        return {{"request", r}};
    }

    // Returns the payloads of progress events from index `from` on. Callers pass the event count
    // taken before a call, which leaves out events of earlier calls; passing 0 looks at the whole
    // session so far.
    static std::vector<Json> progress_events(testing::HeadlessSession& s, std::size_t from) {
        std::vector<Json> out;
        const auto all = s.events();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i]["event"] == "file-bank:sidecar-progress") out.push_back(all[i]["payload"]);
        }
        return out;
    }

    // Rows stay for later tests, so tests rely on the ids their own inserts return.
    static testing::StandInBackend* backend_;
    testing::TempDir tmp;
    fs::path docs, store_root;
};

testing::StandInBackend* SidecarCommands::backend_ = nullptr;

TEST_F(SidecarCommands, FetchAndWriteSortsEveryFileIntoOneList) {
    const fs::path a = file("docs/a.txt", "alpha");
    const fs::path b = file("docs/b.md", "# b");
    // Lies inside the granted folder, so what holds it back is its name, not the grant.
    const fs::path lock = file("docs/~$lock.txt", "lock");
    const fs::path outside = file("outside/c.txt", "c");
    // Nested keys are given out of order here, z before a and y before b; the stored JSON is later
    // expected with them sorted.
    const std::string with_sidecar = backend_->insert_file({{"source_path", a.string()},
                                                            {"parsed_md", "# A"},
                                                            {"classification", "invoice"},
                                                            {"confidence", 0.93},
                                                            {"reasoning", "Has a total"},
                                                            {"parsed_json", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}},
                                                            {"metadata", {{"k", "v"}}}});
    // The rows below each stop at a different point: no source path, a path outside the grant, no
    // Markdown, an excluded name, a file that was not created.
    const std::string no_source = backend_->insert_file({{"parsed_md", "x"}});
    const std::string not_granted = backend_->insert_file({{"source_path", outside.string()}, {"parsed_md", "x"}});
    const std::string no_md = backend_->insert_file({{"source_path", b.string()}});
    const std::string excluded = backend_->insert_file({{"source_path", lock.string()}, {"parsed_md", "x"}});
    const std::string gone = backend_->insert_file({{"source_path", (docs / "gone.txt").string()}, {"parsed_md", "x"}});
    const std::string unknown = "00000000-0000-4000-8000-0000000000ff";

    testing::HeadlessSession s(tmp.path());
    // Nothing to do: no token needed, nothing emitted.
    auto r = s.call("fetch_and_write_sidecars", write_request({}, nullptr));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    EXPECT_EQ(r["value"]["written"], Json::array());
    EXPECT_EQ(r["value"]["failed"], Json::array());
    EXPECT_EQ(r["value"]["operationId"].get<std::string>().size(), 36u);
    // One id is enough to make the token required, and the call fails as a whole without sending a
    // progress event.
    r = s.call("fetch_and_write_sidecars", write_request({with_sidecar}, nullptr));
    EXPECT_EQ(r["error"].dump(), R"({"PathValidation":"grant_token is required"})");
    EXPECT_TRUE(progress_events(s, 0).empty());

    const std::string token = grant(s);
    const std::vector<std::string> ids = {with_sidecar, no_source, not_granted, no_md,
                                          excluded,     gone,      unknown,     "bad id!"};

    // The cache is off until a retention setting arrives: checked files are only available.
    std::size_t seen = s.events().size();
    r = s.call("fetch_and_write_sidecars", write_request(ids, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    const Json off = r["value"];
    EXPECT_EQ(off["written"], Json::array());
    // Listed as available, though its progress event further down says skipped.
    EXPECT_EQ(off["available"], Json::array({with_sidecar}));
    EXPECT_EQ(off["skipped"], Json::array({no_source, not_granted, no_md, excluded, gone, unknown}));
    EXPECT_EQ(
        off["failed"].dump(),
        Json::array({{{"fileId", "bad id!"}, {"error", "Path validation error: file_id contains unsafe characters"}}})
            .dump());
    // The folder must exist for this check, as is_empty throws otherwise, so the store was opened
    // even with its cache off.
    EXPECT_TRUE(fs::is_empty(store_root / "manifests"));

    auto events = progress_events(s, seen);
    // Ids that fail or are skipped get an event as well, so eight ids give eight events, counted 1
    // to 8.
    ASSERT_EQ(events.size(), ids.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i]["operationId"], off["operationId"]);
        EXPECT_EQ(events[i]["fileId"], ids[i]);
        EXPECT_EQ(events[i]["completedCount"], i + 1);
        EXPECT_EQ(events[i]["totalCount"], ids.size());
    }
    EXPECT_EQ(events[0].dump(), Json({{"operationId", off["operationId"]},
                                      {"fileId", with_sidecar},
                                      {"status", "skipped"},
                                      {"error", "Local sidecar cache is disabled"},
                                      {"completedCount", 1},
                                      {"totalCount", 8}})
                                    .dump());
    EXPECT_EQ(events[1]["error"], "No source_path (outside picked root)");
    EXPECT_EQ(events[2]["error"], "Path validation failed: Path outside granted access: " + outside.string());
    EXPECT_EQ(events[3]["error"], "No parsed_md");
    // The exclusion check brings its own prefix, so two stand in a row; the failed id at the end
    // has the inner one alone.
    EXPECT_EQ(events[4]["error"], "Path validation failed: Path validation error: Path is excluded from KQDW ingest");
    EXPECT_TRUE(events[5]["error"].get<std::string>().starts_with("Path validation failed: ")) << events[5].dump();
    EXPECT_EQ(events[6]["error"], "File not found");
    EXPECT_EQ(events[7]["status"], "failed");
    EXPECT_EQ(events[7]["error"], "Path validation error: file_id contains unsafe characters");

    // With a retention setting the sidecar is written, also twice for a repeated id.
    ASSERT_TRUE(s.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "30d"}})["ok"].get<bool>());
    seen = s.events().size();
    r = s.call("fetch_and_write_sidecars", write_request({with_sidecar, no_md, with_sidecar}, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    EXPECT_EQ(r["value"]["written"], Json::array({with_sidecar, with_sidecar}));
    EXPECT_EQ(r["value"]["skipped"], Json::array({no_md}));
    events = progress_events(s, seen);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["status"], "written");
    EXPECT_TRUE(events[0]["error"].is_null());
    EXPECT_EQ(s.finish(), 0);

    // What the store holds, in its on-disk form.
    testing::FakeClock clock;
    const auto store = *sidecar::open_sidecar_store(store_root, clock);
    // The key depends on content and extension, not on the path or row id. Both writes above
    // therefore land on one key, and the count is 1 while the reply lists the id twice.
    const std::string key = compute_content_hash("alpha", "txt");
    EXPECT_EQ(store.entry_count(), 1u);
    EXPECT_TRUE(store.has_sidecar(key));
    // Outer members have a fixed order, while keys inside parsedJson are sorted. version and
    // schemaVersion are not among the inserted fields, so they are added on the way.
    EXPECT_EQ(
        *store.read_sidecar_json(key),
        R"({"version":1,"schemaVersion":"v1","classification":"invoice","confidence":0.93,"reasoning":"Has a total",)"
        R"("parsedJson":{"a":{"b":3,"y":2},"z":1},"metadata":{"k":"v"}})");
    EXPECT_EQ(*store.read_sidecar_markdown(key), "# A");
    const auto entry = *store.entry(key);
    EXPECT_EQ(entry.classification, "invoice");
    EXPECT_EQ(entry.schema_version, "v1");
    EXPECT_TRUE(fs::exists(store_root / "manifests" / sidecar::manifest_file_name(key)));
}

TEST_F(SidecarCommands, StoreAndWriteFailuresFailOnlyTheirFiles) {
    const fs::path a = file("docs/a.txt", "alpha");
    const std::string ok_row = backend_->insert_file({{"source_path", a.string()}, {"parsed_md", "# A"}});
    const std::string no_source = backend_->insert_file({{"parsed_md", "x"}});
    testing::HeadlessSession s(tmp.path());
    const std::string token = grant(s);

    // The store's folder is taken by a file: files that reach the store step fail, each asking again.
    fs::create_directories(store_root.parent_path());
    testing::write_file(store_root, "in the way");
    // The middle id is settled before the store is needed, as its row has no source path, so it is
    // skipped while its neighbours fail. The call itself still answers ok.
    auto r = s.call("fetch_and_write_sidecars", write_request({ok_row, no_source, ok_row}, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    const Json open_failure = {{"fileId", ok_row}, {"error", "IO error: Not a directory (os error 20)"}};
    EXPECT_EQ(r["value"]["failed"].dump(), Json::array({open_failure, open_failure}).dump());
    EXPECT_EQ(r["value"]["skipped"], Json::array({no_source}));

    // Once the store opens, a failing cache write fails the file with the row's own prefix.
    fs::remove(store_root);
    // Turns the cache on; with it off the file would end up as available and the blocked write
    // would not be reached.
    ASSERT_TRUE(s.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "forever"}})["ok"].get<bool>());
    testing::write_file(store_root / "cache/tmp", "in the way");
    const std::size_t seen = s.events().size();
    r = s.call("fetch_and_write_sidecars", write_request({ok_row}, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    const std::string cause =
        "File system error: Sidecar cache write failed: Failed to create cache directory for "
        "temporary files, at " +
        (store_root / "cache/tmp").string();
    // The reply puts `Failed to write sidecar: ` before the cause; the progress event carries the
    // cause alone.
    EXPECT_EQ(r["value"]["failed"].dump(),
              Json::array({{{"fileId", ok_row}, {"error", "Failed to write sidecar: " + cause}}}).dump());
    const auto events = progress_events(s, seen);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["status"], "failed");
    EXPECT_EQ(events[0]["error"], cause);

    // With the obstacle gone the same session and token succeed, so the earlier failure does not
    // stick to the file.
    fs::remove(store_root / "cache/tmp");
    r = s.call("fetch_and_write_sidecars", write_request({ok_row}, token));
    EXPECT_EQ(r["value"]["written"], Json::array({ok_row}));
    EXPECT_EQ(s.finish(), 0);
}

TEST_F(SidecarCommands, RehydrateSendsTheStoredSidecar) {
    const fs::path a = file("docs/a.txt", "alpha");
    // Same bytes and extension as a.txt, hence the same key: the entry stored for a.txt is found
    // for this path too.
    const fs::path copy = file("docs/sub/copy.txt", "alpha");
    const fs::path bare = file("docs/bare.txt", "bare");
    const fs::path v2 = file("docs/v2.txt", "version two");
    const fs::path broken = file("docs/broken.txt", "broken json");
    const fs::path no_sidecar = file("docs/none.txt", "nothing stored");
    // Shares the content of a.txt, so a sidecar exists for it and the refusal rests on the name.
    const fs::path lock = file("docs/~$a.txt", "alpha");
    {
        // The block ends this store's life before the session opens the same folder.
        testing::FakeClock clock;
        const auto store = *sidecar::open_sidecar_store(store_root, clock);
        ASSERT_TRUE(store.write_sidecar_entry(
            a,
            R"({"version":1,"classification":"receipt","confidence":0.5,"reasoning":"r","parsedJson":{"t":[1,2]},"metadata":{"m":true}})",
            "# Alpha \xff"));
        ASSERT_TRUE(store.write_sidecar_entry(bare, R"({"version":1})", "just text"));
        // The store accepts an unknown version and text that is not JSON; both are refused later,
        // when the command reads them.
        ASSERT_TRUE(store.write_sidecar_entry(v2, R"({"version":2})", "md"));
        ASSERT_TRUE(store.write_sidecar_entry(broken, "not json", "md"));
    }
    const std::string target = backend_->insert_file({{"source_path", copy.string()}});
    const std::string bare_target = backend_->insert_file({{"classification", "old"}});

    testing::HeadlessSession s(tmp.path());
    const std::string token = grant(s);

    auto r = s.call("rehydrate_file_from_sidecar", local_request(target, copy, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    EXPECT_TRUE(r["value"].is_null());
    auto row = backend_->file_row(target);
    // ef bf bd is U+FFFD in UTF-8, put in place of the 0xff byte.
    EXPECT_EQ(row["parsed_md"], "# Alpha \xef\xbf\xbd");
    EXPECT_EQ(row["classification"], "receipt");
    EXPECT_EQ(row["confidence"], 0.5);
    EXPECT_EQ(row["reasoning"], "r");
    EXPECT_EQ(row["parsed_json"].dump(), R"({"t":[1,2]})");
    EXPECT_EQ(row["metadata"].dump(), R"({"m":true})");

    r = s.call("rehydrate_file_from_sidecar", local_request(bare_target, bare, token));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    row = backend_->file_row(bare_target);
    EXPECT_EQ(row["parsed_md"], "just text");
    // The sidecar has no classification, and the row's `old` is replaced by null instead of being
    // kept: rehydrating also clears what the sidecar lacks.
    EXPECT_TRUE(row["classification"].is_null());
    EXPECT_TRUE(row["confidence"].is_null());
    EXPECT_TRUE(row["parsed_json"].is_null());

    // Some pairs pin the order of checks. A null token is refused as missing, while an empty one
    // counts as present and fails against the grant. An empty file_id is reported for a.txt, but
    // for a file with nothing stored the missing Markdown comes first, so the store is read before
    // the id is checked.
    const std::vector<std::pair<Json, std::string>> refusals = {
        {local_request(target, a, nullptr), R"({"PathValidation":"grant_token is required"})"},
        {local_request(target, a, ""), Json({{"PathOutsideGrant", a.string()}}).dump()},
        {local_request(target, tmp / "outside/x.txt", token),
         Json({{"PathOutsideGrant", (tmp / "outside/x.txt").string()}}).dump()},
        {local_request(target, docs / "missing.txt", token),
         R"x({"PathValidation":"Failed to read metadata: No such file or directory (os error 2)"})x"},
        {local_request(target, lock, token), R"({"PathValidation":"Path is excluded from KQDW ingest"})"},
        {local_request(target, docs / "sub", token), R"x({"FileSystem":"Is a directory (os error 21)"})x"},
        {local_request(target, no_sidecar, token), R"({"PathValidation":"Sidecar markdown not found in store"})"},
        {local_request(target, v2, token), R"({"PathValidation":"Unsupported sidecar version: 2"})"},
        {local_request("", a, token), R"({"PathValidation":"file_id must not be empty"})"},
        {local_request("", no_sidecar, token), R"({"PathValidation":"Sidecar markdown not found in store"})"},
    };
    for (const auto& [request, error] : refusals) {
        r = s.call("rehydrate_file_from_sidecar", request);
        EXPECT_FALSE(r["ok"].get<bool>()) << request.dump();
        EXPECT_EQ(r["error"].dump(), error) << request.dump();
    }
    // `not json` starts like null, so the parser stops at the o in column 2. The rest of its
    // message is not compared.
    r = s.call("rehydrate_file_from_sidecar", local_request(target, broken, token));
    EXPECT_TRUE(r["error"]["PathValidation"].get<std::string>().starts_with(
        "Invalid .bot.json: parse error at line 1, column 2"))
        << r.dump();

    // Takes one key out of a request that is otherwise complete. The error is plain text from
    // reading the arguments, not a tagged object from the command.
    Json missing_path = local_request(target, a, token);
    missing_path["request"].erase("localPath");
    r = s.call("rehydrate_file_from_sidecar", missing_path);
    EXPECT_EQ(r["error"],
              "invalid args `request` for command `rehydrate_file_from_sidecar`: missing field `localPath`");
    EXPECT_EQ(s.finish(), 0);
}

}  // namespace
}  // namespace ondrel

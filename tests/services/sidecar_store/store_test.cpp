/*
 * Checks the sidecar store on a real folder. A write hashes the local file to a key, stores an
 * envelope and a markdown text in the cache, and records them in a manifest file and in an index
 * in memory. Opening clears stale temporaries and rebuilds that index from the manifests, so many
 * tests place files first and open afterwards. Reads go through the index and its flags before the
 * cache. The last tests write from several threads and from a process killed part way.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/time/rfc3339.hpp"
#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/cache.hpp"
#include "services/sidecar_store/paths.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sorted because a directory iterator gives no fixed order, which lets callers compare with a
// literal list.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class SidecarStoreTest : public ::testing::Test {
protected:
    testing::TempDir tmp;
    testing::FakeClock clock;
    // Two levels below the temporary folder and not created here, so opening has to create the
    // parents as well.
    fs::path root = tmp / "data/sidecars";

    SidecarStore open() {
        auto s = open_sidecar_store(root, clock);
        // A failed open is reported with its reason first, but the line below still reads the
        // result, so this helper suits only stores that are expected to open.
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().debug());
        return *s;
    }
    fs::path local(const std::string& name, const std::string& bytes) {
        const fs::path p = tmp / "files" / name;
        fs::create_directories(p.parent_path());
        testing::write_file(p, bytes);
        return p;
    }
};

TEST_F(SidecarStoreTest, FirstOpenCreatesPrivateFolders) {
    const SidecarStore store = open();
    EXPECT_EQ(store.entry_count(), 0u);
    for (const fs::path& dir : {root, root / "manifests", root / "cache"}) {
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        // Owner access alone, mode 0700; the mask drops bits outside the ordinary permissions.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
    }
}

TEST_F(SidecarStoreTest, OpenSweepsTemporariesAndLoadsOnlyManifests) {
    fs::create_directories(root / "manifests");
    ManifestEntry e{
        "k1", std::nullopt, std::nullopt, 1, true, true, "2025-01-01T00:00:00+00:00", "2025-01-01T00:00:00+00:00"};
    testing::write_file(root / "manifests/valid.json", serialize_manifest_entry(e));
    // Two of these six, ".abc.tmp" and ".tmp", match the temporary pattern and are deleted. The
    // other four stay on disk unread, and none of the broken texts makes the open fail.
    for (const char* name : {".abc.tmp", "abc.tmp", "notes.txt", ".hidden.json", "upper.JSON", ".tmp"}) {
        testing::write_file(root / "manifests" / name, "{broken");
    }
    const SidecarStore store = open();
    EXPECT_EQ(names_in(root / "manifests"),
              (std::vector<std::string>{".hidden.json", "abc.tmp", "notes.txt", "upper.JSON", "valid.json"}));
    EXPECT_EQ(store.entry_count(), 1u);
    EXPECT_EQ(store.entry("k1"), e);
}

TEST_F(SidecarStoreTest, AnUnreadableManifestIsSkipped) {
    fs::create_directories(root / "manifests");
    ManifestEntry e{"k1", "invoice", "v1", 1, true, true, "a", "b"};
    // Two manifests carry the same key and collapse into one entry. The broken file and the folder
    // with a manifest name are passed over without failing the open, and the broken file is not
    // deleted.
    testing::write_file(root / "manifests/good.json", serialize_manifest_entry(e));
    testing::write_file(root / "manifests/broken.json", "{\"content_hash\":");
    testing::write_file(root / "manifests/second.json", serialize_manifest_entry(e));
    fs::create_directories(root / "manifests/folder.json");
    const SidecarStore store = open();
    EXPECT_EQ(store.entry_count(), 1u);
    EXPECT_TRUE(store.has_sidecar("k1"));
    EXPECT_TRUE(fs::exists(root / "manifests/broken.json"));
}

TEST_F(SidecarStoreTest, WriteStoresDocumentsAndManifest) {
    const SidecarStore store = open();
    const fs::path file = local("a.txt", "hello");
    // The classification and schema version in the manifest are taken out of this envelope, while
    // the envelope text itself is stored and read back unchanged.
    const std::string envelope = R"({"version":1,"schemaVersion":"v1","classification":"invoice","confidence":0.93})";
    clock.set_wall(std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + 5h + 6min + 7s + 123456700ns);
    const auto written = store.write_sidecar_entry(file, envelope, "# F1");
    ASSERT_TRUE(written.has_value()) << written.error().debug();

    const std::string key = "ea8f163db38682925e4491c5e58d4bb3506ef8c14eb78a86e908c5624a67200f";
    const ManifestEntry expected{key,
                                 "invoice",
                                 "v1",
                                 1,
                                 true,
                                 true,
                                 "2025-03-04T05:06:07.123456700+00:00",
                                 "2025-03-04T05:06:07.123456700+00:00"};
    EXPECT_EQ(*written, expected);
    EXPECT_EQ(store.entry(key), expected);
    EXPECT_TRUE(store.has_sidecar(key));
    // The file name is the hash of the content key, not the content key itself, which appears
    // inside the manifest.
    EXPECT_EQ(
        testing::read_file(root / "manifests/6cd17c61c7e42c50586ee5f3f54dbc4f809f71073fc176ed2ae865103dd33625.json"),
        serialize_manifest_entry(expected));
    EXPECT_EQ(*store.read_sidecar_json(key), envelope);
    EXPECT_EQ(*store.read_sidecar_markdown(key), "# F1");
    // The lock entry is dropped once the write is done, so the lock table does not grow with each
    // key written.
    EXPECT_FALSE(store.holds_key_lock(key));
    EXPECT_EQ(names_in(root / "manifests").size(), 1u);

    // A second write keeps the first creation time.
    clock.advance(90s);
    // Another path with the same bytes and extension leads to the same key, so this updates the
    // first entry. 05:06:07 plus 90 seconds gives 05:07:37. The new envelope has no classification
    // and the old one is not carried over.
    const auto again = store.write_sidecar_entry(local("copy.txt", "hello"), R"({"version":1})", "# F2");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->created_at, expected.created_at);
    EXPECT_EQ(again->updated_at, "2025-03-04T05:07:37.123456700+00:00");
    EXPECT_EQ(again->classification, std::nullopt);
    EXPECT_EQ(*store.read_sidecar_markdown(key), "# F2");

    // After removal a new write starts a new creation time.
    ASSERT_TRUE(store.remove_sidecar_entry(key));
    EXPECT_FALSE(store.has_sidecar(key));
    EXPECT_EQ(*store.read_sidecar_markdown(key), std::nullopt);
    EXPECT_TRUE(names_in(root / "manifests").empty());
    clock.advance(10s);
    const auto third = store.write_sidecar_entry(file, envelope, "# F3");
    ASSERT_TRUE(third.has_value());
    // The old creation time went away with the manifest, so the write at 05:07:37 plus 10 seconds
    // sets both times anew.
    EXPECT_EQ(third->created_at, "2025-03-04T05:07:47.123456700+00:00");

    // Reopening finds the same entry.
    const auto reopened = open_sidecar_store(root, clock);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->entry(key), *third);
}

TEST_F(SidecarStoreTest, FailuresOfTheLocalFileAndRemovalOfAbsentContent) {
    const SidecarStore store = open();
    const auto missing = store.write_sidecar_entry(tmp / "nope.txt", "{}", "x");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), AppError::file_system("No such file or directory (os error 2)"));
    // Removing a key that is not stored succeeds, so callers need not check first, and it leaves
    // no lock entry behind.
    EXPECT_TRUE(store.remove_sidecar_entry("not-stored").has_value());
    EXPECT_FALSE(store.holds_key_lock("not-stored"));
}

TEST_F(SidecarStoreTest, ReadsFollowTheManifestFlags) {
    fs::create_directories(root / "manifests");
    ManifestEntry e{"k", std::nullopt, std::nullopt, 1, true, false, "a", "b"};
    testing::write_file(root / "manifests/m.json", serialize_manifest_entry(e));
    // Both documents are put straight into the cache, so the markdown exists although the manifest
    // says it does not. The flag wins and the read gives nothing.
    ASSERT_TRUE(sidecar_cache_write(root / "cache", sidecar_json_key("k"), "{\"version\":1}", clock));
    ASSERT_TRUE(sidecar_cache_write(root / "cache", sidecar_md_key("k"), "md", clock));
    const SidecarStore store = open();
    EXPECT_FALSE(store.has_sidecar("k"));
    EXPECT_EQ(*store.read_sidecar_markdown("k"), std::nullopt);
    EXPECT_EQ(*store.read_sidecar_json("k"), "{\"version\":1}");
    // A document removed behind the store's back reads as absent.
    ASSERT_TRUE(sidecar_cache_remove(root / "cache", sidecar_json_key("k"), clock));
    // The opposite case: the flag is set but the document is gone, which reads as absent and not
    // as an error.
    EXPECT_EQ(*store.read_sidecar_json("k"), std::nullopt);
}

TEST_F(SidecarStoreTest, InvalidUtf8DocumentsReadLossily) {
    fs::create_directories(root / "manifests");
    testing::write_file(root / "manifests/m.json",
                        serialize_manifest_entry({"k/x", std::nullopt, std::nullopt, 1, true, true, "a", "b"}));
    // The byte 0xff is not valid UTF-8 and is read back as the replacement character, bytes ef bf
    // bd. The literal is split because b is a hex digit and would otherwise be taken into the
    // escape.
    ASSERT_TRUE(sidecar_cache_write(root / "cache", sidecar_md_key("k/x"),
                                    "a\xff"
                                    "b",
                                    clock));
    const SidecarStore store = open();
    // Lookups normalise the key they are given.
    EXPECT_TRUE(store.has_sidecar("k\\x"));
    EXPECT_EQ(store.read_sidecar_markdown("k\\x").value(),
              "a\xef\xbf\xbd"
              "b");
}

TEST_F(SidecarStoreTest, SameContentFromTwoThreadsWritesOneAfterTheOther) {
    const SidecarStore store = open();
    const fs::path a = local("a.txt", "shared bytes");
    const fs::path b = local("b.txt", "shared bytes");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            // Even and odd threads use different files with equal bytes, so all eight writes
            // compete for one key. Which markdown ends up stored depends on timing, so it is not
            // checked.
            if (store.write_sidecar_entry(i % 2 ? a : b, R"({"version":1})", "md " + std::to_string(i))) ++ok;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
    const std::string key = compute_content_hash("shared bytes", "txt");
    EXPECT_EQ(store.entry_count(), 1u);
    EXPECT_TRUE(store.has_sidecar(key));
    EXPECT_FALSE(store.holds_key_lock(key));
    EXPECT_EQ(names_in(root / "manifests").size(), 1u);
}

// A writer killed at any moment leaves complete entries and at most a stale temporary, never a
// half-written manifest that the next open would load.
TEST_F(SidecarStoreTest, KilledWriterLeavesOnlyCompleteEntries) {
    // Created before the fork so that the child can write its source files at once.
    fs::create_directories(tmp / "files");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return into the test framework, which would run the remaining tests and
    // cleanup twice. It leaves through _exit on failure and otherwise loops until it is killed.
    if (child == 0) {
        testing::FakeClock child_clock;
        auto store = open_sidecar_store(root, child_clock);
        if (!store) ::_exit(2);
        // Large enough to give each write a noticeable length, which makes it likely that the kill
        // lands inside one.
        const std::string big_md(200000, 'm');
        // Fifty different contents are written in turn. From round 50 on the keys repeat, so the
        // kill may also land while an existing entry is being replaced.
        for (int i = 0;; ++i) {
            const fs::path p = tmp / "files" / ("f" + std::to_string(i % 50) + ".txt");
            testing::write_file(p, "content " + std::to_string(i % 50));
            (void)store->write_sidecar_entry(p, R"({"version":1,"classification":"receipt"})",
                                             big_md + std::to_string(i));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::size_t manifests = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // The child may not have created the folder yet. With the error code the iterator is
        // simply empty, and the loop polls again.
        std::error_code ec;
        manifests = 0;
        for (const auto& e : fs::directory_iterator(root / "manifests", ec))
            manifests += is_manifest_file_name(e.path().filename().string());
        // Enough entries to check, while the child keeps writing until the signal arrives.
        if (manifests >= 30) break;
        std::this_thread::sleep_for(5ms);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Holds only if the signal ended the child; a failed open would have exited with status 2
    // instead.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(manifests, 30u);

    std::vector<std::string> complete;
    // The folder is read before the store is opened again, so this sees just what the killed
    // process left. Each file with a manifest name must parse in full and be named after the key
    // it contains.
    for (const auto& e : fs::directory_iterator(root / "manifests")) {
        const std::string name = e.path().filename().string();
        if (!is_manifest_file_name(name)) continue;
        const auto parsed = parse_manifest_entry(testing::read_file(e.path()));
        ASSERT_TRUE(parsed.has_value()) << name << ": " << parsed.error();
        EXPECT_EQ(name, manifest_file_name(parsed->content_hash));
        complete.push_back(parsed->content_hash);
    }

    const SidecarStore store = open();
    for (const auto& name : names_in(root / "manifests")) EXPECT_FALSE(is_stale_temp_manifest_name(name)) << name;
    // Each manifest found on disk was loaded, and no entry came from anywhere else.
    EXPECT_EQ(store.entry_count(), complete.size());
    for (const auto& key : complete) {
        ASSERT_TRUE(store.has_sidecar(key)) << key;
        const auto md = store.read_sidecar_markdown(key);
        ASSERT_TRUE(md.has_value()) << md.error().debug();
        ASSERT_TRUE(md->has_value());
        // The number after the 200000 letters depends on the round that wrote last, so only the
        // fixed part is compared.
        EXPECT_EQ((*md)->substr(0, 200000), std::string(200000, 'm'));
        const auto json = store.read_sidecar_json(key);
        ASSERT_TRUE(json.has_value() && json->has_value());
        EXPECT_EQ(**json, R"({"version":1,"classification":"receipt"})");
    }
}

}  // namespace
}  // namespace ondrel::sidecar

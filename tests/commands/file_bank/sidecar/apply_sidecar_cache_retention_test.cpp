/*
 * Sends retention settings to a headless session and judges the outcome by which manifest files
 * remain on disk. The store is filled beforehand with backdated entries, in the folder the session
 * opens under the same temp path. The calls of a test share one session, so their order matters:
 * an answer depends on the setting recorded before it. The first test moves from no setting to one
 * that prunes; the second shows that a setting is kept even when the store cannot be opened.
 */
#include <gtest/gtest.h>

#include "services/sidecar_store/paths.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/headless_session.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Json;

// Seeds the store the child will open: one entry written 10 days ago, one an hour ago.
struct SeededStore {
    std::string old_key, recent_key;
    fs::path root;
};

// Writes through the store's own code with a fake clock, so the entries get their ages without
// waiting. Ages are counted back from the real time because the session is not handed this clock.
SeededStore seed(const testing::TempDir& tmp) {
    SeededStore s;
    s.root = tmp / "data/com.ondrel.app/sidecars";
    testing::FakeClock clock;
    auto store = *sidecar::open_sidecar_store(s.root, clock);
    const auto now = std::chrono::system_clock::now();
    const auto write = [&](const std::string& name, std::chrono::system_clock::time_point when) {
        const fs::path file = tmp / "files" / (name + ".txt");
        fs::create_directories(file.parent_path());
        testing::write_file(file, name);
        // Must come before the write, which takes its time from this clock.
        clock.set_wall(when);
        return store.write_sidecar_entry(file, R"({"version":1})", "# " + name)->content_hash;
    };
    // 240h is ten days: past a limit of 7d (168h) but within 30d (720h). The 1h entry is within
    // both, and within 1d.
    s.old_key = write("old", now - 240h);
    s.recent_key = write("recent", now - 1h);
    return s;
}

bool has_manifest(const SeededStore& s, const std::string& key) {
    return fs::exists(s.root / "manifests" / sidecar::manifest_file_name(key));
}

TEST(ApplySidecarCacheRetention, PrunesUnderTheRecordedPolicy) {
    testing::TempDir tmp;
    const SeededStore s = seed(tmp);
    testing::HeadlessSession session(tmp.path());

    // Nothing recorded yet: Never, nothing removed.
    auto a = session.call("apply_sidecar_cache_retention", Json::object());
    ASSERT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_TRUE(a["value"].is_null());
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", nullptr}});
    EXPECT_TRUE(a["ok"].get<bool>());
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "forever"}});
    EXPECT_TRUE(a["ok"].get<bool>());
    EXPECT_TRUE(has_manifest(s, s.old_key));

    // The spaces around 30d are tolerated, and 240h is under 720h, so the old entry stays.
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", " 30d "}});
    EXPECT_TRUE(a["ok"].get<bool>());
    EXPECT_TRUE(has_manifest(s, s.old_key));

    // A rejected text leaves 30d in force; then 7d prunes the ten-day-old entry only.
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "07d"}});
    // The answer is ok even for a rejected text, so the manifest is the evidence: read as 7d, it
    // would have removed the 240h entry.
    EXPECT_TRUE(a["ok"].get<bool>());
    EXPECT_TRUE(has_manifest(s, s.old_key));
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "7d"}});
    EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_FALSE(has_manifest(s, s.old_key));
    EXPECT_TRUE(has_manifest(s, s.recent_key));

    // A number fails while the arguments are read, so the error is plain text instead of a tagged
    // object.
    a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", 5}});
    EXPECT_EQ(a["error"],
              "invalid args `sidecarCacheRetention` for command `apply_sidecar_cache_retention`: "
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(session.finish(), 0);

    // Reopening the store finds only the recent entry.
    testing::FakeClock clock;
    const auto reopened = *sidecar::open_sidecar_store(s.root, clock);
    EXPECT_FALSE(reopened.has_sidecar(s.old_key));
    EXPECT_TRUE(reopened.has_sidecar(s.recent_key));
}

TEST(ApplySidecarCacheRetention, AStoreThatCannotOpenStillRecordsThePolicy) {
    testing::TempDir tmp;
    testing::HeadlessSession session(tmp.path());
    // The store's folder is taken by a file.
    fs::create_directories(session.data_home() / "com.ondrel.app");
    testing::write_file(session.data_home() / "com.ondrel.app/sidecars", "not a folder");
    auto a = session.call("apply_sidecar_cache_retention", {{"sidecarCacheRetention", "1d"}});
    ASSERT_FALSE(a["ok"].get<bool>());
    EXPECT_EQ(a["error"].dump(), R"x({"Io":"Not a directory (os error 20)"})x");

    // Once the folder can be made, the recorded 1d applies without being sent again.
    fs::remove(session.data_home() / "com.ondrel.app/sidecars");
    const SeededStore s = seed(tmp);
    // No setting is passed: 240h exceeds the recorded 24h and 1h does not.
    a = session.call("apply_sidecar_cache_retention", Json::object());
    EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    EXPECT_FALSE(has_manifest(s, s.old_key));
    EXPECT_TRUE(has_manifest(s, s.recent_key));
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace ondrel

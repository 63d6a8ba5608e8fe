/*
 * Checks how long sidecars are kept, from the setting's text to the removal of entries. The text
 * is parsed into a retention, a number of days gives a cutoff before the current time, and entries
 * last updated strictly before that cutoff are selected and removed from the store. Where a time
 * cannot be read or a limit does not apply, the entry is kept. The pruning tests use real stores
 * whose write times are set through a fake clock.
 */
#include <gtest/gtest.h>

#include "services/sidecar_store/manifest.hpp"
#include "services/sidecar_store/paths.hpp"
#include "services/sidecar_store/registry.hpp"
#include "services/sidecar_store/retention.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sidecar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(RetentionGrammar, Table) {
    // Outer white space is trimmed, including the ideographic and no-break spaces, while inner
    // spaces and other letter cases are refused. A leading zero is refused in "07d" but accepted
    // after a plus sign, and zero days is refused in both forms. The largest count is 4294967295,
    // the top of an unsigned 32-bit number; one more is refused rather than wrapped.
    const std::vector<std::pair<std::string, std::optional<SidecarRetention>>> cases = {
        {"never", SidecarRetention::never()},
        {" \tnever\u3000", SidecarRetention::never()},
        {"Never", std::nullopt},
        {"NEVER", std::nullopt},
        {"forever", SidecarRetention::forever()},
        {"1d", SidecarRetention::for_days(1)},
        {"30d", SidecarRetention::for_days(30)},
        {"+7d", SidecarRetention::for_days(7)},
        {"+07d", SidecarRetention::for_days(7)},
        {"07d", std::nullopt},
        {"0d", std::nullopt},
        {"+0d", std::nullopt},
        {"-1d", std::nullopt},
        {"d", std::nullopt},
        {"+d", std::nullopt},
        {"7", std::nullopt},
        {"7D", std::nullopt},
        {"7 days", std::nullopt},
        {"7 d", std::nullopt},
        {"1.5d", std::nullopt},
        {"++7d", std::nullopt},
        {"4294967295d", SidecarRetention::for_days(4294967295u)},
        {"4294967296d", std::nullopt},
        {"99999999999999999999d", std::nullopt},
        {"", std::nullopt},
        {" \u00a0 ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_retention(text), expected) << text;
}

TEST(CachePolicy, StartsNeverAndIgnoresInvalidTexts) {
    SidecarCachePolicy policy;
    EXPECT_EQ(policy.read(), SidecarRetention::never());
    policy.set("  never ");
    EXPECT_EQ(policy.text(), "never");
    policy.set("30d");
    // An invalid text leaves the previous setting in force, so the 30 days set just before still
    // apply.
    policy.set("07d");
    EXPECT_EQ(policy.read(), SidecarRetention::for_days(30));
    policy.set("forever");
    EXPECT_EQ(policy.read(), SidecarRetention::forever());
    policy.set("");
    EXPECT_EQ(policy.read(), SidecarRetention::forever());
}

TEST(ExpiredSelection, StrictlyBeforeTheCutoff) {
    // Offsets are resolved before comparing: 13:59:59+02:00 is 11:59:59Z and so expired, while
    // 14:00:00.5+02:00 is exactly the cutoff and so kept. One nanosecond decides between the first
    // two rows.
    const time::UtcInstant cutoff = *time::parse_rfc3339("2025-06-01T12:00:00.5Z");
    const std::vector<EntryTimestamp> snapshot = {
        {"equal", "2025-06-01T12:00:00.500000000+00:00"},
        {"one-ns-earlier", "2025-06-01T12:00:00.499999999+00:00"},
        {"offset-earlier", "2025-06-01T13:59:59+02:00"},
        {"offset-equal", "2025-06-01T14:00:00.5+02:00"},
        {"later", "2025-06-02T00:00:00+00:00"},
        {"empty", ""},
        {"not-a-time", "yesterday"},
        {"ancient", "1900-01-01T00:00:00Z"},
    };
    // Keys come back in the order of the snapshot. Empty and unreadable times are left out, so
    // they do not count as very old.
    EXPECT_EQ(select_expired_keys(snapshot, cutoff),
              (std::vector<std::string>{"one-ns-earlier", "offset-earlier", "ancient"}));
    EXPECT_TRUE(select_expired_keys({}, cutoff).empty());
}

TEST(ExpiredSelection, HugeDayCountsSelectNothing) {
    const time::UtcInstant now = *time::parse_rfc3339("2026-01-01T00:00:00Z");
    // This many days is over 11 million years, about 3.7e14 seconds, so the arithmetic needs 64
    // bits. The cutoff lands before year 0 and even the oldest time written with four year digits
    // is not earlier.
    const auto cutoff = retention_cutoff(now, 4294967295u);
    EXPECT_LT(cutoff, *time::parse_rfc3339("0000-01-01T00:00:00Z"));
    EXPECT_TRUE(select_expired_keys({{"k", "0000-01-01T00:00:00Z"}}, cutoff).empty());
    EXPECT_EQ(retention_cutoff(now, 1), (time::UtcInstant{now.seconds - 86400, 0}));
}

// Builds stores with entries of chosen ages. Each source file contains its own name, so the keys
// differ, and key_of hashes that file again, which means it has to stay in place during a test.
class Pruning : public ::testing::Test {
protected:
    testing::TempDir tmp;
    testing::FakeClock clock;
    fs::path root = tmp / "sidecars";
    time::UtcInstant now = *time::parse_rfc3339("2026-01-10T00:00:00Z");

    // A stored sidecar whose manifest was last written `age` before `now`.
    SidecarStore store_with(const std::vector<std::pair<std::string, std::chrono::seconds>>& ages) {
        auto store = *open_sidecar_store(root, clock);
        int i = 0;
        for (const auto& [name, age] : ages) {
            const fs::path file = tmp / (name + ".txt");
            testing::write_file(file, name);
            // The clock is set before the write because the write stamps updated_at from it. An
            // age of 86401 seconds is thus one second past a one-day limit.
            clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(now.seconds)) - age);
            EXPECT_TRUE(store.write_sidecar_entry(file, R"({"version":1})", "md" + std::to_string(i++)));
        }
        return store;
    }
    std::string key_of(const std::string& name) { return *hash_file(tmp / (name + ".txt")); }
};

TEST_F(Pruning, OneDayRemovesOnlyWhatIsOlder) {
    const auto store = store_with({{"old", 86401s}, {"young", 86399s}, {"exact", 86400s}});
    const auto pruned = prune_expired_sidecars(store, SidecarRetention::for_days(1), now);
    ASSERT_TRUE(pruned.has_value());
    // The cutoff is 86400 seconds back, and the entry written at exactly that moment survives
    // because the comparison is strict.
    EXPECT_EQ(*pruned, 1u);
    EXPECT_FALSE(store.has_sidecar(key_of("old")));
    EXPECT_TRUE(store.has_sidecar(key_of("young")));
    EXPECT_TRUE(store.has_sidecar(key_of("exact")));
    EXPECT_FALSE(fs::exists(root / "manifests" / manifest_file_name(key_of("old"))));
    EXPECT_EQ(*store.read_sidecar_markdown(key_of("old")), std::nullopt);
    // Reopening does not bring it back.
    EXPECT_FALSE(open_sidecar_store(root, clock)->has_sidecar(key_of("old")));
}

TEST_F(Pruning, NeverAndForeverKeepEverything) {
    const auto store = store_with({{"old", 1000 * 86400s}});
    EXPECT_EQ(*prune_expired_sidecars(store, SidecarRetention::never(), now), 0u);
    EXPECT_EQ(*prune_expired_sidecars(store, SidecarRetention::forever(), now), 0u);
    // A day limit that reaches back before any stored time behaves like no limit.
    EXPECT_EQ(*prune_expired_sidecars(store, SidecarRetention::for_days(4294967295u), now), 0u);
    EXPECT_TRUE(store.has_sidecar(key_of("old")));
}

TEST_F(Pruning, UnparsableTimesAreKept) {
    fs::create_directories(root / "manifests");
    // Written by hand because the store itself stamps times from its clock and would not produce
    // this text.
    testing::write_file(root / "manifests/x.json", serialize_manifest_entry({"odd", std::nullopt, std::nullopt, 1, true,
                                                                             true, "x", "not a time"}));
    const auto store = *open_sidecar_store(root, clock);
    EXPECT_EQ(*prune_expired_sidecars(store, SidecarRetention::for_days(1), now), 0u);
    EXPECT_TRUE(store.has_sidecar("odd"));
}

TEST_F(Pruning, ADamagedEntryStopsTheRun) {
    const auto store = store_with({{"a", 10 * 86400s}});
    const std::string key = key_of("a");
    // Damage the envelope's content file: the removal's read fails first.
    for (const auto& e : fs::recursive_directory_iterator(root / "cache/content-v2")) {
        if (e.is_regular_file() && testing::read_file(e.path()) == R"({"version":1})") fs::remove(e.path());
    }
    const auto pruned = prune_expired_sidecars(store, SidecarRetention::for_days(1), now);
    ASSERT_FALSE(pruned.has_value());
    EXPECT_EQ(pruned.error().kind(), AppErrorKind::FileSystem);
    // A failed removal leaves the entry in the index, so it is not lost from view with its
    // documents half removed. The key lock is given back on this failing path as well.
    EXPECT_TRUE(store.has_sidecar(key));
    EXPECT_FALSE(store.holds_key_lock(key));
}

}  // namespace
}  // namespace ondrel::sidecar

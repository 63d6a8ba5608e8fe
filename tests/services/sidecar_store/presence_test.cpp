/*
 * Checks whether a file is reported as having a sidecar. The answer follows the current bytes of
 * the file, which are hashed to a key and looked up in the store, so it is shared by copies and
 * lost when the file changes. The list form does the same for many paths on a task pool and
 * returns a map from path to flag.
 */
#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "services/sidecar_store/presence.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sidecar {
namespace {

namespace fs = std::filesystem;

class Presence : public ::testing::Test {
protected:
    testing::TempDir tmp;
    testing::FakeClock clock;
    TaskPool pool{8, "presence-test"};
    // Members are built in declaration order, so the folder and the clock must stay above the
    // store that is opened with them.
    SidecarStore store = *open_sidecar_store(tmp / "sidecars", clock);

    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = tmp / "files" / name;
        fs::create_directories(p.parent_path());
        testing::write_file(p, bytes);
        return p.string();
    }
};

TEST_F(Presence, CompleteSidecarsOfTheCurrentContentOnly) {
    const auto with = file("with.txt", "analysed");
    const auto copy = file("elsewhere/copy.txt", "analysed");
    const auto other = file("other.txt", "not analysed");
    ASSERT_TRUE(store.write_sidecar_entry(with, R"({"version":1})", "md"));

    EXPECT_EQ(sidecar_exists_for_file(store, with), std::make_pair(with, true));
    // The copy was not written itself; the same bytes and extension give it the same key.
    EXPECT_EQ(sidecar_exists_for_file(store, copy).second, true);
    EXPECT_EQ(sidecar_exists_for_file(store, other).second, false);
    // A missing file and a folder both answer false rather than raising an error.
    EXPECT_EQ(sidecar_exists_for_file(store, (tmp / "missing.txt").string()).second, false);
    EXPECT_EQ(sidecar_exists_for_file(store, (tmp / "files").string()).second, false);

    testing::write_file(with, "changed");
    EXPECT_EQ(sidecar_exists_for_file(store, with).second, false);
}

TEST_F(Presence, ListsWithBoundedConcurrency) {
    EXPECT_TRUE(sidecar_flags_for_paths(store, {}, pool).empty());
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) paths.push_back(file("f" + std::to_string(i) + ".txt", "bytes " + std::to_string(i)));
    ASSERT_TRUE(store.write_sidecar_entry(paths[3], R"({"version":1})", "md"));
    ASSERT_TRUE(store.write_sidecar_entry(paths[17], R"({"version":1})", "md"));
    // A repeated path shares one map entry, so 21 paths give 20 flags.
    paths.push_back(paths[3]);
    const auto flags = sidecar_flags_for_paths(store, paths, pool);
    EXPECT_EQ(flags.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(flags.at(paths[i]), i == 3 || i == 17) << i;
}

TEST_F(Presence, HalfStoredEntryIsFalse) {
    const auto path = file("half.txt", "half");
    fs::create_directories(tmp / "half/manifests");
    const std::string key = compute_content_hash("half", "txt");
    // The manifest claims JSON but no markdown, and both are needed for a true answer.
    testing::write_file(tmp / "half/manifests/m.json",
                        serialize_manifest_entry({key, std::nullopt, std::nullopt, 1, true, false, "a", "b"}));
    const auto half = *open_sidecar_store(tmp / "half", clock);
    EXPECT_FALSE(sidecar_exists_for_file(half, path).second);
}

}  // namespace
}  // namespace ondrel::sidecar

// A folder of a checked file swapped for a link before its sidecar is written: the content key is that
// of the checked file, or the write fails; no manifest ever names an outside file's content.
#include <gtest/gtest.h>

#include <filesystem>

#include "services/file_bank/content_key.hpp"
#include "services/fs/checked_roots.hpp"
#include "services/sidecar_store/store.hpp"
#include "support/fake_clock.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::sidecar {
namespace {

namespace fs = std::filesystem;

struct SwapCase {
    const char* name;
    const char* swapped;  // below the test folder
    const char* link_to;  // as written in the link; empty: the outside folder's absolute path
    bool written;         // the checked file's key is written; otherwise the write fails
};

class SidecarLinkSwap : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SidecarLinkSwap, TheManifestNeverCarriesTheOutsideFilesKey) {
    const SwapCase& c = GetParam();
    testing::TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path docs = base / "Docs";
    testing::write_file(docs / "sub/f.txt", "granted");
    testing::write_file(base / "outside/f.txt", "outside");
    testing::write_file(base / "outside/sub/f.txt", "outside");
    testing::FakeClock clock;
    const auto store = open_sidecar_store(base / "sidecars", clock);
    ASSERT_TRUE(store);
    const std::string granted_key = compute_content_hash("granted", "txt");
    const std::string outside_key = compute_content_hash("outside", "txt");

    const CheckedRoots roots(hold_roots({docs}));
    const auto entry = roots.entry_for(docs / "sub/f.txt");
    ASSERT_TRUE(entry);
    fs::rename(base / c.swapped, base / "moved-away");
    fs::create_directory_symlink(*c.link_to ? fs::path(c.link_to) : base / "outside", base / c.swapped);

    const auto written = store->write_sidecar_entry(*entry, R"({"version":1})", "md");
    EXPECT_FALSE(store->entry(outside_key));
    if (c.written) {
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(written->content_hash, granted_key);
        EXPECT_TRUE(store->has_sidecar(granted_key));
    } else {
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), AppError::file_system("Path leads outside the folder it was checked in"));
        EXPECT_EQ(store->entry_count(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SidecarLinkSwap,
    ::testing::Values(SwapCase{"FileFolderToRelativeLinkOutside", "Docs/sub", "../outside", false},
                      SwapCase{"FileFolderToAbsoluteLinkOutside", "Docs/sub", "", false},
                      // The checked folder itself is held open: the file below it is the one hashed.
                      SwapCase{"CheckedFolderToSiblingLink", "Docs", "outside", true}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace ondrel::sidecar

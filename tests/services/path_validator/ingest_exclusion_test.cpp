#include <gtest/gtest.h>

#include "services/path_validator/ingest_exclusion.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

// The hidden flag is set by hand, so a test can claim it for a name that no file system would
// mark.
FileMeta file_meta(bool hidden = false) {
    FileMeta m;
    m.hidden = hidden;
    return m;
}
FileMeta dir_meta(bool hidden = false) {
    FileMeta m;
    m.is_dir = true;
    m.hidden = hidden;
    return m;
}

class HiddenFolders final : public HiddenAttributeProbe {
public:
    explicit HiddenFolders(std::vector<std::filesystem::path> hidden) : hidden_(std::move(hidden)) {}
    // Matches the exact path only. A file below a listed folder is not reported as hidden, so the
    // code under test has to ask about the parent folders itself.
    bool is_hidden(const std::filesystem::path& p) const override {
        for (const auto& h : hidden_) {
            if (h == p) return true;
        }
        return false;
    }

private:
    std::vector<std::filesystem::path> hidden_;
};

TEST(ExcludedFileName, Table) {
    // AGENTS.md is matched without regard to case but as a whole name, so a prefix or an added
    // suffix lets the file through. Thumbs.db and desktop.ini are not excluded by name.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"AGENTS.md", true},
        {"agents.md", true},
        {"Agents.MD", true},
        {"AGENTS.md.bak", false},
        {"my-AGENTS.md", false},
        {"~$Budget.xlsx", true},
        {".~lock.Budget.xlsx#", true},
        {"._photo.jpg", true},
        {".DS_Store", true},
        {".env", true},
        {"Thumbs.db", false},
        {"desktop.ini", false},
        {"", false},
        {"report.pdf", false},
    };
    for (const auto& [name, excluded] : cases) EXPECT_EQ(is_excluded_file_name(name, file_meta()), excluded) << name;
    // The hidden flag is enough by itself: Thumbs.db and the empty name are both kept in the table
    // above and excluded here.
    EXPECT_TRUE(is_excluded_file_name("Thumbs.db", file_meta(true)));
    EXPECT_TRUE(is_excluded_file_name("", file_meta(true)));
}

TEST(ExcludedFromIngest, FoldersNamesAndLinks) {
    testing::TempDir tmp;
    const auto root = tmp / "Root";
    std::filesystem::create_directories(root / "Archive");
    std::filesystem::create_directories(root / ".venv" / "lib");
    std::filesystem::create_directories(tmp / ".config" / "app");
    std::filesystem::create_directories(root / ".hiddenroot-sibling");
    testing::write_file(root / "Archive" / "x.pdf", "x");
    testing::write_file(root / ".venv" / "lib" / "m.py", "x");
    testing::write_file(tmp / ".config" / "app" / "t.pdf", "x");
    testing::write_file(root / "ok.pdf", "x");
    testing::write_file(root / "n\xff.pdf", "x");
    std::filesystem::create_symlink(tmp / ".config" / "app", root / "linked");

    // The root is not excluded even when its own metadata says hidden. Archive, further down,
    // carries the same metadata and is excluded because it lies below the root.
    EXPECT_FALSE(is_excluded_from_ingest(root, root, dir_meta(true)));
    EXPECT_FALSE(is_excluded_from_ingest(root / "ok.pdf", root, file_meta()));
    EXPECT_FALSE(is_excluded_from_ingest(root / "n\xff.pdf", root, file_meta()));
    EXPECT_TRUE(is_excluded_from_ingest(root / ".venv", root, dir_meta()));
    // m.py has an ordinary name and is excluded because of the .venv folder above it.
    EXPECT_TRUE(is_excluded_from_ingest(root / ".venv" / "lib" / "m.py", root, file_meta()));
    EXPECT_TRUE(is_excluded_from_ingest(root / "Archive", root, dir_meta(true)));
    // Reached through a link into a dot-named folder: the canonical pass judges the target.
    EXPECT_TRUE(is_excluded_from_ingest(root / "linked" / "t.pdf", root, file_meta()));
    // Vanished entries and roots are excluded.
    EXPECT_TRUE(is_excluded_from_ingest(root / "gone.pdf", root, file_meta()));
    // Here the file exists and just the root is missing.
    EXPECT_TRUE(is_excluded_from_ingest(root / "ok.pdf", tmp / "NoRoot", file_meta()));

    const HiddenFolders hidden({root / "Archive"});
    // Measured from Root, the hidden Archive lies between root and file, so x.pdf is excluded.
    // With Archive itself as the root, the same file is kept, since the root's own hidden state
    // does not count.
    EXPECT_TRUE(is_excluded_entry(root / "Archive" / "x.pdf", root, file_meta(), hidden));
    EXPECT_FALSE(is_excluded_entry(root / "Archive" / "x.pdf", root / "Archive", file_meta(), hidden));
    // Not written under the root: judged from the top, folders above the root included.
    const HiddenFolders above({tmp.path()});
    EXPECT_TRUE(is_excluded_entry(root / "ok.pdf", "/elsewhere", file_meta(), above));
    // With the real root given, the hidden temporary folder lies above it and is left out of the
    // judgement.
    EXPECT_FALSE(is_excluded_entry(root / "ok.pdf", root, file_meta(), above));
}

}  // namespace
}  // namespace ondrel

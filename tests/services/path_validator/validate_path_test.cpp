/*
 * Tests the check that turns a path into its resolved form, and the ingest check that also
 * requires a granted root. On success both return a path, so the helpers give back either that
 * path or the error text, and one comparison covers both outcomes. The fixture keeps plain files
 * and links under Out, and excluded names under Root.
 */
#include <gtest/gtest.h>

#include "services/fs/ipc_path_validation.hpp"
#include "services/path_validator/validate_path.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

class ValidatePath : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(out / "Sub");
        std::filesystem::create_directories(root / ".dotted");
        testing::write_file(out / "Sub" / "a.pdf", "x");
        testing::write_file(root / "agents.md", "x");
        testing::write_file(root / "~$Budget.xlsx", "x");
        testing::write_file(root / "ok.pdf", "x");
        testing::write_file(root / ".dotted" / "t.pdf", "x");
        std::filesystem::create_symlink(root / ".dotted" / "t.pdf", root / "alias.pdf");
        std::filesystem::create_symlink(out / "nowhere", out / "dangling");
        std::filesystem::create_symlink(out / "Sub", out / "link");
    }
    std::string v(const std::filesystem::path& p) {
        auto r = validate_path(p);
        return r ? r->string() : r.error().message();
    }
    // Reports the display() text, which starts with the error category, whereas v() reports the
    // bare message. The expected strings of the two tables differ for that reason.
    std::string ipc(const std::filesystem::path& p) {
        auto r = validate_ipc_path(p, root);
        return r ? r->string() : r.error().display();
    }
    testing::TempDir tmp;
    std::filesystem::path out = tmp.path() / "Out";
    std::filesystem::path root = tmp.path() / "Root";
};

TEST_F(ValidatePath, Table) {
    // Links are resolved in the result, so these expectations hold only if the temporary folder's
    // own path contains none.
    EXPECT_EQ(v(out / "Sub" / "a.pdf"), (out / "Sub" / "a.pdf").string());
    EXPECT_EQ(v(out / "link" / "a.pdf"), (out / "Sub" / "a.pdf").string());
    // The folder part is resolved, link becoming Sub, and the missing file name is attached
    // unchanged, capitals and space included.
    EXPECT_EQ(v(out.string() + "//link/Report 2.PDF"), (out / "Sub" / "Report 2.PDF").string());
    // Only the parent is followed when the last name is a dangling link, so the link's own path
    // comes back and not its target.
    EXPECT_EQ(v(out / "dangling"), (out / "dangling").string());
    EXPECT_EQ(v(out / "missing" / "x.pdf"), "Parent directory does not exist");
    // A bare name has an empty parent part, and that counts as a missing folder; the working
    // directory is not used instead.
    EXPECT_EQ(v("surely-not-here.txt"), "Parent directory does not exist");
    EXPECT_EQ(v(""), "Invalid path structure");
    EXPECT_EQ(v("C:\\"), "Cannot use drive root as a picked root");
    EXPECT_EQ(v("/"), "Cannot use root directory as a picked root");
    // This text passes reject_filesystem_root() when given to it directly, so the refusal here
    // depends on where the path leads.
    EXPECT_EQ(v("/usr/.."), "Cannot use root directory as a picked root");
    EXPECT_EQ(v(out / "Sub" / "a.pdf" / ".."), "Invalid file name");
}

TEST_F(ValidatePath, IngestPathTable) {
    const std::string excluded = "Path validation error: Path is excluded from KQDW ingest";
    EXPECT_EQ(ipc(root / "ok.pdf"), (root / "ok.pdf").string());
    EXPECT_EQ(ipc(root / "agents.md"), excluded);
    EXPECT_EQ(ipc(root / "~$Budget.xlsx"), excluded);
    // The alias has an ordinary name directly under Root, but it leads to a file in .dotted, and
    // that place decides.
    EXPECT_EQ(ipc(root / "alias.pdf"), excluded);
    // A missing file in an existing folder is acceptable to validate_path(), but the ingest check
    // has to read its metadata and fails there.
    EXPECT_EQ(ipc(root / "new.pdf"),
              "Path validation error: Failed to read metadata: No such file or directory (os error 2)");
    // The file exists and passes validate_path() in the table above, so the refusal comes from the
    // granted root alone.
    EXPECT_EQ(ipc(out / "Sub" / "a.pdf"), "Path outside granted access: " + (out / "Sub" / "a.pdf").string());
}

}  // namespace
}  // namespace ondrel

/*
 * Tests the rules for choosing a root folder and for operating on paths inside it. Some checks
 * read text alone: the refusal of file system roots, and the refusal of protected or dot-named
 * components. Others look at the disk to see whether a root exists and is a folder, and whether a
 * path still lies inside once links are followed. Error texts are compared in full, because they
 * show which check answered first.
 */
#include <gtest/gtest.h>

#include "services/path_validator/picked_root.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

std::string verdict(const Status& s) { return s ? "ok" : s.error().message(); }

TEST(RejectFilesystemRoot, Table) {
    const std::string drive = "Cannot use drive root as a picked root";
    const std::string root = "Cannot use root directory as a picked root";
    // This check reads the text without resolving it. "/usr/.." leads to the root on disk but
    // passes, whereas "/.." and a bare ".." are refused. A drive root is recognised only with its
    // backslash: "C:" and "C:/" pass.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\", drive}, {"/", root}, {"//", root},      {"/.", root}, {"/..", root}, {"..", root}, {"", "ok"},
        {".", "ok"},     {"a", "ok"}, {"/t/Data", "ok"}, {"C:", "ok"}, {"C:/", "ok"}, {"\\", "ok"}, {"/usr/..", "ok"},
    };
    for (const auto& [p, expected] : cases) EXPECT_EQ(verdict(reject_filesystem_root(p)), expected) << p;
}

TEST(ValidatePickedRoot, Table) {
    testing::TempDir tmp;
    std::filesystem::create_directories(tmp / "Data");
    testing::write_file(tmp / "file.txt", "x");
    std::filesystem::create_symlink(tmp / "Data", tmp / "link");
    std::filesystem::create_symlink("/", tmp / "to-root");
    // validate_picked_root() reports a plain string as its error, not an error object, so
    // verdict() cannot be used on it.
    auto v = [](const std::filesystem::path& p) {
        auto r = validate_picked_root(p);
        return r ? std::string("ok") : r.error();
    };
    // No such entry exists on a POSIX disk, yet the answer is not "does not exist": the drive-root
    // test has to come before the existence test.
    EXPECT_EQ(v("C:\\"), "Picked root cannot be drive root (e.g. C:\\)");
    EXPECT_EQ(v(tmp / "missing"), "Picked root does not exist");
    EXPECT_EQ(v("/"), "Picked root cannot be filesystem root (e.g. / or C:\\)");
    // The link is followed before the comparison with the root. Judged by its own name, it would
    // look like an ordinary folder.
    EXPECT_EQ(v(tmp / "to-root"), "Picked root cannot be filesystem root (e.g. / or C:\\)");
    EXPECT_EQ(v(tmp / "file.txt"), "Picked root must be a directory");
    EXPECT_EQ(v(tmp / "Data"), "ok");
    EXPECT_EQ(v(tmp / "link"), "ok");
}

TEST(ProtectedOrHidden, Table) {
    struct Case {
        std::string relative;
        PathKind kind;
        std::string expected;
    };
    // The protected message needs .git as the first component in exactly that case; sub/.git, .GIT
    // and ./.git fall through to the dot-hidden rule. A dot name in last place is allowed for a
    // File, so .env passes, but is refused for Directory and Unknown. A dot folder higher up is
    // refused whatever the kind, and ".." does not count as a dot name. Backslashes separate
    // components and are shown as slashes, and bytes that are not UTF-8 appear as U+FFFD in the
    // message.
    const std::vector<Case> cases = {
        {".git", PathKind::Directory, "Operation targets protected path: .git"},
        {".git/config", PathKind::File, "Operation targets protected path: .git/config"},
        {".git\\hooks\\x", PathKind::File, "Operation targets protected path: .git/hooks/x"},
        {"sub/.git/config", PathKind::File, "Operation targets dot-hidden path: sub/.git/config"},
        {".GIT", PathKind::Directory, "Operation targets dot-hidden path: .GIT"},
        {".env", PathKind::File, "ok"},
        {".gitignore", PathKind::File, "ok"},
        {".env", PathKind::Unknown, "Operation targets dot-hidden path: .env"},
        {".cache", PathKind::Directory, "Operation targets dot-hidden path: .cache"},
        {"a/.cache/b.txt", PathKind::File, "Operation targets dot-hidden path: a/.cache/b.txt"},
        {"a/b.txt", PathKind::Unknown, "ok"},
        {"./.git", PathKind::Directory, "Operation targets dot-hidden path: ./.git"},
        {"../x", PathKind::Directory, "ok"},
        {".git\xff", PathKind::Directory, "Operation targets dot-hidden path: .git\uFFFD"},
        {".cache/n\xff.pdf", PathKind::File, "Operation targets dot-hidden path: .cache/n\uFFFD.pdf"},
        {"\xff/.env", PathKind::File, "ok"},
        {".\xff/a.pdf", PathKind::File, "Operation targets dot-hidden path: .\uFFFD/a.pdf"},
        {"\xff/.git", PathKind::Directory, "Operation targets dot-hidden path: \uFFFD/.git"},
        {"", PathKind::Directory, "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdict(check_protected_or_hidden(c.relative, c.kind)), c.expected) << c.relative;
    // "a" is taken back by the ".." after it, which leaves .git in first place, where the
    // protected rule applies.
    EXPECT_EQ(normalize_relative_path("a/../.git").native(), ".git");
    // A ".." with nothing before it to take back is dropped, so the result cannot climb out of the
    // folder it is joined to.
    EXPECT_EQ(normalize_relative_path("../x").native(), "x");
    // The leading slash goes too, so an absolute path comes out looking relative.
    EXPECT_EQ(normalize_relative_path("/a/./b/").native(), "a/b");
    // The dot is not the first byte of this component, so it is not hidden. In the next case the
    // dot comes first, and the bad byte after it changes nothing.
    EXPECT_FALSE(has_dot_hidden_component("a/\xff.bad/c", PathKind::File));
    EXPECT_TRUE(has_dot_hidden_component("a/.bad\xff/c", PathKind::File));
}

class PathInPickedRoot : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root / "Sub");
        std::filesystem::create_directories(root / ".cache");
        std::filesystem::create_directories(root / ".git");
        std::filesystem::create_directories(tmp / "outside" / ".config");
        testing::write_file(root / ".env", "x");
        testing::write_file(root / "Sub" / "a.pdf", "x");
        std::filesystem::create_symlink(tmp / "outside", root / "junction");
        std::filesystem::create_symlink(tmp / "outside" / "gone", root / "dangling");
    }
    std::string v(const std::filesystem::path& p) { return verdict(validate_path_in_picked_root(p, root)); }
    // tmp must stay above root, which is built from it.
    testing::TempDir tmp;
    std::filesystem::path root = tmp.path() / "Picked";
};

TEST_F(PathInPickedRoot, Table) {
    const std::string outside = "Resolved path is outside picked root";
    EXPECT_EQ(v(root), "ok");
    EXPECT_EQ(v(root / "Sub" / "a.pdf"), "ok");
    EXPECT_EQ(v(root / ".env"), "ok");
    // .env exists as a file and passes, but .env2 does not exist, so its kind cannot be known to
    // be File and the stricter rule applies.
    EXPECT_EQ(v(root / ".env2"), "Operation targets dot-hidden path: .env2");
    EXPECT_EQ(v(root / ".cache"), "Operation targets dot-hidden path: .cache");
    EXPECT_EQ(v(root / ".git" / "config"), "Operation targets protected path: .git/config");
    // The ".." is folded away first, so this is judged as .git at the top and gets the protected
    // message.
    EXPECT_EQ(v(root / "Sub" / ".." / ".git"), "Operation targets protected path: .git");
    EXPECT_EQ(v(root / "junction"), outside);
    EXPECT_EQ(v(root / "junction" / "x.pdf"), outside);
    // Neither folder exists yet, and the path still passes because the place where they would be
    // created is inside the root. The case below has the same shape but starts outside.
    EXPECT_EQ(v(root / "New1" / "New2" / "x.pdf"), "ok");
    EXPECT_EQ(v(tmp / "Beside" / "New2" / "x.pdf"), outside);
    // A link without a target is reported as a failure to validate, not as outside, even though
    // its target would lie outside.
    EXPECT_EQ(v(root / "dangling"), "Could not validate path");
    // The lexical check runs first, on the whole path when it is not under the picked root.
    const auto dotted = tmp / "outside" / ".config" / "x";
    // The path is also outside the root, so the dot-hidden message shows the order. The message
    // carries the normalised path without its leading slash, hence the same function builds the
    // expected text.
    EXPECT_EQ(v(dotted), "Operation targets dot-hidden path: " + normalize_relative_path(dotted).string());
    // A path outside the picked root is judged on its whole text, so this case and the Beside case
    // need a temporary folder with no dot-named part in its own path.
    EXPECT_EQ(verdict(validate_path_in_picked_root(root / "x", tmp / "missing-root")), "Could not validate path");
}

}  // namespace
}  // namespace ondrel

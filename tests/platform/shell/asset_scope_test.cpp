// The asset scheme's folder check: canonical paths, whole components, no way out by links or "..".

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/shell/asset_scope.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Builds a request as one component: a leading slash, then the path with its own slashes as %2F,
// so /a/b becomes /%2Fa%2Fb. Other bytes, a percent sign included, go through unescaped.
std::string encoded(const fs::path& p) {
    std::string out = "/";
    for (const unsigned char c : p.string()) {
        if (c == '/') {
            out += "%2F";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The folder itself, with or without a trailing slash, is not strictly within itself; /a/bc shares
// only leading text with /a/b; and the root / already ends in the separator, so /x must still
// count as inside.
TEST(AssetScope, WholeComponentContainment) {
    const struct {
        std::string root, path;
        bool inside;
    } cases[] = {
        {"/a/b", "/a/b/c", true}, {"/a/b", "/a/b/c/d", true}, {"/a/b", "/a/b", false}, {"/a/b", "/a/bc", false},
        {"/a/b", "/a", false},    {"/", "/x", true},          {"/", "/", false},       {"/a/b", "/a/b/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_strictly_within(c.root, c.path), c.inside) << c.root << " " << c.path;
}

TEST(AssetScope, ServesOnlyFilesInsideTheFolder) {
    TempDir dir;
    const fs::path root = dir / "pdf-exports";
    fs::create_directories(root / "sub");
    write_file(root / "export.html", "<html></html>");
    write_file(root / "sub" / "deep.html", "x");
    write_file(dir / "secret.txt", "no");
    write_file(dir / "pdf-exports-sibling.html", "no");
    // One link leaves the folder and the other stays in it, so the expected answers depend on
    // where a link leads, not on its being a link.
    fs::create_symlink(dir / "secret.txt", root / "link-out.html");
    fs::create_symlink(root / "export.html", root / "link-in.html");

    // The temporary folder's own path may run through a link, so resolved paths are compared with
    // the canonical root, while the call under test gets the root as written.
    const auto canonical_root = fs::canonical(root);
    const struct {
        std::string request;
        bool served;
    } cases[] = {
        {encoded(root / "export.html"), true},
        {(root / "export.html").string(), true},
        {encoded(root / "sub" / "deep.html"), true},
        {encoded(root / "link-in.html"), true},
        {encoded(root / ".." / "secret.txt"), false},
        {"/" + (root / "%2E%2E" / "secret.txt").string(), false},
        {encoded(root / "link-out.html"), false},
        {encoded(dir / "pdf-exports-sibling.html"), false},
        {encoded(root), false},
        {encoded(root / "sub"), false},
        {encoded(root / "missing.html"), false},
        {"/etc/passwd", false},
        {"/%00", false},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve_in_asset_scope(root, c.request);
        EXPECT_EQ(resolved.has_value(), c.served) << c.request;
        // A served path is held to the containment rule as well, so serving the right request with
        // a path outside the folder still fails.
        if (resolved) {
            EXPECT_TRUE(is_strictly_within(canonical_root.string(), resolved->string())) << c.request;
        }
    }
}

// The requested file exists but the root folder was never created; the answer must be an empty
// result, not an exception.
TEST(AssetScope, AMissingFolderServesNothing) {
    TempDir dir;
    write_file(dir / "file.html", "x");
    EXPECT_FALSE(resolve_in_asset_scope(dir / "pdf-exports", encoded(dir / "file.html")).has_value());
}

}  // namespace
}  // namespace ondrel

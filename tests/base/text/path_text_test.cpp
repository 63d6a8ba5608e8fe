#include "base/text/path_text.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace ondrel::path_text {
namespace {

TEST(PathText, ComponentEquality) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"/a/b/c", "/a//b/c/", true},
        {"/a/b", "\\a\\b", true},
        {"/a/./b", "/a/b", true},
        {"./a", "a", false},  // "." counts at the start of a relative path
        {"./a", "./a", true},
        {"a/./b", "a/b", true},  // ... and only there
        {".", "", false},
        {"./.", ".", true},
        {"./a/./b", "./a/b", true},
        {"/a/b/./c", "\\a\\b\\c", true},
        {"C:\\x\\y", "c:\\x\\z", false},
        {"C:a/./b", "C:a/b", true},
        {"/a/b", "/a/bc", false},
        {"/a/../b", "/b", false},
        {"C:\\x", "c:/x", true},
        {"/a/B", "/a/b", false},
        {"a/b", "/a/b", false},
        {"C:", "C:\\", false},  // a bare drive has no root
        {"C:a", "c:a", true},
        {"C:a", "C:\\a", false},
        {"C:\\.", "C:\\", true},
        {"/C:/a", "/c:/a", false},  // a drive letter only opens the text
    };
    for (const auto& [a, b, equal] : cases) {
        EXPECT_EQ(components_equal(a, b), equal) << a << " vs " << b;
        const bool same_key = comparison_key(PathComponents::split(a)) == comparison_key(PathComponents::split(b));
        EXPECT_EQ(same_key, equal) << a << " vs " << b;
    }
}

TEST(PathText, SplitKeepsPrefixRootAndParts) {
    const auto c = PathComponents::split("C:\\\\a/./..\\b//");
    EXPECT_EQ(c.prefix, "C:");
    EXPECT_TRUE(c.has_root);
    EXPECT_EQ(c.parts, (std::vector<std::string>{"a", "..", "b"}));
    EXPECT_EQ(PathComponents::split("./x/.").parts, (std::vector<std::string>{".", "x"}));
    EXPECT_TRUE(PathComponents::split("").parts.empty());
}

TEST(PathText, StartsWithComponents) {
    const auto split = [](std::string_view s) { return PathComponents::split(s); };
    EXPECT_TRUE(starts_with_components(split("/a/b"), split("/a/b")));
    EXPECT_TRUE(starts_with_components(split("/a/b/c/d.pdf"), split("/a\\b/")));
    EXPECT_FALSE(starts_with_components(split("/a/bc/d.pdf"), split("/a/b")));
    EXPECT_FALSE(starts_with_components(split("/a/b"), split("/a/b/c")));
    EXPECT_FALSE(starts_with_components(split("a/b"), split("/a")));
    EXPECT_TRUE(starts_with_components(split("c:\\r\\x"), split("C:/r")));
    EXPECT_FALSE(starts_with_components(split("D:\\r\\x"), split("C:/r")));
}

TEST(PathText, ParentAndFinalName) {
    EXPECT_EQ(parent_text("/home/x//y/"), "/home/x");
    EXPECT_EQ(parent_text("/home/x/file.pdf"), "/home/x");
    EXPECT_EQ(parent_text("/file.pdf"), "/");
    EXPECT_EQ(parent_text("file.pdf"), "");
    EXPECT_EQ(parent_text("/"), std::nullopt);
    EXPECT_EQ(parent_text(""), std::nullopt);
    EXPECT_EQ(parent_text("C:"), std::nullopt);
    EXPECT_EQ(parent_text("C:\\a\\b\\c\\f.pdf"), "C:\\a\\b\\c");
    EXPECT_EQ(final_name("/a/b.pdf"), "b.pdf");
    EXPECT_EQ(final_name("/a/.."), std::nullopt);
    EXPECT_EQ(final_name("."), std::nullopt);
    EXPECT_EQ(final_name("/"), std::nullopt);
}

}  // namespace
}  // namespace ondrel::path_text

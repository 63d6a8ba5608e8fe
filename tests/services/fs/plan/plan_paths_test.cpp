#include "services/fs/plan/plan_paths.hpp"

#include <gtest/gtest.h>

namespace ondrel::plan {
namespace {

TEST(PlanPaths, ComponentEquality) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"/a/b/c", "/a//b/c/", true},
        {"/a/b", "\\a\\b", true},
        {"/a/./b", "/a/b", true},
        {"./a", "a", false},  // "." counts at the start of a relative path
        {"/a/../b", "/b", false},
        {"C:\\x", "c:/x", true},
        {"/a/B", "/a/b", false},
        {"a/b", "/a/b", false},
    };
    for (const auto& [a, b, equal] : cases) EXPECT_EQ(components_equal(a, b), equal) << a << " vs " << b;
}

TEST(PlanPaths, NormalisedEqualityAndContainment) {
    EXPECT_TRUE(paths_equal_normalized("/a/x/../b", "/a/b"));
    EXPECT_TRUE(paths_equal_normalized("/a/./b", "/a\\b"));
    EXPECT_TRUE(paths_equal_normalized("/../a", "/a"));
    EXPECT_FALSE(paths_equal_normalized("/a/b", "/a/B"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b/c/d.pdf"));
    EXPECT_FALSE(path_within_normalized("/a/b", "/a/bc/d.pdf"));
    EXPECT_FALSE(path_within_normalized("/a/b/c", "/a/b"));
}

TEST(PlanPaths, ParentAndFinalName) {
    EXPECT_EQ(parent_text("/home/x//y/"), "/home/x");
    EXPECT_EQ(parent_text("/home/x/file.pdf"), "/home/x");
    EXPECT_EQ(parent_text("/file.pdf"), "/");
    EXPECT_EQ(parent_text("file.pdf"), "");
    EXPECT_EQ(parent_text("/"), std::nullopt);
    EXPECT_EQ(parent_text(""), std::nullopt);
    EXPECT_EQ(parent_text("C:\\a\\b\\c\\f.pdf"), "C:\\a\\b\\c");
    EXPECT_EQ(final_name("/a/b.pdf"), "b.pdf");
    EXPECT_EQ(final_name("/a/.."), std::nullopt);
    EXPECT_EQ(final_name("/"), std::nullopt);
    EXPECT_EQ(separator_depth("/a\\b/c"), 3u);
}

}  // namespace
}  // namespace ondrel::plan

#include "services/fs/plan/plan_paths.hpp"

#include <gtest/gtest.h>

namespace ondrel::plan {
namespace {

TEST(PlanPaths, NormalisedEqualityAndContainment) {
    EXPECT_TRUE(paths_equal_normalized("/a/x/../b", "/a/b"));
    EXPECT_TRUE(paths_equal_normalized("/a/./b", "/a\\b"));
    EXPECT_TRUE(paths_equal_normalized("/../a", "/a"));
    EXPECT_FALSE(paths_equal_normalized("/a/b", "/a/B"));
    EXPECT_TRUE(paths_equal_normalized("C:\\a\\..\\b", "c:/b"));
    EXPECT_FALSE(paths_equal_normalized("C:\\b", "C:b"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b/c/d.pdf"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/x/../b/c"));
    EXPECT_FALSE(path_within_normalized("/a/b", "/a/bc/d.pdf"));
    EXPECT_FALSE(path_within_normalized("/a/b/c", "/a/b"));
    EXPECT_FALSE(path_within_normalized("C:\\a", "D:\\a\\b"));
}

TEST(PlanPaths, SeparatorDepthCountsBothSeparators) {
    EXPECT_EQ(separator_depth("/a\\b/c"), 3u);
    EXPECT_EQ(separator_depth("//a//"), 4u);
    EXPECT_EQ(separator_depth("a"), 0u);
}

}  // namespace
}  // namespace ondrel::plan

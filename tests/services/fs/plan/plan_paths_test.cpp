/*
 * Pins down the text-level path rules on which the other helpers rest: which spellings name the
 * same path, and which path lies inside which folder. Literal expectations fix the two comparisons
 * first; a cross product of awkward spellings then holds the keys and the index to them, so a
 * change to the folding has to reach all of them together. None of the tests creates a file, so
 * `..` is resolved from the text alone.
 */
#include "services/fs/plan/plan_paths.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::plan {
namespace {

TEST(PlanPaths, NormalisedEqualityAndContainment) {
    EXPECT_TRUE(paths_equal_normalized("/a/x/../b", "/a/b"));
    EXPECT_TRUE(paths_equal_normalized("/a/./b", "/a\\b"));
    EXPECT_TRUE(paths_equal_normalized("/../a", "/a"));
    EXPECT_FALSE(paths_equal_normalized("/a/b", "/a/B"));
    // The drive letter is compared without case although `/a/B` above differs from `/a/b`. The
    // next line keeps a rooted `C:\b` apart from `C:b`, which has no root after the drive.
    EXPECT_TRUE(paths_equal_normalized("C:\\a\\..\\b", "c:/b"));
    EXPECT_FALSE(paths_equal_normalized("C:\\b", "C:b"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/b/c/d.pdf"));
    EXPECT_TRUE(path_within_normalized("/a/b", "/a/x/../b/c"));
    // `/a/b` is a text prefix of `/a/bc/d.pdf` but not a whole component of it, so a plain prefix
    // test would wrongly accept this pair.
    EXPECT_FALSE(path_within_normalized("/a/b", "/a/bc/d.pdf"));
    EXPECT_FALSE(path_within_normalized("/a/b/c", "/a/b"));
    EXPECT_FALSE(path_within_normalized("C:\\a", "D:\\a\\b"));
}

// Every pair of a set of texts that differ in the ways the comparisons care about: the keys agree with
// the comparisons they stand for, in both directions.
TEST(PlanPaths, KeysAgreeWithTheComparisons) {
    const std::vector<std::string> texts = {
        "/a/b",     "/a/b/",     "/a//b",        "\\a\\b", "/a/./b",   "/a/x/../b", "/a/B",
        "/a",       "/a/b/c",    "/a/bc",        "/",      "",         ".",         "./a",
        "a",        "a/b",       "../a",         "a/..",   "/..",      "/../a",     "C:\\a",
        "c:/a",     "C:a",       "c:a",          "D:/a",   "x/../c:a", "x/../C:a",  "/c:/a",
        "C:",       "C:/",       "C:\\a\\..\\b", "c:/b",   "/a/b/../", "a//./b",    "/a/ b",
        "/a/b.pdf", "/a/b/c.pdf"};
    for (const auto& a : texts) {
        // A fresh index for each `a` holds that one path, so an answer can come from no other
        // text. The stored number is 7 and not 0, which keeps a real hit distinct from a zero
        // default.
        WithinIndex index;
        index.add(a, 7);
        for (const auto& b : texts) {
            SCOPED_TRACE("\"" + a + "\" vs \"" + b + "\"");
            EXPECT_EQ(exact_path_key(a) == exact_path_key(b), components_equal(a, b));
            EXPECT_EQ(normalized_path_text_key(a) == normalized_path_text_key(b), paths_equal_normalized(a, b));
            // The roles swap here: `b` is the folder asked about and `a` the path stored in the
            // index.
            EXPECT_EQ(index.first_within(b),
                      path_within_normalized(b, a) ? std::optional<std::size_t>(7) : std::nullopt);
        }
    }
}

// "First" means the order of adding: `/a` covers 0, 1 and 2 and answers 0. The path stored as 1
// folds to `/a/d/e.pdf`, so it is found under `/a/d` while `/a/x` finds nothing.
TEST(PlanPaths, WithinIndexAnswersTheFirstPathAddedInAFolder) {
    WithinIndex index;
    index.add("/a/b/c.pdf", 0);
    index.add("/a/x/../d/e.pdf", 1);
    index.add("/a/b/f.pdf", 2);
    index.add("C:\\a\\g.pdf", 3);
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"/a", 0},
        {"/a/b", 0},
        {"/a/b/f.pdf", 2},
        {"/a/d", 1},
        {"/a/./d/", 1},
        {"/a/x", std::nullopt},
        {"/a/b/c.pdf/z", std::nullopt},
        {"/", 0},
        {"a", std::nullopt},
        {"c:/a", 3},
        {"C:", std::nullopt},
        {"c:/", 3},
        {"D:/a", std::nullopt},
    };
    for (const auto& [folder, first] : cases) EXPECT_EQ(index.first_within(folder), first) << folder;
}

TEST(PlanPaths, SeparatorDepthCountsBothSeparators) {
    EXPECT_EQ(separator_depth("/a\\b/c"), 3u);
    // Repeated separators count one by one, two before and two after the `a`, although the
    // comparisons fold them.
    EXPECT_EQ(separator_depth("//a//"), 4u);
    EXPECT_EQ(separator_depth("a"), 0u);
}

}  // namespace
}  // namespace ondrel::plan

/*
 * Pins down how paths are compared and taken apart as sequences of parts. No test creates a file:
 * the answers follow from the spelling, and ".." is kept as written instead of being resolved. The
 * first and last tests run tables of path pairs, the middle one takes the helpers in turn.
 */
#include <gtest/gtest.h>

#include "platform/fs/path_components.hpp"

namespace ondrel::pathc {
namespace {

// A dot in the middle or at the end drops out, but a leading one counts, so "./a" differs from
// "a". "/t/a/.." is not "/t", because a could be a link to elsewhere. The byte \xe9 is not valid
// UTF-8 here and must still compare as it is.
TEST(PathComponents, EqualityIgnoresSeparatorRunsTrailingSlashAndInnerDots) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"/t/Docs", "/t/Docs/", true},
        {"/t/Docs", "/t//Docs", true},
        {"/t/Docs", "/t/Docs/.", true},
        {"/t/Docs", "/t/./Docs", true},
        {"/t/Docs", "/t/docs", false},
        {"/t/Docs", "t/Docs", false},
        {"/t/a/..", "/t", false},
        {"./a", "a", false},
        {"a/./b", "a/b", true},
        {"/", "//", true},
        {"", ".", false},
        {"/t/\xe9", "/t/\xe9/", true},
        {"/a/b", "/a/bc", false},
        {"./x", "./y", false},
        {"./a/./b", "./a/b", true},
        {"a/b/./c", "a/b/c", true},
        {"x/./.", "x", true},
        {"/a/b/", "/a/b//", true},
    };
    for (const auto& c : cases) EXPECT_EQ(equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(PathComponents, ParentStartsWithRelativeAndNames) {
    EXPECT_FALSE(parent("/").has_value());
    EXPECT_FALSE(parent("").has_value());
    // A single relative name has the empty path as its parent, which is an answer; "/" and "" have
    // none.
    EXPECT_EQ(parent("a")->native(), "");
    EXPECT_EQ(parent("/a")->native(), "/");
    EXPECT_EQ(parent("/a/b/")->native(), "/a");
    EXPECT_EQ(parent("/a/b/..")->native(), "/a/b");

    EXPECT_TRUE(starts_with("/a/b/c", "/a/b"));
    EXPECT_TRUE(starts_with("/a/b", "/a/b/"));
    // Prefixes match by whole parts, so the shared letters of "/a/b" and "/a/bc" do not count.
    EXPECT_FALSE(starts_with("/a/bc", "/a/b"));
    EXPECT_TRUE(starts_with("/a", "/"));
    EXPECT_FALSE(starts_with("a/b", "/a"));
    EXPECT_EQ(relative_to("/a/b/c/d", "/a/b")->native(), "c/d");
    // Equal paths give an empty remainder, while a path that is not below the prefix gives no
    // value.
    EXPECT_EQ(relative_to("/a/b", "/a/b/")->native(), "");
    EXPECT_FALSE(relative_to("/x", "/a").has_value());

    EXPECT_EQ(file_name("/a/b.pdf").value(), "b.pdf");
    EXPECT_EQ(file_name("/a/b/").value(), "b");
    EXPECT_FALSE(file_name("/a/..").has_value());
    EXPECT_FALSE(file_name("/").has_value());
    EXPECT_EQ(file_name("a").value(), "a");
    EXPECT_EQ(file_name("/a/.").value(), "a");
    EXPECT_FALSE(file_name(".").has_value());
    EXPECT_FALSE(file_name("..").has_value());
    EXPECT_FALSE(file_name("").has_value());
    // Names leaves out the root, "." and "..", and the ".." does not take b away with it.
    EXPECT_EQ(names("/a/./b/../c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(join("/a", "b").native(), "/a/b");
    EXPECT_EQ(join("", "b").native(), "b");
    EXPECT_EQ(join_relative("/a/", "./x/y").native(), "/a/x/y");
    EXPECT_EQ(key("/a//b/"), key("/a/b"));
}

TEST(PathComponents, APrefixWrittenWithDotsOrRepeatedSeparatorsCountsByItsParts) {
    struct Case {
        const char* p;
        const char* prefix;
        // Empty string: the path equals the prefix. No value: the prefix does not apply.
        std::optional<std::string> rest;
    };
    // In "/a/.b" against "/a/." the prefix's dot is a part of its own that drops out, not the
    // start of ".b". An empty prefix fits the relative "a" but not the absolute "/a".
    const Case cases[] = {
        {"/a/./b", "/a/.", "b"},  {"/a/b", "/a/", "b"},        {"/./b", "/./.", "b"},    {"/", "/", ""},
        {"/a", "/", "a"},         {"./a", ".", "a"},           {"a/./b", "a", "b"},      {"a", "", "a"},
        {"/a//b", "/a", "b"},     {"/a/b/..", "/a/b", ".."},   {"/a//b/c", "/a/b", "c"}, {"/ab", "/a", std::nullopt},
        {"/a", "", std::nullopt}, {"a/b", "/a", std::nullopt}, {"/a/.b", "/a/.", ".b"},
    };
    for (const auto& c : cases) {
        const auto rel = relative_to(c.p, c.prefix);
        EXPECT_EQ(starts_with(c.p, c.prefix), c.rest.has_value()) << c.p << " / " << c.prefix;
        ASSERT_EQ(rel.has_value(), c.rest.has_value()) << c.p << " / " << c.prefix;
        if (!rel) continue;
        EXPECT_EQ(rel->native(), *c.rest) << c.p << " / " << c.prefix;
        // The remainder may be spelled differently from the expected text, so it is compared by
        // parts.
        EXPECT_TRUE(same_parts(*remainder(c.p, c.prefix), *c.rest)) << c.p << " / " << c.prefix;
    }
}

}  // namespace
}  // namespace ondrel::pathc

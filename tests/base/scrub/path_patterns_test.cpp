#include "base/scrub/path_patterns.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/scrub/pcre_pattern.hpp"

namespace ondrel::scrub {
namespace {

// The rules as written, run by the backtracking engine: the linear scans must find the same matches.
const Pattern& file_path_reference() {
    static const Pattern p(R"((?:[a-zA-Z]:\\|/)[^\r\n"'<>:?#]*\.[A-Za-z0-9]{2,16})");
    return p;
}
const Pattern& user_path_reference() {
    static const Pattern p(
        R"(((?:[a-zA-Z]:\\|/(?:Users|home|root|workspace|tmp|private|Volumes|mnt|media|var|opt)/)[^\r\n"'<>:?#),;]*)([:),;]|$))");
    return p;
}

std::vector<std::size_t> scan_all(std::string_view t, std::optional<PathMatch> (*find)(std::string_view, std::size_t),
                                  bool with_group) {
    std::vector<std::size_t> out;
    for (auto m = find(t, 0); m; m = find(t, m->end)) {
        out.insert(out.end(), {m->begin, m->end});
        if (with_group) out.push_back(m->path_end);
        if (m->end >= t.size()) break;
    }
    return out;
}

std::vector<std::size_t> reference_all(std::string_view t, const Pattern& p, bool with_group) {
    std::vector<std::size_t> out;
    for (auto m = p.find(t, 0); m; m = p.find(t, m->end())) {
        out.insert(out.end(), {m->begin(), m->end()});
        if (with_group) out.push_back(m->groups[1].end);
        if (m->end() >= t.size()) break;
    }
    return out;
}

std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"/",
                                                    "\\",
                                                    "C",
                                                    "x",
                                                    ":",
                                                    ".",
                                                    "pdf",
                                                    "a",
                                                    "1",
                                                    " ",
                                                    ",",
                                                    ")",
                                                    ";",
                                                    "\n",
                                                    "\r",
                                                    "\"",
                                                    "'",
                                                    "<",
                                                    ">",
                                                    "?",
                                                    "#",
                                                    "home",
                                                    "tmp",
                                                    "Users",
                                                    "/home/",
                                                    "/tmp/",
                                                    "C:\\",
                                                    "\u00e9",
                                                    ".abcdefghijklmnopq",
                                                    "Z:"};
    std::uniform_int_distribution<std::size_t> len(0, 14), pick(0, pieces.size() - 1);
    std::string t;
    for (std::size_t n = len(rng); n > 0; --n) t += pieces[pick(rng)];
    return t;
}

TEST(PathPatterns, AgreeWithTheBacktrackingRulesOnRandomTexts) {
    std::mt19937 rng(20261215);
    for (int i = 0; i < 20000; ++i) {
        const std::string t = random_text(rng);
        ASSERT_EQ(scan_all(t, find_file_path, false), reference_all(t, file_path_reference(), false)) << t;
        ASSERT_EQ(scan_all(t, find_user_path, true), reference_all(t, user_path_reference(), true)) << t;
    }
}

TEST(PathPatterns, Examples) {
    struct Case {
        std::string text;
        std::size_t begin, end;
    };
    const std::vector<Case> files = {
        {"see /a/b.pdf", 4, 12},
        {"x C:\\a b\\c.txt: y", 2, 14},
        {"/a.b /c", 0, 0},
        {"/a:/b.pdf", 3, 9},
    };
    for (const auto& c : files) {
        const auto m = find_file_path(c.text, 0);
        if (c.begin == c.end) {
            EXPECT_FALSE(m) << c.text;
        } else {
            ASSERT_TRUE(m) << c.text;
            EXPECT_EQ(m->begin, c.begin) << c.text;
            EXPECT_EQ(m->end, c.end) << c.text;
        }
    }
    const auto user = find_user_path("in /home/a/b; x", 0);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->begin, 3u);
    EXPECT_EQ(user->path_end, 12u);
    EXPECT_EQ(user->end, 13u);
    EXPECT_FALSE(find_user_path("in /home/a/b\n", 0));
}

}  // namespace
}  // namespace ondrel::scrub

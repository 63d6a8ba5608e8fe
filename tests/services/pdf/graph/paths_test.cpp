/*
 * Pins down the path rules the PDF operations share: how a text from a request becomes a path
 * under the root, when two paths count as the same, and how they sort. Sets, relative texts and
 * the rewriting of operations build on that equality and not on comparing strings. Backslashes and
 * drive letters are understood on every platform, so most tests use made-up paths; only the last
 * one needs real files.
 */
#include "services/pdf/graph/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

struct ResolveCase {
    const char* text;
    const char* resolved;
};

class ResolveUnderRoot : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveUnderRoot, JoinsRelativeTextsAndKeepsAbsoluteOnes) {
    // Compared as native text, since path equality would overlook differences such as a doubled
    // separator.
    EXPECT_EQ(resolve_under_root("/root", GetParam().text).native(), GetParam().resolved);
}

// One leading backslash is taken as relative to the root, two as a server share that stays
// absolute. Surrounding white space is trimmed, including the no-break and ideographic spaces of
// the last case. An empty text gives the root with a trailing slash.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveUnderRoot,
                         ::testing::Values(ResolveCase{"a.pdf", "/root/a.pdf"},
                                           ResolveCase{" sub\\a.pdf\t", "/root/sub/a.pdf"},
                                           ResolveCase{"\\sub\\a.pdf", "/root/sub/a.pdf"},
                                           ResolveCase{"\\\\server\\share\\a.pdf", "//server/share/a.pdf"},
                                           ResolveCase{"/x/a.pdf", "/x/a.pdf"}, ResolveCase{"D:a.pdf", "D:a.pdf"},
                                           ResolveCase{"", "/root/"}, ResolveCase{"\\", "/root/"},
                                           ResolveCase{"\u00a0b.pdf\u3000", "/root/b.pdf"}));

TEST(ResolveUnderRoot, RootWithTrailingSeparatorGetsNoSecondOne) {
    EXPECT_EQ(resolve_under_root("/root/", "a.pdf").native(), "/root/a.pdf");
    EXPECT_TRUE(path_eq(resolve_under_root("/root", ""), "/root"));
}

TEST(IsAbsoluteText, TheTextRule) {
    EXPECT_TRUE(is_absolute_text("/a"));
    EXPECT_TRUE(is_absolute_text("C:\\a"));
    // A drive letter is enough, even without a separator after it.
    EXPECT_TRUE(is_absolute_text("D:a.pdf"));
    EXPECT_TRUE(is_absolute_text("\\\\srv"));
    EXPECT_FALSE(is_absolute_text("\\a"));
    EXPECT_FALSE(is_absolute_text("a"));
    EXPECT_FALSE(is_absolute_text(""));
}

TEST(PathEq, ComponentWise) {
    EXPECT_TRUE(path_eq("/r/a.pdf", "/r//a.pdf"));
    EXPECT_TRUE(path_eq("/r/a.pdf", "\\r\\a.pdf"));
    EXPECT_TRUE(path_eq("/r/./a.pdf", "/r/a.pdf"));
    EXPECT_TRUE(path_eq("/r/sub/", "/r/sub"));
    EXPECT_TRUE(path_eq("C:\\r\\a.pdf", "c:/r/a.pdf"));
    EXPECT_TRUE(path_eq("./a", "./a"));
    // A leading "." is kept as a component, while one in the middle is dropped.
    EXPECT_FALSE(path_eq("./a", "a"));
    // ".." is not folded away: if sub were a link, its parent could be a different folder.
    EXPECT_FALSE(path_eq("/r/sub/../a.pdf", "/r/a.pdf"));
    // Case matters in names; only the drive letter is compared without it.
    EXPECT_FALSE(path_eq("/r/A.pdf", "/r/a.pdf"));
    EXPECT_FALSE(path_eq("/a", "a"));
    EXPECT_TRUE(path_eq("D:a.pdf", "d:a.pdf"));
    EXPECT_FALSE(path_eq("D:a.pdf", "D:\\a.pdf"));
    EXPECT_FALSE(path_eq("D:", "D:\\"));  // a bare drive has no root
}

TEST(PathOrder, RootlessFirstThenPartByPart) {
    // Sorted by whole components, "a" comes before "a.b.pdf", so /r/a/z.pdf precedes /r/a.b.pdf. A
    // plain text comparison would turn these two round, because "." sorts before "/".
    std::vector<Path> paths = {"/r/b.pdf", "/r/a/z.pdf", "x.pdf", "/r/a.b.pdf", "/r/a"};
    std::sort(paths.begin(), paths.end(), path_order_before);
    EXPECT_EQ(paths, (std::vector<Path>{"x.pdf", "/r/a", "/r/a/z.pdf", "/r/a.b.pdf", "/r/b.pdf"}));
    // Two spellings of one path must come out equal, with neither before the other; std::sort and
    // ordered containers rely on that.
    EXPECT_FALSE(path_order_before("/r//a", "/r/a/"));
    EXPECT_FALSE(path_order_before("/r/a/", "/r//a"));
}

TEST(PathSet, MembershipFollowsPathEquality) {
    PathSet set;
    EXPECT_TRUE(set.insert("/r/a.pdf"));
    // insert returns false for a path already present in another spelling, so the size stays 1.
    EXPECT_FALSE(set.insert("/r//./a.pdf"));
    EXPECT_TRUE(set.contains("\\r\\a.pdf"));
    EXPECT_FALSE(set.contains("/r/A.pdf"));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.insert("C:\\r\\a.pdf"));
    EXPECT_TRUE(set.contains("c:/r/a.pdf"));
    // Without the separator the path is relative to the drive's current folder and so a different
    // one.
    EXPECT_FALSE(set.contains("C:r/a.pdf"));
}

TEST(RelativeToRoot, WritesRelativeTextWithSlashes) {
    // The answer follows the style of the text it replaces: a relative text gets a relative one,
    // an absolute text stays absolute. A path outside the root cannot be written relative and
    // stays whole.
    EXPECT_EQ(relative_to_root("/root", "sub\\report.pdf", "/root/sub/report-1.pdf"), "sub/report-1.pdf");
    EXPECT_EQ(relative_to_root("/root", "/root/sub/report.pdf", "/root/sub/report-1.pdf"), "/root/sub/report-1.pdf");
    EXPECT_EQ(relative_to_root("/root", "x.pdf", "/elsewhere/x-1.pdf"), "/elsewhere/x-1.pdf");
    EXPECT_EQ(relative_to_root("/root/", "x.pdf", "/root//sub/x-1.pdf"), "sub/x-1.pdf");
}

TEST(PathFileName, LastComponentUnlessDotDotOrRoot) {
    EXPECT_EQ(path_file_name("/r/a.pdf"), "a.pdf");
    EXPECT_EQ(path_file_name("/r/sub/"), "sub");
    EXPECT_EQ(path_file_name("/r/.."), "");
    EXPECT_EQ(path_file_name("/"), "");
}

TEST(OperationPaths, InputsAndOutputsPerKind) {
    const PdfEditOperation merge = Merge{{"a.pdf", "b.pdf"}, "m.pdf"};
    EXPECT_EQ(operation_input_texts(merge), (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(operation_output_texts(merge), (std::vector<std::string>{"m.pdf"}));
    const PdfEditOperation split = Split{"s.pdf", {{1, 1, "p1.pdf"}, {2, 2, "p2.pdf"}}};
    EXPECT_EQ(operation_input_texts(split), (std::vector<std::string>{"s.pdf"}));
    EXPECT_EQ(operation_output_texts(split), (std::vector<std::string>{"p1.pdf", "p2.pdf"}));
    EXPECT_TRUE(operation_output_texts(PdfEditOperation(Split{"s.pdf", {}})).empty());
    EXPECT_TRUE(operation_input_texts(PdfEditOperation(Merge{{}, "m.pdf"})).empty());
}

TEST(ReplaceOperationPath, RewritesEveryMatchingField) {
    // Each field is resolved under /r before the comparison, so "./a.pdf" matches as well, and the
    // output changes along with the inputs.
    PdfEditOperation merge = Merge{{"a.pdf", "./a.pdf", "b.pdf"}, "a.pdf"};
    replace_operation_path(merge, "/r", "/r/a.pdf", "a-1.pdf", false, 0);
    EXPECT_EQ(merge, PdfEditOperation(Merge{{"a-1.pdf", "a-1.pdf", "b.pdf"}, "a-1.pdf"}));
}

TEST(ReplaceOperationPath, SingleSegmentOfASplit) {
    PdfEditOperation split = Split{"out.pdf", {{1, 1, "out.pdf"}, {2, 2, "out.pdf"}}};
    // With the flag set, only the output of segment 1 changes; the input and segment 0 keep the
    // same text although they match.
    replace_operation_path(split, "/r", "/r/out.pdf", "out-1.pdf", true, 1);
    EXPECT_EQ(split, PdfEditOperation(Split{"out.pdf", {{1, 1, "out.pdf"}, {2, 2, "out-1.pdf"}}}));
    // There are only two segments, so index 7 hits nothing and the operation stays as it was.
    replace_operation_path(split, "/r", "/r/out.pdf", "x.pdf", true, 7);
    EXPECT_EQ(std::get<Split>(split).segments[0].output_path, "out.pdf");
    // With the flag off, every match changes, the input included. Segment 1 already reads
    // out-1.pdf and no longer matches.
    replace_operation_path(split, "/r", "/r/out.pdf", "y.pdf", false, 0);
    EXPECT_EQ(split, PdfEditOperation(Split{"y.pdf", {{1, 1, "y.pdf"}, {2, 2, "out-1.pdf"}}}));
}

TEST(ReplaceOutputText, LeavesInputsAlone) {
    // Input and output share one text, so a replacement by matching would change both; this one
    // goes by the output's index.
    PdfEditOperation rotate = RotatePages{"a.pdf", {1}, 90, "a.pdf"};
    replace_output_text(rotate, 0, "a-1.pdf");
    EXPECT_EQ(rotate, PdfEditOperation(RotatePages{"a.pdf", {1}, 90, "a-1.pdf"}));
}

TEST(Occupied, FilesAndFoldersButNotMissingPaths) {
    testing::TempDir dir;
    testing::write_file(dir / "f.pdf", "x");
    std::filesystem::create_directory(dir / "d");
    EXPECT_TRUE(is_occupied(dir / "f.pdf"));
    // A folder blocks a name just as a file does, so it counts as occupied although it is not a
    // file.
    EXPECT_TRUE(is_occupied(dir / "d"));
    EXPECT_FALSE(is_occupied(dir / "missing"));
    EXPECT_TRUE(path_is_file(dir / "f.pdf"));
    EXPECT_FALSE(path_is_file(dir / "d"));
}

}  // namespace
}  // namespace ondrel::pdf

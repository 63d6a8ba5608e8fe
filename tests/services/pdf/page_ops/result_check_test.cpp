/*
 * Checks that a PDF just written to disk matches the plan it was made from, by page count, page
 * rotation and whether its content decodes. A table of small hand-built files goes through
 * check_written, which gets an open descriptor and a plan and answers with success or a file
 * system error. The last test runs the whole path: write_document yields a written result, and
 * publish_checked takes it over, compares it with the plan and either puts it at the target or
 * removes it.
 */
#include "services/pdf/page_ops/result_check.hpp"

#include <fcntl.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "platform/fs/unique_fd.hpp"
#include "services/pdf/page_ops/save.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;

// Two pages, the second turned by 90 degrees.
std::string two_pages() {
    // The first page has a content stream and the second has none, so the matching case also shows
    // that a page without content passes.
    return testing::raw_pdf({{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, 0, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                             {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>"},
                             {4, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Rotate 90 >>"},
                             {5, 0, testing::raw_stream("", "BT ET")}},
                            " /Root 1 0 R");
}

// A plan is a page count and a list of rotations. An empty list leaves the rotations unchecked:
// {2, {}} passes although page 2 is turned by 90.
struct CheckCase {
    const char* name;
    std::string bytes;
    PlannedResult planned;
    const char* error;  // the start of the error's text, or nullptr for none
};

// GoogleTest calls this to show a failing case; without it the parameter would be dumped as raw
// bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class ResultCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ResultCheck, AnswersWhatDiffersFromThePlan) {
    const auto& c = GetParam();
    testing::TempDir dir;
    testing::write_file(dir / "r.pdf", c.bytes);
    UniqueFd fd(::open((dir / "r.pdf").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const auto r = check_written(fd.get(), c.planned);
    if (c.error == nullptr) {
        EXPECT_TRUE(r) << r.error().display();
        return;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppErrorKind::FileSystem);
    // Matching a prefix lets a row leave the rest of a message open, as the one with the shifted
    // offset does.
    EXPECT_TRUE(r.error().message().starts_with(c.error)) << r.error().message();
}

// Adds one to the offset after the last startxref, so 400 would become 401. The 10 skips the nine
// letters and the newline, and the marker must be present. The objects before it stay as they
// were, so the offset is the one thing wrong.
std::string with_startxref_late(std::string bytes) {
    const auto at = bytes.rfind("startxref\n") + 10;
    const auto end = bytes.find('\n', at);
    return bytes.replace(at, end - at, std::to_string(std::stol(bytes.substr(at, end - at)) + 1));
}

// The stream holds plain text whatever the filter says. With /FlateDecode the data does not fit
// the filter; with /Fla the filter itself is not a known one. Both must end in the same message.
std::string with_content_filter(const std::string& filter) {
    return testing::raw_pdf({{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
                             {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                             {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>"},
                             {4, 0, testing::raw_stream(" /Filter " + filter, "not compressed at all")}},
                            " /Root 1 0 R");
}

// NoDocument plans 0 pages, so a file without pages cannot pass just because the counts agree.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResultCheck,
    ::testing::Values(CheckCase{"AsPlanned", two_pages(), {2, {0, 90}}, nullptr},
                      CheckCase{"CountOnly", two_pages(), {2, {}}, nullptr},
                      CheckCase{"FewerPages", two_pages(), {3, {}}, "The written PDF has 2 pages where 3 were planned"},
                      CheckCase{"MorePages", two_pages(), {1, {}}, "The written PDF has 2 pages where 1 were planned"},
                      CheckCase{"RotationDiffers",
                                two_pages(),
                                {2, {0, 0}},
                                "Page 2 of the written PDF is turned 90 degrees where 0 were planned"},
                      CheckCase{"NeedsRepair", with_startxref_late(two_pages()), {2, {}}, "The written PDF"},
                      CheckCase{
                          "NoDocument", "%PDF-1.4\nnothing here\n", {0, {}}, "The written PDF cannot be read back"},
                      CheckCase{"ContentThatDoesNotDecode",
                                with_content_filter("/FlateDecode"),
                                {1, {}},
                                "Page 1 of the document has content that cannot be decoded"},
                      CheckCase{"ContentOfAnUnknownFilter",
                                with_content_filter("/Fla"),
                                {1, {}},
                                "Page 1 of the document has content that cannot be decoded"}),
    [](const auto& test) { return std::string(test.param.name); });

// A result that differs from its plan is taken away again: nothing is published and no temporary file
// stays in the folder.
TEST(PublishChecked, AResultThatDiffersIsRemoved) {
    testing::TempDir dir;
    testing::write_pdf(dir / "src.pdf", {100, 200});
    QPDF doc;
    doc.processFile((dir / "src.pdf").c_str());
    const OutputTarget target{dir / "out/r.pdf", {}};
    auto written = write_document(doc, target);
    ASSERT_TRUE(written) << written.error().display();
    // The source has two pages and the plan three, so the result is refused. The move gives it
    // away, which is why the second half has to write it again.
    const auto r = publish_checked(std::move(*written), target, {3, {}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "The written PDF has 2 pages where 3 were planned");
    // The test never creates this folder itself, and is_empty throws if it does not exist, so the
    // write must have made it.
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // The same document and target must still work after the refusal, and the file gets its plain
    // name with no leftover in the way.
    auto again = write_document(doc, target);
    ASSERT_TRUE(again);
    const auto ok = publish_checked(std::move(*again), target, {2, {}});
    ASSERT_TRUE(ok) << ok.error().display();
    EXPECT_EQ(*ok, dir / "out/r.pdf");
    EXPECT_EQ(testing::page_widths(dir / "out/r.pdf"), (std::vector<int>{100, 200}));
}

}  // namespace
}  // namespace ondrel::pdf

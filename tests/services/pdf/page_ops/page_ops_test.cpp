/*
 * Runs the page operations (rotate, auto-rotate, reorder, delete, split, merge) on small PDFs
 * written into a temporary folder, and reads the results back from disk to compare them with
 * expected values. The page sources mark pages by width or by drawn text, so a list of widths or
 * texts shows which pages arrived and in what order. An operation answers with the path it wrote
 * or with an error, whose kind and often exact message are checked. Saving does not replace an
 * existing file, so each successful call within a test needs an output name that is still free.
 * Tests of refusals also look at the folder afterwards, since a failed call must leave no output
 * or temporary file behind.
 */
#include "services/pdf/page_ops/page_ops.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "services/pdf/page_ops/rotation.hpp"
#include "support/hostile_pdfs.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

using testing::own_rotations;
using testing::page_rotations;
using testing::page_widths;
using Widths = std::vector<int>;

// GoogleTest builds a new fixture object for each test, so tests can reuse names such as
// "src.pdf". The tests that list the whole folder rely on it being empty at the start.
class PageOps : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The empty second member means there is no way to pick another name: saving to a name already
    // taken then fails. Tests that want a fallback name build an OutputTarget with a callback
    // instead.
    OutputTarget out(const std::string& name) const { return {dir / name, {}}; }

    // The folder's entries whose names start with ".tmp" (a save's temporary files).
    std::vector<std::string> temp_files() const {
        // This local hides the fixture's `out()` method inside the function.
        std::vector<std::string> out;
        // The walk is recursive because outputs may land in subfolders, and a temporary file left
        // in one of them must be found too.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (e.path().filename().string().starts_with(".tmp")) out.push_back(e.path().string());
        }
        return out;
    }

    // The ASSERT leaves only this helper, not the calling test, so later checks in the test still
    // run. It has to come first, because `error()` is only meaningful when the result holds no
    // path; on an unexpected success the written path is printed.
    void expect_plan_error(const Result<Path>& r, const std::string& message) {
        ASSERT_FALSE(r) << r->string();
        EXPECT_EQ(r.error().kind(), AppErrorKind::PlanValidation);
        EXPECT_EQ(r.error().message(), message);
    }
};

TEST(SnapRotation, Table) {
    // Angles go to the nearest quarter turn, with halfway values going up (44 gives 0, 45 gives
    // 90), and the result is brought into 0 to 270. So 315 rounds to 360 and comes out as 0, and
    // -450 plus two full turns is 270.
    const std::vector<std::pair<int, int>> cases = {{0, 0},    {450, 90},  {-90, 270},  {44, 0},    {45, 90},
                                                    {134, 90}, {135, 180}, {224, 180},  {225, 270}, {314, 270},
                                                    {315, 0},  {359, 0},   {-450, 270}, {720, 0}};
    for (auto [in, want] : cases) EXPECT_EQ(snap_rotation(in), want) << in;
}

TEST(PageRotation, OwnInheritedRealAndIndirect) {
    QPDF q;
    q.emptyPDF();
    auto parent = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Rotate 90 >>"));
    auto page = QPDFObjectHandle::parse("<< /Type /Page >>");
    // Without a /Rotate of its own and without a parent to inherit from, the page counts as
    // upright.
    EXPECT_EQ(page_rotation(page), 0);
    page.replaceKey("/Parent", parent);
    EXPECT_EQ(page_rotation(page), 90);  // what a viewer shows for an inherited rotation
    // A real number does not count as a rotation, even when its value is 90. As the page's own
    // entry it still hides the parent's 90, so the answer is 0 and not the inherited value.
    page.replaceKey("/Rotate", QPDFObjectHandle::newReal(90.0, 1));
    EXPECT_EQ(page_rotation(page), 0);
    // An indirect reference to an integer must be followed to its value, just like an integer
    // written in place.
    page.replaceKey("/Rotate", q.makeIndirectObject(QPDFObjectHandle::newInteger(180)));
    EXPECT_EQ(page_rotation(page), 180);
    // Negative angles are brought into the 0 to 270 range: -90 + 360 = 270.
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(-90));
    EXPECT_EQ(page_rotation(page), 270);
}

TEST_F(PageOps, RotateAddsToTheEffectiveRotation) {
    // Each group is {width, rotation, page count}, with the rotation set on the group and
    // inherited by its pages. Page 1 is 100 wide and turned 270; pages 2 and 3 are 200 wide and
    // turned 90.
    testing::write_nested_pdf(dir / "src.pdf", {{100, 270, 1}, {200, 90, 2}});
    // The source's bytes are kept so that the last check can show that rotating writes a new file
    // and leaves the source as it was.
    const auto before = testing::read_file(dir / "src.pdf");
    const auto written = rotate_pages(dir / "src.pdf", {1, 2}, 90, out("out.pdf"));
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(*written, dir / "out.pdf");
    EXPECT_EQ(page_widths(dir / "out.pdf"), (Widths{100, 200, 200}));
    // Page 1 goes from 270 to 360, which is 0; page 2 from 90 to 180. Page 3 was not asked for and
    // keeps its inherited 90. Adding to the pages' own entries alone would have given 90 for both
    // rotated pages.
    EXPECT_EQ(page_rotations(dir / "out.pdf"), (Widths{0, 180, 90}));
    // The explicit 0 matters: with the key removed, the page could fall back to the 270 inherited
    // from its group.
    EXPECT_EQ(own_rotations(dir / "out.pdf")[0], 0);  // written as 0, never removed
    EXPECT_EQ(testing::read_file(dir / "src.pdf"), before);
}

TEST_F(PageOps, RotateSignedAndEmpty) {
    testing::write_pdf(dir / "src.pdf", {100, 200});
    // A negative turn is added like a positive one: 0 - 90 gives 270, not a stored -90.
    ASSERT_TRUE(rotate_pages(dir / "src.pdf", {2}, -90, out("neg.pdf")));
    EXPECT_EQ(page_rotations(dir / "neg.pdf"), (Widths{0, 270}));
    // An empty page list is not an error. The operation still writes an output, with the pages
    // unchanged.
    ASSERT_TRUE(rotate_pages(dir / "src.pdf", {}, 90, out("same.pdf")));
    EXPECT_EQ(page_widths(dir / "same.pdf"), (Widths{100, 200}));
    EXPECT_EQ(page_rotations(dir / "same.pdf"), (Widths{0, 0}));
}

TEST_F(PageOps, RotateRefusesBadPagesAndWritesNothing) {
    testing::write_pdf(dir / "src.pdf", {100, 200, 300});
    // A repeated page is refused rather than turned twice, and the message names the operation as
    // well as the page.
    expect_plan_error(rotate_pages(dir / "src.pdf", {2, 2}, 90, out("o.pdf")), "rotatePages: duplicate page number 2");
    expect_plan_error(rotate_pages(dir / "src.pdf", {0}, 90, out("o.pdf")),
                      "Page 0 out of range (document has 3 pages)");
    // Page 4 is both out of range and repeated. The range message wins, so a number's range is
    // checked before its repetition.
    expect_plan_error(rotate_pages(dir / "src.pdf", {4, 4}, 90, out("o.pdf")),
                      "Page 4 out of range (document has 3 pages)");
    // The refused calls all name the same output, so this one check covers them all.
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pdf"));
    EXPECT_TRUE(temp_files().empty());
}

TEST_F(PageOps, AutoRotateTurnsPagesBack) {
    testing::write_pdf(dir / "src.pdf", {100, 200, 300});
    // Each pair is a page number and the angle the page is turned by at present; the operation
    // applies the opposite turn. An angle of 90 needs 360 - 90 = 270, while 180 is its own
    // opposite.
    ASSERT_TRUE(auto_rotate_pages(dir / "src.pdf", {{1, 90}, {2, 0}, {3, 180}}, out("o.pdf")));
    // The -1 for page 2 stands for having no /Rotate of its own: an angle of 0 leaves the page
    // untouched instead of writing a 0 into it.
    EXPECT_EQ(own_rotations(dir / "o.pdf"), (Widths{270, -1, 180}));
    ASSERT_TRUE(auto_rotate_pages(dir / "src.pdf", {}, out("same.pdf")));
    EXPECT_EQ(page_widths(dir / "same.pdf"), (Widths{100, 200, 300}));
}

TEST_F(PageOps, AutoRotateMessages) {
    testing::write_pdf(dir / "src.pdf", {1, 2, 3, 4, 5});
    // The first entry is fine and the second has a bad angle. The message names the page number
    // from the entry, 3, not its position in the list.
    expect_plan_error(auto_rotate_pages(dir / "src.pdf", {{5, 90}, {3, 45}}, out("o.pdf")),
                      "originalOrientationAngle must be 0, 90, 180, or 270 (page 3)");
    expect_plan_error(auto_rotate_pages(dir / "src.pdf", {{6, 90}}, out("o.pdf")),
                      "Page 6 out of range (document has 5 pages)");
    // Repeating a page is refused even when both entries ask for the same angle.
    expect_plan_error(auto_rotate_pages(dir / "src.pdf", {{2, 90}, {2, 90}}, out("o.pdf")),
                      "autoRotatePages: duplicate page number 2");
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pdf"));
}

TEST_F(PageOps, ReorderFlattensAndKeepsInheritedAttributes) {
    testing::write_nested_pdf(dir / "src.pdf", {{100, 90, 2}, {300, 0, 1}});
    // The new order lists source page numbers: {3, 1, 2} puts the source's third page first. With
    // source widths 100, 100, 300 the output must read 300, 100, 100.
    ASSERT_TRUE(reorder_pages(dir / "src.pdf", {3, 1, 2}, out("o.pdf")));
    EXPECT_EQ(page_widths(dir / "o.pdf"), (Widths{300, 100, 100}));
    EXPECT_EQ(page_rotations(dir / "o.pdf"), (Widths{0, 90, 90}));
    QPDF q;
    q.processFile((dir / "o.pdf").c_str());
    // The source's groups are gone: the root holds the three pages directly. As one root cannot
    // pass down both 0 and 90, the widths and rotations checked above must have been carried over
    // from the groups to the pages.
    auto root = q.getRoot().getKey("/Pages");
    ASSERT_EQ(root.getKey("/Kids").getArrayNItems(), 3);
    for (auto kid : root.getKey("/Kids").getArrayAsVector()) EXPECT_EQ(kid.getKey("/Type").getName(), "/Page");
    EXPECT_EQ(root.getKey("/Count").getIntValue(), 3);
}

TEST_F(PageOps, ReorderMessages) {
    testing::write_pdf(dir / "src.pdf", {1, 2, 3});
    // The length is right here but 1 is repeated and 2 is missing. The next call has distinct
    // pages but too few, and that gets the message about length.
    expect_plan_error(reorder_pages(dir / "src.pdf", {1, 1, 3}, out("o.pdf")),
                      "newOrder must be a permutation of 1..=3");
    expect_plan_error(reorder_pages(dir / "src.pdf", {1, 2}, out("o.pdf")), "newOrder length must match page count");
}

// Counts page dictionaries among all objects of the file, whether or not the page tree reaches
// them. `page_widths` follows the pages of the document, so it cannot show a removed page that
// still lies in the file; this count does.
std::size_t page_objects_in(const Path& p) {
    QPDF q;
    q.processFile(p.c_str());
    std::size_t n = 0;
    for (auto obj : q.getAllObjects()) {
        if (obj.isDictionary() && obj.getKey("/Type").isNameAndEquals("/Page")) ++n;
    }
    return n;
}

TEST_F(PageOps, DeleteRemovesPagesForGood) {
    testing::write_pdf(dir / "src.pdf", {100, 200, 300});
    // Unlike rotation, deletion accepts a repeated number: asking for page 2 twice removes it
    // once.
    ASSERT_TRUE(delete_pages(dir / "src.pdf", {2, 2}, out("o.pdf")));
    EXPECT_EQ(page_widths(dir / "o.pdf"), (Widths{100, 300}));
    // Two objects for two pages: the deleted page is gone from the file, not just unlinked from
    // the page tree.
    EXPECT_EQ(page_objects_in(dir / "o.pdf"), 2u);
    ASSERT_TRUE(delete_pages(dir / "src.pdf", {}, out("same.pdf")));
    EXPECT_EQ(page_widths(dir / "same.pdf"), (Widths{100, 200, 300}));
    // A document without pages is refused, so at least one page must remain.
    expect_plan_error(delete_pages(dir / "src.pdf", {1, 2, 3}, out("x.pdf")),
                      "Cannot delete every page (document has 3 pages)");
    expect_plan_error(delete_pages(dir / "src.pdf", {4}, out("x.pdf")), "Page 4 out of range (document has 3 pages)");
}

TEST_F(PageOps, DeleteKeepsInheritedAttributes) {
    testing::write_nested_pdf(dir / "src.pdf", {{100, 90, 2}, {300, 180, 2}});
    // One page is taken from each group: the first of the 100-wide pair and the last of the
    // 300-wide pair. The survivors, source pages 2 and 3, must still show their own group's width
    // and rotation.
    ASSERT_TRUE(delete_pages(dir / "src.pdf", {1, 4}, out("o.pdf")));
    EXPECT_EQ(page_widths(dir / "o.pdf"), (Widths{100, 300}));
    EXPECT_EQ(page_rotations(dir / "o.pdf"), (Widths{90, 180}));
}

TEST_F(PageOps, SplitKeepsOneRange) {
    // The width of each page equals its page number, so an expected list of widths reads as a list
    // of source pages.
    testing::write_pdf(dir / "src.pdf", {1, 2, 3, 4, 5});
    // Ranges count from 1 and include both ends, so 2 to 3 gives two pages.
    ASSERT_TRUE(split_pdf(dir / "src.pdf", 2, 3, out("p.pdf")));
    EXPECT_EQ(page_widths(dir / "p.pdf"), (Widths{2, 3}));
    EXPECT_EQ(page_objects_in(dir / "p.pdf"), 2u);
    ASSERT_TRUE(split_pdf(dir / "src.pdf", 1, 5, out("all.pdf")));
    EXPECT_EQ(page_widths(dir / "all.pdf"), (Widths{1, 2, 3, 4, 5}));
    // The source does not exist, yet the complaint is about the range: a start of 0 is rejected
    // before the file is opened. Otherwise this would be a FileSystem error.
    expect_plan_error(split_pdf(dir / "missing.pdf", 0, 2, out("x.pdf")), "Invalid page range for split segment");
    expect_plan_error(split_pdf(dir / "src.pdf", 3, 2, out("x.pdf")), "Invalid page range for split segment");
    // Whether the end is too high depends on the page count, so this check can be made only once
    // the source is loaded.
    expect_plan_error(split_pdf(dir / "src.pdf", 1, 10, out("x.pdf")), "endPage 10 exceeds document page count 5");
}

// Segments written from one loading of the source: each holds its own pages only, with what they inherited,
// whatever earlier segments took or left; overlapping and repeated ranges included.
TEST_F(PageOps, SplitSegmentsFromOneLoadingKeepTheirOwnPages) {
    // Pages 1 and 2 are 100 wide and turned 90; pages 3 to 5 are 300 wide and turned 180.
    testing::write_nested_pdf(dir / "src.pdf", {{100, 90, 2}, {300, 180, 3}});
    // The order of the ranges is deliberate. Page 2 is used by a, b and d, and the full range
    // comes last, right after a segment that kept page 4 alone, so the four other pages must still
    // be complete.
    const auto written = split_pdf_segments(
        dir / "src.pdf", {{1, 2, out("a.pdf")}, {2, 5, out("b.pdf")}, {4, 4, out("c.pdf")}, {1, 5, out("d.pdf")}});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, (std::vector<Path>{dir / "a.pdf", dir / "b.pdf", dir / "c.pdf", dir / "d.pdf"}));
    EXPECT_EQ(page_widths(dir / "a.pdf"), (Widths{100, 100}));
    EXPECT_EQ(page_rotations(dir / "a.pdf"), (Widths{90, 90}));
    EXPECT_EQ(page_widths(dir / "b.pdf"), (Widths{100, 300, 300, 300}));
    EXPECT_EQ(page_rotations(dir / "b.pdf"), (Widths{90, 180, 180, 180}));
    EXPECT_EQ(page_widths(dir / "c.pdf"), (Widths{300}));
    EXPECT_EQ(page_widths(dir / "d.pdf"), (Widths{100, 100, 300, 300, 300}));
    // The object counts equal the segment lengths (2, 4, 1, 5), so no page of another segment was
    // carried along unseen.
    EXPECT_EQ(page_objects_in(dir / "a.pdf"), 2u);
    EXPECT_EQ(page_objects_in(dir / "b.pdf"), 4u);
    EXPECT_EQ(page_objects_in(dir / "c.pdf"), 1u);
    EXPECT_EQ(page_objects_in(dir / "d.pdf"), 5u);
    // The same pages as a segment written on its own.
    ASSERT_TRUE(split_pdf(dir / "src.pdf", 2, 5, out("alone.pdf")));
    // Segment b comes after another one in the shared loading. Comparing it with a separate split
    // of the same range shows that the earlier segment left no trace in it.
    EXPECT_EQ(page_widths(dir / "alone.pdf"), page_widths(dir / "b.pdf"));
    EXPECT_EQ(page_rotations(dir / "alone.pdf"), page_rotations(dir / "b.pdf"));
    // Two segments naming one output: the second takes the next free name.
    const auto twice = split_pdf_segments(
        dir / "src.pdf", {{1, 1, {dir / "t.pdf", [&](const Path&) -> Result<Path> { return dir / "t-1.pdf"; }}},
                          {5, 5, {dir / "t.pdf", [&](const Path&) -> Result<Path> { return dir / "t-1.pdf"; }}}});
    ASSERT_TRUE(twice);
    // Both segments have a callback, but the first finds "t.pdf" free and does not use the offered
    // name. The second finds it taken by the first. The answer lists the paths really written, in
    // segment order.
    EXPECT_EQ(*twice, (std::vector<Path>{dir / "t.pdf", dir / "t-1.pdf"}));
    // Page 5 is 300 wide and page 1 is 100 wide, so this shows that the second segment, not the
    // first, went to the fallback name.
    EXPECT_EQ(page_widths(dir / "t-1.pdf"), (Widths{300}));
}

// The texts drawn by every content stream of a file, in object order.
std::vector<std::string> drawn_texts_in(const Path& p) {
    QPDF q;
    q.processFile(p.c_str());
    std::vector<std::string> texts;
    for (auto obj : q.getAllObjects()) {
        if (!obj.isStream()) continue;
        // Content streams may be stored compressed. This level undoes the general-purpose filters
        // such as Flate, without which the drawn text could not be found in the bytes.
        const auto data = obj.getStreamData(qpdf_dl_generalized);
        const auto text =
            testing::drawn_text(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
        // Streams that draw no text give an empty string and are left out, so the result holds
        // page texts alone.
        if (!text.empty()) texts.push_back(text);
    }
    // Object numbers are up to the writer, so the texts are sorted to make comparisons independent
    // of them.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Outlines that point at every page reach the other pages of a segment written from one loading: those
// pages stay out of the segment's file (only their null remains), and are whole again for the next one.
TEST_F(PageOps, SplitSegmentsLeaveOutPagesOnlyOutlinesReach) {
    {
        // Builds a source of four pages, 10 to 40 wide, each drawing its own "page N", with one
        // outline item per page.
        QPDF q;
        q.emptyPDF();
        auto outlines = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        QPDFObjectHandle previous;
        for (int p = 1; p <= 4; ++p) {
            auto content = QPDFObjectHandle::newStream(&q, "BT (page " + std::to_string(p) + ") Tj ET");
            auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(p * 10) + " 100] >>");
            page.replaceKey("/Contents", content);
            page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
            q.addPage(q.makeIndirectObject(page), false);
            auto item = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            item.replaceKey("/Title", QPDFObjectHandle::newString("p" + std::to_string(p)));
            item.replaceKey("/Parent", outlines);
            auto dest = QPDFObjectHandle::newArray();
            // The destination refers to the page object in the page tree, the one just appended.
            // That reference is the path by which an outline item can pull its page into a
            // segment.
            dest.appendItem(q.getAllPages().back());
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            item.replaceKey("/Dest", dest);
            // Only the first item finds no predecessor, and it becomes /First. Later items are
            // linked both ways with the one before, so from any item all four can be reached, and
            // through them all four pages.
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                outlines.replaceKey("/First", item);
            }
            // Overwritten on each pass, so it ends up naming the fourth item.
            outlines.replaceKey("/Last", item);
            previous = item;
        }
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(4));
        q.getRoot().replaceKey("/Outlines", outlines);
        const auto path = dir / "src.pdf";
        QPDFWriter w(q, path.c_str());
        w.write();
    }
    // Pages change sides between segments: page 2 is kept for a, left out of b and needed again
    // for c; pages 1 and 4 are left out of c and needed again for d.
    const auto written = split_pdf_segments(
        dir / "src.pdf", {{1, 2, out("a.pdf")}, {3, 4, out("b.pdf")}, {2, 3, out("c.pdf")}, {1, 4, out("d.pdf")}});
    ASSERT_TRUE(written) << written.error().message();
    using Texts = std::vector<std::string>;
    // Checking the text in all streams, not just on the listed pages, also catches the content of
    // a left-out page whose dictionary has gone but whose stream was still written.
    EXPECT_EQ(drawn_texts_in(dir / "a.pdf"), (Texts{"page 1", "page 2"}));
    EXPECT_EQ(drawn_texts_in(dir / "b.pdf"), (Texts{"page 3", "page 4"}));
    EXPECT_EQ(drawn_texts_in(dir / "c.pdf"), (Texts{"page 2", "page 3"}));
    EXPECT_EQ(drawn_texts_in(dir / "d.pdf"), (Texts{"page 1", "page 2", "page 3", "page 4"}));
    EXPECT_EQ(page_widths(dir / "c.pdf"), (Widths{20, 30}));
    EXPECT_EQ(page_objects_in(dir / "b.pdf"), 2u);
    EXPECT_EQ(page_objects_in(dir / "d.pdf"), 4u);
    for (const auto* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
        // This needs the `qpdf` command on the PATH. The status is 0 only when the check ends
        // without errors or warnings, so a dangling or malformed reference in a segment fails the
        // test.
        EXPECT_EQ(std::system(("qpdf --check " + (dir / name).string() + " >/dev/null").c_str()), 0) << name;
    }
}

// A failing segment takes the files of the earlier ones with it; its failure is the one a single segment
// would give, the range checked before the source is read.
TEST_F(PageOps, SplitSegmentsAreAllOrNothing) {
    testing::write_pdf(dir / "src.pdf", {1, 2, 3, 4, 5});
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        std::string source;
        std::string message;
    };
    // The first three cases fail at the second or third segment, after valid ones. The fourth has
    // a bad range and a missing source: the range must be what is reported.
    const std::vector<Case> cases = {
        {{{1, 2}, {3, 9}}, "src.pdf", "endPage 9 exceeds document page count 5"},
        {{{1, 2}, {2, 3}, {0, 1}}, "src.pdf", "Invalid page range for split segment"},
        {{{1, 2}, {4, 3}}, "src.pdf", "Invalid page range for split segment"},
        {{{2, 1}}, "missing.pdf", "Invalid page range for split segment"},
    };
    for (const auto& c : cases) {
        std::vector<SplitPart> parts;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            // Outputs are named by position (part0.pdf, part1.pdf and so on), so a leftover file
            // would show which segment it came from.
            parts.push_back({c.ranges[i].first, c.ranges[i].second, out("part" + std::to_string(i) + ".pdf")});
        }
        const auto r = split_pdf_segments(dir / c.source, parts);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().kind(), AppErrorKind::PlanValidation);
        EXPECT_EQ(r.error().message(), c.message);
        std::vector<std::string> left;
        // The listing includes hidden entries, so a leftover temporary file would fail the
        // comparison just as a finished part would.
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{"src.pdf"}) << c.message;
    }
    // With a valid range the missing source is what fails, and the error kind is FileSystem rather
    // than PlanValidation.
    const auto missing = split_pdf_segments(dir / "missing.pdf", {{1, 1, out("m.pdf")}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), AppErrorKind::FileSystem);
}

// A segment that cannot take its name fails the split with the failure it gives alone, before anything of
// a later segment is checked, and the files of the earlier ones go again.
TEST_F(PageOps, SplitSegmentFailsBeforeTheNextOne) {
    testing::write_pdf(dir / "src.pdf", {1, 2, 3});
    testing::write_file(dir / "taken.pdf", "kept");
    // This is the reference failure: a single split to a name already taken. The loop below
    // expects the same kind and message from the segmented split.
    const auto alone = split_pdf(dir / "src.pdf", 1, 1, out("taken.pdf"));
    ASSERT_FALSE(alone);
    // Each range is used in turn for the segment after the one that fails: a valid one, one past
    // the three pages, and one starting at 0. The error must be the same for all three, so the
    // last segment's range has no say in it.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> seconds = {{2, 3}, {2, 9}, {0, 1}};
    for (const auto& [start, end] : seconds) {
        const auto r = split_pdf_segments(
            dir / "src.pdf", {{1, 1, out("first.pdf")}, {1, 1, out("taken.pdf")}, {start, end, out("last.pdf")}});
        ASSERT_FALSE(r) << start << "-" << end;
        EXPECT_EQ(r.error().kind(), alone.error().kind());
        EXPECT_EQ(r.error().message(), alone.error().message());
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
        // Directory order is unspecified, so the names are sorted before comparing.
        std::sort(left.begin(), left.end());
        // "first.pdf" was written before the failure and must be gone. "taken.pdf" must remain:
        // the cleanup may remove only files that the split itself wrote, not one that merely stood
        // at a requested name.
        EXPECT_EQ(left, (std::vector<std::string>{"src.pdf", "taken.pdf"})) << start << "-" << end;
    }
    EXPECT_EQ(testing::read_file(dir / "taken.pdf"), "kept");
}

TEST_F(PageOps, LoadFailureIsAFileSystemError) {
    // The file exists and can be read, but its bytes are not a PDF. That counts as a FileSystem
    // failure, the same kind as a missing source.
    testing::write_file(dir / "bad.pdf", "not a pdf at all");
    const auto r = rotate_pages(dir / "bad.pdf", {1}, 90, out("o.pdf"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppErrorKind::FileSystem);
    EXPECT_FALSE(std::filesystem::exists(dir / "o.pdf"));
}

TEST_F(PageOps, SaveCreatesTheFolderAndNeverReplacesAFile) {
    testing::write_pdf(dir / "src.pdf", {100});
    // Neither "new" nor "new/deeper" exists yet, so the save has to create both levels.
    ASSERT_TRUE(rotate_pages(dir / "src.pdf", {1}, 90, out("new/deeper/o.pdf")));
    EXPECT_EQ(page_widths(dir / "new/deeper/o.pdf"), (Widths{100}));

    testing::write_file(dir / "taken.pdf", "someone else's file");
    // With no callback to offer another name, the taken name makes the save fail with an Io error,
    // and the existing content stays as it was.
    const auto refused = rotate_pages(dir / "src.pdf", {1}, 90, out("taken.pdf"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppErrorKind::Io);
    EXPECT_EQ(testing::read_file(dir / "taken.pdf"), "someone else's file");
    // The refusal may come after the output was prepared, so the temporary files are checked as
    // well.
    EXPECT_TRUE(temp_files().empty());

    // With a callback, the taken name is not an error: the save asks for another and uses
    // "taken-1.pdf".
    OutputTarget moving{dir / "taken.pdf", [this](const Path&) -> Result<Path> { return dir / "taken-1.pdf"; }};
    const auto moved = rotate_pages(dir / "src.pdf", {1}, 90, moving);
    ASSERT_TRUE(moved);
    // The returned path is the one written, not the one requested, so callers have to use the
    // result to find their file.
    EXPECT_EQ(*moved, dir / "taken-1.pdf");
    EXPECT_EQ(testing::read_file(dir / "taken.pdf"), "someone else's file");
    EXPECT_EQ(page_rotations(dir / "taken-1.pdf"), (Widths{90}));
}

TEST_F(PageOps, OutputsGetTheUsualFileMode) {
    testing::write_pdf(dir / "src.pdf", {100});
    ASSERT_TRUE(rotate_pages(dir / "src.pdf", {1}, 90, out("o.pdf")));
    // The mask can be read only by setting it, so it is set to a throwaway value and put back at
    // once. The mask belongs to the whole process, which is why the two calls stand together.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "o.pdf").c_str(), &st), 0);
    // A new file normally gets 0666 less the mask; with a mask of 022 that is 0644. A temporary
    // file created as 0600 and moved into place unchanged would be caught here under such a mask.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// Every page keeps its own label through a delete, a reorder and a split, as qpdf's page selection
// keeps them; a document without labels gets none.
TEST_F(PageOps, PagesKeepTheirLabelsThroughDeleteReorderAndSplit) {
    testing::write_text_pdf(dir / "plain.pdf", {"p1", "p2", "p3", "p4"});
    {
        QPDF q;
        q.processFile((dir / "plain.pdf").c_str());
        // Keys in /Nums are page indexes from 0: lowercase roman numbering starts at the first
        // page and decimal numbering at the third. The four pages are therefore i, ii, 1, 2.
        q.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /D >>] >>"));
        const auto path = dir / "src.pdf";
        QPDFWriter w(q, path.c_str());
        w.write();
    }
    // Gives each page's label as its style and number, such as "/r 2" for ii, or an empty list
    // when the document has no labels.
    const auto labels_of = [&](const Path& file) {
        QPDF q;
        q.processFile(file.c_str());
        QPDFPageLabelDocumentHelper labels(q);
        std::vector<std::string> shown;
        if (!labels.hasPageLabels()) return shown;
        // The label helper counts pages from 0. It answers with a label worked out for that page,
        // so the second roman page carries a start of 2; a missing /St means 1.
        for (long long i = 0; i < static_cast<long long>(q.getAllPages().size()); ++i) {
            auto label = labels.getLabelForPage(i);
            shown.push_back(label.getKey("/S").getName() + " " +
                            std::to_string(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1));
        }
        return shown;
    };
    using Labels = std::vector<std::string>;
    ASSERT_TRUE(delete_pages(dir / "src.pdf", {1}, out("deleted.pdf")));
    // The first page left was ii and must stay so. A roman range simply restarted at the new first
    // page would give "/r 1".
    EXPECT_EQ(labels_of(dir / "deleted.pdf"), (Labels{"/r 2", "/D 1", "/D 2"}));
    ASSERT_TRUE(reorder_pages(dir / "src.pdf", {4, 3, 1, 2}, out("reordered.pdf")));
    // Going backwards, consecutive pages no longer follow on from each other: 2 is followed by 1,
    // so new label ranges have to start within the document.
    EXPECT_EQ(labels_of(dir / "reordered.pdf"), (Labels{"/D 2", "/D 1", "/r 1", "/r 2"}));
    ASSERT_TRUE(split_pdf(dir / "src.pdf", 2, 3, out("middle.pdf")));
    EXPECT_EQ(labels_of(dir / "middle.pdf"), (Labels{"/r 2", "/D 1"}));
    const auto segments = split_pdf_segments(
        dir / "src.pdf", {{1, 2, out("first.pdf")}, {3, 4, out("second.pdf")}, {2, 4, out("third.pdf")}});
    ASSERT_TRUE(segments);
    EXPECT_EQ(labels_of(dir / "first.pdf"), (Labels{"/r 1", "/r 2"}));
    EXPECT_EQ(labels_of(dir / "second.pdf"), (Labels{"/D 1", "/D 2"}));
    // The third segment overlaps both earlier ones, which shows that labels written for one
    // segment do not carry over into the next.
    EXPECT_EQ(labels_of(dir / "third.pdf"), (Labels{"/r 2", "/D 1", "/D 2"}));
    EXPECT_EQ(testing::page_texts(dir / "third.pdf"), (std::vector<std::string>{"p2", "p3", "p4"}));

    ASSERT_TRUE(delete_pages(dir / "plain.pdf", {1}, out("plain-deleted.pdf")));
    EXPECT_TRUE(labels_of(dir / "plain-deleted.pdf").empty());
    QPDF plain;
    plain.processFile((dir / "plain-deleted.pdf").c_str());
    // `labels_of` could also be empty for other reasons, so the catalog is checked directly: a
    // source without labels gains no entry.
    EXPECT_FALSE(plain.getRoot().hasKey("/PageLabels"));
}

TEST_F(PageOps, MergeConcatenatesInOrder) {
    testing::write_pdf(dir / "a.pdf", {1, 2, 3});
    testing::write_pdf(dir / "b.pdf", {4, 5});
    testing::write_pdf(dir / "c.pdf", {6});
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "b.pdf"}, out("ab.pdf")));
    EXPECT_EQ(page_widths(dir / "ab.pdf"), (Widths{1, 2, 3, 4, 5}));
    EXPECT_EQ(testing::pdf_version(dir / "ab.pdf"), "1.5");
    // The same file may be given twice, and its pages then appear twice.
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "a.pdf"}, out("aa.pdf")));
    EXPECT_EQ(page_widths(dir / "aa.pdf"), (Widths{1, 2, 3, 1, 2, 3}));
    ASSERT_TRUE(merge_pdfs({dir / "c.pdf", dir / "b.pdf", dir / "a.pdf"}, out("cba.pdf")));
    EXPECT_EQ(page_widths(dir / "cba.pdf"), (Widths{6, 4, 5, 1, 2, 3}));
}

TEST_F(PageOps, MergeKeepsEachSourcesInheritedAttributes) {
    // The group rotations differ between the sources and within the second one, so the merged
    // pages can show 90, 90, 0, 180 only if each keeps what its own group gave it.
    testing::write_nested_pdf(dir / "a.pdf", {{100, 90, 2}});
    testing::write_nested_pdf(dir / "b.pdf", {{300, 0, 1}, {400, 180, 1}});
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "b.pdf"}, out("m.pdf")));
    EXPECT_EQ(page_widths(dir / "m.pdf"), (Widths{100, 100, 300, 400}));
    EXPECT_EQ(page_rotations(dir / "m.pdf"), (Widths{90, 90, 0, 180}));
}

TEST_F(PageOps, MergeDropsBookmarksAndTakesTheLaterCatalogValue) {
    // Both sources get outlines and a /PageMode, but with different modes, so the merged catalog
    // shows whose value was taken.
    for (const auto& [name, mode] : {std::pair{"a.pdf", "/UseOutlines"}, std::pair{"b.pdf", "/UseThumbs"}}) {
        QPDF q;
        q.emptyPDF();
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 50 100] >>");
        q.addPage(q.makeIndirectObject(page), false);
        q.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName(mode));
        q.getRoot().replaceKey("/Outlines",
                               q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 0 >>")));
        // The writer keeps the name's pointer until it is done: the path must outlive it.
        const auto path = dir / name;
        QPDFWriter w(q, path.c_str());
        w.write();
    }
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "b.pdf"}, out("m.pdf")));
    QPDF q;
    q.processFile((dir / "m.pdf").c_str());
    // The outlines are dropped although both sources have them; the rule that the later source
    // wins does not apply to this key.
    EXPECT_FALSE(q.getRoot().hasKey("/Outlines"));
    EXPECT_EQ(q.getRoot().getKey("/PageMode").getName(), "/UseThumbs");
}

// The streams copied from each source are read (and an encrypted source's decrypted) from its file when
// the merge is written, and each arrives whole.
TEST_F(PageOps, MergeWritesTheContentOfEverySource) {
    testing::write_text_pdf(dir / "a.pdf", {"a1", "a2"});
    testing::write_text_pdf(dir / "b.pdf", {"b1", "b2", "b3"}, true);
    testing::write_text_pdf(dir / "c.pdf", {"c1"}, true);
    {
        testing::write_text_pdf(dir / "unencrypted-d.pdf", {"d1"});
        QPDF q;
        q.processFile((dir / "unencrypted-d.pdf").c_str());
        const auto path = dir / "d.pdf";
        QPDFWriter w(q, path.c_str());
        // The encryption has to be set before `write()`, which produces the file. R6 is the
        // AES-256 scheme.
        w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        w.write();
        QPDF encrypted;
        encrypted.processFile(path.c_str());
        // Guards the test itself: if the source were not really encrypted, the merge below would
        // pass without any decryption having taken place.
        ASSERT_TRUE(encrypted.isEncrypted());
    }
    // "a.pdf" stands both first and last, so its streams are needed twice, with the encrypted
    // source's streams between the two uses.
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "b.pdf", dir / "d.pdf", dir / "c.pdf", dir / "a.pdf"}, out("m.pdf")));
    EXPECT_EQ(testing::page_texts(dir / "m.pdf"),
              (std::vector<std::string>{"a1", "a2", "b1", "b2", "b3", "d1", "c1", "a1", "a2"}));
    EXPECT_EQ(std::system(("qpdf --check " + (dir / "m.pdf").string() + " >/dev/null").c_str()), 0);
}

// A catalog entry is copied from the last source that has one; an entry only an earlier source has stays,
// with what it reaches (here a destination naming that source's first page, which must name the merged
// copy of it); a page-tree node written straight into an entry has no copy, so the earlier value stays.
TEST_F(PageOps, MergeTakesEachCatalogEntryFromTheLastSourceWithIt) {
    struct Source {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        bool dests = false;
    };
    // The three sources set up three outcomes: /PageMode is missing from the last source, /Lang is
    // missing from the middle one, and /Extra has a page-tree node in the last source, which
    // cannot be copied.
    const std::vector<Source> sources = {
        {"a.pdf", {{"/PageMode", "/UseOutlines"}, {"/Lang", "(de)"}, {"/Extra", "/FromA"}}, true},
        {"b.pdf", {{"/PageMode", "/UseThumbs"}}},
        {"c.pdf", {{"/Lang", "(fr)"}, {"/Extra", "<< /Type /Pages /Kids [] /Count 0 >>"}}},
    };
    for (const auto& source : sources) {
        testing::write_text_pdf(dir / source.name, {source.name + "1", source.name + "2"});
        QPDF q;
        q.processFile((dir / source.name).c_str());
        for (const auto& [key, value] : source.entries) q.getRoot().replaceKey(key, QPDFObjectHandle::parse(value));
        if (source.dests) {
            auto dest = QPDFObjectHandle::newArray();
            // The destination names the source's first page as an object, not by number, so the
            // merge has to redirect the reference to its own copy of that page.
            dest.appendItem(q.getAllPages().front());
            dest.appendItem(QPDFObjectHandle::newName("/Fit"));
            auto names = QPDFObjectHandle::parse("<< /Dests << /Names [(first)] >> >>");
            names.getKey("/Dests").getKey("/Names").appendItem(dest);
            q.getRoot().replaceKey("/Names", q.makeIndirectObject(names));
        }
        const auto path = dir / ("with-" + source.name);
        QPDFWriter w(q, path.c_str());
        w.write();
    }
    ASSERT_TRUE(merge_pdfs({dir / "with-a.pdf", dir / "with-b.pdf", dir / "with-c.pdf"}, out("m.pdf")));
    QPDF q;
    q.processFile((dir / "m.pdf").c_str());
    auto root = q.getRoot();
    // The third source has no /PageMode, so the second source's value is the last one and stands.
    // /Lang comes from the third, passing over the second, which has none.
    EXPECT_EQ(root.getKey("/PageMode").getName(), "/UseThumbs");
    EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "fr");
    // The third source's value is the page-tree node, so the first source's name is kept instead
    // of being lost or turned into null.
    EXPECT_EQ(root.getKey("/Extra").getName(), "/FromA");
    // A name tree's /Names array alternates names and values: item 0 is (first), item 1 its
    // destination.
    auto dest = root.getKey("/Names").getKey("/Dests").getKey("/Names").getArrayItem(1);
    ASSERT_TRUE(dest.isArray());
    // Object identity is what counts. A destination naming a second copy of the page, outside the
    // page tree, would look alike but lead nowhere in the merged document.
    EXPECT_TRUE(dest.getArrayItem(0).isSameObjectAs(q.getAllPages().front()));
    EXPECT_EQ(testing::page_texts(dir / "m.pdf"),
              (std::vector<std::string>{"a.pdf1", "a.pdf2", "b.pdf1", "b.pdf2", "c.pdf1", "c.pdf2"}));
}

// Where two sources name destinations, their names clash (a TeX document's "page.1" is every such
// document's): none are kept, so no link lands in another source's pages; the rest of /Names stays.
TEST_F(PageOps, MergeKeepsNoNamedDestinationsWhereTwoSourcesHaveThem) {
    // Writes a two-page source that can define "page.1" in either of two places: the name tree
    // under /Names, or the older /Dests dictionary directly in the catalog.
    const auto with_names = [&](const std::string& name, bool dests, bool in_catalog) {
        testing::write_text_pdf(dir / ("plain-" + name), {name + "1", name + "2"});
        QPDF q;
        q.processFile((dir / ("plain-" + name)).c_str());
        auto dest = QPDFObjectHandle::newArray();
        dest.appendItem(q.getAllPages().back());
        dest.appendItem(QPDFObjectHandle::newName("/Fit"));
        // Every source gets this empty /JavaScript tree as a marker, to show that dropping the
        // destinations leaves the other parts of /Names in place.
        auto names = QPDFObjectHandle::parse("<< /JavaScript << /Names [] >> >>");
        if (dests && !in_catalog) {
            names.replaceKey("/Dests", QPDFObjectHandle::parse("<< /Names [(page.1)] >>"));
            names.getKey("/Dests").getKey("/Names").appendItem(dest);
        }
        if (dests && in_catalog) {
            auto old_style = QPDFObjectHandle::newDictionary();
            old_style.replaceKey("/page.1", dest);
            q.getRoot().replaceKey("/Dests", q.makeIndirectObject(old_style));
        }
        q.getRoot().replaceKey("/Names", q.makeIndirectObject(names));
        const auto path = dir / name;
        QPDFWriter w(q, path.c_str());
        w.write();
    };
    with_names("a.pdf", true, false);
    with_names("b.pdf", true, true);
    with_names("c.pdf", false, false);
    struct Case {
        std::vector<std::string> sources;
        bool kept;
    };
    // "a.pdf" uses the name tree, "b.pdf" the catalog dictionary, and "c.pdf" has no destinations.
    // A clash must be seen across the two styles and in either order; with only one source
    // defining destinations, they are kept in whichever style they had.
    const std::vector<Case> cases = {{{"a.pdf", "b.pdf"}, false},
                                     {{"b.pdf", "a.pdf", "c.pdf"}, false},
                                     {{"a.pdf", "c.pdf"}, true},
                                     {{"c.pdf", "b.pdf"}, true}};
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const auto& c = cases[k];
        std::vector<FsEntry> entries;
        std::string label;
        for (const auto& s : c.sources) {
            entries.emplace_back(dir / s);
            label += s + " ";
        }
        const auto name = "m" + std::to_string(k) + ".pdf";
        const auto merged = merge_pdfs(entries, out(name));
        ASSERT_TRUE(merged) << label << (merged ? "" : merged.error().message());
        QPDF q;
        q.processFile((dir / name).c_str());
        auto root = q.getRoot();
        // Either style counts as having destinations, so removing just one of the two would still
        // be noticed.
        const bool named =
            root.getKey("/Names").getKey("/Dests").isDictionary() || root.getKey("/Dests").isDictionary();
        EXPECT_EQ(named, c.kept) << label;
        EXPECT_TRUE(root.getKey("/Names").getKey("/JavaScript").isDictionary()) << label;
        // Each source has two pages, so dropping the destinations must not cost any page.
        EXPECT_EQ(testing::page_texts(dir / name).size(), 2 * c.sources.size()) << label;
    }
}

// Each source's page labels stay with its own pages, wherever they land in the merge; a source without
// labels numbers its pages from 1.
TEST_F(PageOps, MergeGivesEachSourcesPagesTheirOwnLabels) {
    const auto labelled = [&](const std::string& name, const std::string& labels) {
        testing::write_text_pdf(dir / ("plain-" + name), {name + "1", name + "2"});
        QPDF q;
        q.processFile((dir / ("plain-" + name)).c_str());
        if (!labels.empty()) q.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(labels));
        const auto path = dir / name;
        QPDFWriter w(q, path.c_str());
        w.write();
    };
    labelled("roman.pdf", "<< /Nums [0 << /S /r >>] >>");
    labelled("none.pdf", "");
    // This source starts at 5 with a prefix, so its two pages are C-5 and C-6 wherever they land
    // in the merge.
    labelled("prefixed.pdf", "<< /Nums [0 << /S /D /P (C-) /St 5 >>] >>");
    ASSERT_TRUE(merge_pdfs({dir / "roman.pdf", dir / "none.pdf", dir / "prefixed.pdf"}, out("m.pdf")));
    QPDF q;
    q.processFile((dir / "m.pdf").c_str());
    QPDFPageLabelDocumentHelper labels(q);
    ASSERT_TRUE(labels.hasPageLabels());
    // Describes a page's label as style, prefix if there is one, and number; a label without a
    // style shows "-".
    const auto text = [&](long long page) {
        auto label = labels.getLabelForPage(page);
        std::string shown = label.getKey("/S").isName() ? label.getKey("/S").getName() : "-";
        if (label.getKey("/P").isString()) shown += " " + label.getKey("/P").getUTF8Value();
        return shown + " " + std::to_string(label.getKey("/St").isInteger() ? label.getKey("/St").getIntValue() : 1);
    };
    // The middle source has no labels, yet gets a decimal range of its own. Without one, its pages
    // would carry on the roman numbering before them as iii and iv.
    const std::vector<std::string> expected = {"/r 1", "/r 2", "/D 1", "/D 2", "/D C- 5", "/D C- 6"};
    for (long long page = 0; page < 6; ++page) EXPECT_EQ(text(page), expected[page]) << page;

    ASSERT_TRUE(merge_pdfs({dir / "none.pdf", dir / "none.pdf"}, out("unlabelled.pdf")));
    QPDF plain;
    plain.processFile((dir / "unlabelled.pdf").c_str());
    // When none of the sources has labels, the merge adds none either.
    EXPECT_FALSE(plain.getRoot().hasKey("/PageLabels"));
}

// Damaged page labels in a source still give an answer to every operation that carries labels over: a
// result that reads back with all its pages, or a clear error.
TEST_F(PageOps, DamagedPageLabelsStillGiveAnAnswer) {
    testing::write_text_pdf(dir / "plain.pdf", {"p1", "p2"});
    // The entries go wrong in different ways: a value of the wrong type, an odd number of items, a
    // key that is no number, a label that is no dictionary, out-of-range numbers, broken or empty
    // /Kids, and nothing at all.
    const std::vector<std::string> damaged = {
        "<< /Nums 5 >>",
        "<< /Nums [0] >>",
        "<< /Nums [(x) << /S /r >>] >>",
        "<< /Nums [0 (not a label)] >>",
        "<< /Nums [0 << /S /r /St -5 >> 9999999999 << /S /A >>] >>",
        "<< /Kids [<< /Limits [0 1] /Nums [0 << /S /R >>] >> 5] >>",
        "<< /Kids [<< /Kids [] >>] >>",
        "<< >>",
    };
    using Texts = std::vector<std::string>;
    std::size_t results_checked = 0;
    for (std::size_t k = 0; k < damaged.size(); ++k) {
        QPDF q;
        q.processFile((dir / "plain.pdf").c_str());
        q.getRoot().replaceKey("/PageLabels", QPDFObjectHandle::parse(damaged[k]));
        const auto source = dir / ("labels-" + std::to_string(k) + ".pdf");
        {
            QPDFWriter w(q, source.c_str());
            w.write();
        }
        const auto tag = std::to_string(k);
        // Building this list runs all four operations. The index in each output name keeps the
        // rounds apart, since a name used in an earlier round would be taken and give an error
        // that has nothing to do with labels.
        const std::vector<std::pair<Result<Path>, Texts>> results = {
            {merge_pdfs({source, dir / "plain.pdf"}, out("m" + tag + ".pdf")), {"p1", "p2", "p1", "p2"}},
            {delete_pages(source, {1}, out("d" + tag + ".pdf")), {"p2"}},
            {reorder_pages(source, {2, 1}, out("r" + tag + ".pdf")), {"p2", "p1"}},
            {split_pdf(source, 2, 2, out("s" + tag + ".pdf")), {"p2"}},
        };
        for (const auto& [r, texts] : results) {
            // A failed operation is skipped here but not forgiven: it is missing from the count
            // compared after the loop.
            if (!r) continue;
            ++results_checked;
            EXPECT_EQ(testing::qpdf_check(*r), 0) << damaged[k] << " " << r->string();
            EXPECT_EQ(testing::page_texts(*r), texts) << damaged[k] << " " << r->string();
        }
    }
    // The labels are what is damaged, never the pages: the operations answer with results.
    EXPECT_EQ(results_checked, 4 * damaged.size());
}

TEST_F(PageOps, MergeOfASourceWhoseCatalogNamesItsPageTree) {
    // The catalog's /Extra reaches the page tree in two ways: as the tree itself, or as a
    // dictionary with the tree under /Tree.
    for (const bool direct : {false, true}) {
        testing::write_pdf_naming_its_page_tree(dir / "named.pdf", {70, 80}, direct);
        // The source has to pass the check before the merge, so that a failure further down can be
        // put down to the merge.
        ASSERT_EQ(std::system(("qpdf --check " + (dir / "named.pdf").string() + " >/dev/null").c_str()), 0);
        testing::write_pdf(dir / "flat.pdf", {90});
        // Both orders are tried, since the source naming its tree can be the first one or one
        // added to pages already there.
        ASSERT_TRUE(merge_pdfs({dir / "named.pdf", dir / "flat.pdf"}, out("np.pdf"))) << direct;
        ASSERT_TRUE(merge_pdfs({dir / "flat.pdf", dir / "named.pdf"}, out("pn.pdf"))) << direct;
        EXPECT_EQ(page_widths(dir / "np.pdf"), (Widths{70, 80, 90}));
        EXPECT_EQ(page_widths(dir / "pn.pdf"), (Widths{90, 70, 80}));
        for (const auto* name : {"np.pdf", "pn.pdf"}) {
            QPDF q;
            q.processFile((dir / name).c_str());
            auto extra = q.getRoot().getKey("/Extra");
            // The entry follows the tree into the merge: the merged root, or nothing where qpdf drops it.
            auto named = direct ? extra.getKey("/Tree") : extra;
            if (direct) {
                // The reference may be dropped or may point to the merged tree. What is ruled out
                // is a leftover copy of the source's old tree beside the real one.
                EXPECT_TRUE(named.isNull() || named.isSameObjectAs(q.getRoot().getKey("/Pages"))) << name;
            } else {
                EXPECT_TRUE(named.isSameObjectAs(q.getRoot().getKey("/Pages"))) << name;
            }
        }
        // The second round uses the same output names, and a save does not replace a file, so the
        // names have to be freed.
        std::filesystem::remove(dir / "np.pdf");
        std::filesystem::remove(dir / "pn.pdf");
    }
}

// qpdf rebuilds this source's table while reading it; its page must arrive in the merge as a page, not
// as a null in the page tree.
TEST_F(PageOps, MergeKeepsThePagesOfASourceQpdfRepairs) {
    testing::write_text_pdf(dir / "a.pdf", {"a1", "a2"});
    testing::write_file(dir / "repaired.pdf", testing::rebuilt_on_reading("fixed"));
    for (const auto& [name, sources] :
         {std::pair{"first.pdf", std::vector<Path>{dir / "repaired.pdf", dir / "a.pdf"}},
          std::pair{"last.pdf", std::vector<Path>{dir / "a.pdf", dir / "repaired.pdf"}}}) {
        // `merge_pdfs` takes FsEntry values, so the paths are converted one by one.
        std::vector<FsEntry> entries(sources.begin(), sources.end());
        const auto r = merge_pdfs(entries, out(name));
        ASSERT_TRUE(r) << r.error().display();
        EXPECT_EQ(testing::qpdf_check(dir / name), 0) << name;
        const auto texts = testing::page_texts(dir / name);
        // A page turned into null would lower the count to 2. The text is then looked up by value,
        // which works for both orders of the sources.
        EXPECT_EQ(texts.size(), 3u) << name;
        EXPECT_NE(std::find(texts.begin(), texts.end(), "fixed"), texts.end()) << name;
    }
}

// A source whose startxref is one byte off: qpdf finds its table anyway, and the rotation is written
// whole, with its catalog and every page.
TEST_F(PageOps, RotateOfASourceWhoseStartxrefIsOffByOne) {
    testing::write_text_pdf(dir / "good.pdf", {"r1", "r2", "r3"});
    auto bytes = testing::read_file(dir / "good.pdf");
    // The last "startxref" is the one in force, hence the search from the end. Adding 10 skips the
    // word's nine letters and its line break, which leaves `at` on the first digit of the offset.
    const auto at = bytes.rfind("startxref\n") + 10;
    const auto end = bytes.find('\n', at);
    // Raises the offset by one, so 1234 becomes 1235. Should the number gain a digit, as from 999
    // to 1000, only the bytes after it move, and the offsets stored in the table before it stay
    // right.
    bytes.replace(at, end - at, std::to_string(std::stol(bytes.substr(at, end - at)) + 1));
    testing::write_file(dir / "src.pdf", bytes);
    const auto r = rotate_pages(dir / "src.pdf", {2}, 90, out("o.pdf"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(testing::qpdf_check(dir / "o.pdf"), 0);
    EXPECT_EQ(page_rotations(dir / "o.pdf"), (Widths{0, 90, 0}));
    EXPECT_EQ(testing::page_texts(dir / "o.pdf"), (std::vector<std::string>{"r1", "r2", "r3"}));
}

namespace {

// One page with a filled-in text field named `name`, its widget on the page.
void write_form_pdf(const Path& path, const std::string& name, const std::string& value) {
    QPDF q;
    q.emptyPDF();
    auto page = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] >>"));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(page), false);
    // Takes the page back from the page tree, so that the entries set below go onto the object
    // that is really in the document.
    page = q.getAllPages().front();
    // One dictionary serves as both the field and its widget, which the format allows for a field
    // with a single widget.
    auto field =
        q.makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Tx /Type /Annot /Subtype /Widget "
                                                     "/Rect [10 10 100 30] >>"));
    field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
    field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
    field.replaceKey("/P", page);
    // The same object is listed in the page's /Annots and in the form's /Fields. Both are needed:
    // the first puts it on the page, the second makes it part of the form.
    page.replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    auto form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) >>");
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    q.getRoot().replaceKey("/AcroForm", q.makeIndirectObject(form));
    QPDFWriter w(q, path.c_str());
    w.write();
}

}  // namespace

// Every source's fields reach the merged form, each widget belongs to one of its fields, and a name two
// sources share is made distinct.
TEST_F(PageOps, MergeFoldsEverySourcesFormFieldsIntoOneForm) {
    // Two sources call their field "name" with different values, one has a field of its own name,
    // and a page without any form stands between them.
    write_form_pdf(dir / "a.pdf", "name", "Ann");
    testing::write_pdf(dir / "flat.pdf", {50});
    write_form_pdf(dir / "b.pdf", "name", "Bob");
    write_form_pdf(dir / "c.pdf", "city", "Oslo");
    ASSERT_TRUE(merge_pdfs({dir / "a.pdf", dir / "flat.pdf", dir / "b.pdf", dir / "c.pdf"}, out("m.pdf")));
    EXPECT_EQ(testing::qpdf_check(dir / "m.pdf"), 0);
    QPDF q;
    q.processFile((dir / "m.pdf").c_str());
    QPDFAcroFormDocumentHelper form(q);
    std::map<std::string, std::string> values;
    for (auto field : form.getFormFields()) values[field.getFullyQualifiedName()] = field.getValueAsString();
    // The map is keyed by full field name, so two fields still sharing a name would fall together
    // and leave 2 entries instead of 3.
    ASSERT_EQ(values.size(), 3u);
    std::multiset<std::string> answers;
    for (const auto& [name, value] : values) answers.insert(value);
    // Which of the two clashing fields is renamed, and to what, is left open: only the values are
    // compared. The field whose name was unique must keep it, as the next check shows.
    EXPECT_EQ(answers, (std::multiset<std::string>{"Ann", "Bob", "Oslo"}));
    EXPECT_EQ(values["city"], "Oslo");
    int widgets = 0;
    for (auto page : QPDFPageDocumentHelper(q).getAllPages()) {
        for (auto widget : form.getWidgetAnnotationsForPage(page)) {
            ++widgets;
            // A widget that is on a page but belongs to no field of the merged form gives a null
            // field here.
            EXPECT_FALSE(form.getFieldForAnnotation(widget).isNull());
        }
    }
    EXPECT_EQ(widgets, 3);
}

// Results are written with numbers of their own: a segment of a flat source holds about its share of the
// objects, not a table as large as the source's.
TEST_F(PageOps, SplitSegmentsAreNumberedAfresh) {
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) texts.push_back("p" + std::to_string(i));
    testing::write_text_pdf(dir / "src.pdf", texts);
    QPDF source;
    source.processFile((dir / "src.pdf").c_str());
    // The trailer's /Size is one more than the highest object number, so it measures the table and
    // not just the objects in use.
    const auto source_size = source.getTrailer().getKey("/Size").getIntValue();
    const auto parts = split_pdf_segments(dir / "src.pdf", {{1, 100, out("a.pdf")}, {101, 200, out("b.pdf")}});
    ASSERT_TRUE(parts) << parts.error().display();
    for (const auto* name : {"a.pdf", "b.pdf"}) {
        QPDF q;
        q.processFile((dir / name).c_str());
        EXPECT_EQ(q.getAllPages().size(), 100u);
        // A segment with half the pages must stay under 60 percent of the source's size, which
        // leaves some room for shared objects. With a source size of 600 the limit would be 360.
        // Multiplying both sides keeps the comparison in whole numbers.
        EXPECT_LT(q.getTrailer().getKey("/Size").getIntValue() * 10, source_size * 6) << name;
    }
}

// One source is written by qpdf like any merge, so what is answered is a document that reads back: bytes
// that are no PDF are refused rather than copied.
TEST_F(PageOps, MergeOfOneSourceIsWrittenAsADocument) {
    testing::write_text_pdf(dir / "one.pdf", {"only", "two"}, true);
    // The target folder "sub" does not exist yet, so a merge creates folders just as a rotation
    // does.
    const auto r = merge_pdfs({dir / "one.pdf"}, out("sub/copy.pdf"));
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_EQ(testing::page_texts(dir / "sub/copy.pdf"), (std::vector<std::string>{"only", "two"}));
    EXPECT_EQ(testing::qpdf_check(dir / "sub/copy.pdf"), 0);
    testing::write_file(dir / "notes.txt", "any bytes at all");
    // A plain copy of the single source would succeed here. The refusal shows that even a lone
    // source is parsed before anything is written.
    const auto refused = merge_pdfs({dir / "notes.txt"}, out("notes.pdf"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppErrorKind::FileSystem);
    EXPECT_FALSE(std::filesystem::exists(dir / "notes.pdf"));
    // An empty source list is a planning error, unlike an empty page list for rotation or
    // deletion, which gives an unchanged copy.
    expect_plan_error(merge_pdfs({}, out("x.pdf")), "merge requires at least one source PDF");
}

TEST_F(PageOps, MergeWithAnUnreadableSourceWritesNothing) {
    testing::write_pdf(dir / "a.pdf", {1});
    testing::write_file(dir / "b.pdf", "broken");
    // The readable source comes first, so the merge has already been given good pages when the
    // second source fails. Neither a partial merge nor a temporary file may remain.
    const auto r = merge_pdfs({dir / "a.pdf", dir / "b.pdf"}, out("m.pdf"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), AppErrorKind::FileSystem);
    EXPECT_FALSE(std::filesystem::exists(dir / "m.pdf"));
    EXPECT_TRUE(temp_files().empty());
}

}  // namespace
}  // namespace ondrel::pdf

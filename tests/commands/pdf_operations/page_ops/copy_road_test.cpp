// The edits that write the source's own bytes for what they leave alone, and the documents they leave to
// qpdf's writer. Fixtures are written byte by byte where the bytes are the point: a comment inside a kept
// page's dictionary survives only a copy (qpdf's writer drops comments), so it tells the two roads apart.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/pdf_operations/page_ops/page_ops.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;
using testing::page_widths;
using testing::qpdf_check;
using testing::RawObject;
using Widths = std::vector<int>;

// In the dictionary of page 2's content, an object every edit here keeps unchanged.
const std::string kCopyMark = "% kept as written";
// What only page 1 holds or reaches: its text, a form it draws, its annotation, and a note left in an
// earlier revision of a page that stays.
const std::vector<std::string> kGone = {"DELETED-PAGE-TEXT", "DELETED-XOBJECT", "DELETED-ANNOT", "OLD-REVISION-NOTE"};

// Three pages: page 1 (width 100 from the root) with its own content, form and annotation; pages 2 and 3
// (widths 200 and 300) under an intermediate node; an outline item pointing at page 1; document
// information under generation 2; page 3's content with its length in an object of its own. With `note`,
// page 2 carries a note that a later revision takes away.
std::vector<RawObject> three_pages(bool note = false) {
    return {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 100 100] >>"},
        {3, 0,
         "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /Resources << /XObject << /X1 12 0 R >> >> "
         "/Annots [13 0 R] >>"},
        {4, 0, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /MediaBox [0 0 200 100] >>"},
        {5, 0,
         std::string("<< /Type /Page /Parent 4 0 R /Contents 11 0 R") + (note ? " /Note (OLD-REVISION-NOTE)" : "") +
             " >>"},
        {6, 0, "<< /Type /Page /Parent 4 0 R /Contents 14 0 R /MediaBox [0 0 300 100] >>"},
        {7, 2, "<< /Title (kept \\(title\\)) >>"},
        {8, 0, "<< /Type /Outlines /First 9 0 R /Last 9 0 R /Count 1 >>"},
        {9, 0, "<< /Title (to page one) /Parent 8 0 R /Dest [3 0 R /Fit] >>"},
        {10, 0, testing::raw_stream("", "q /X1 Do Q BT (DELETED-PAGE-TEXT) Tj ET")},
        {11, 0, testing::raw_stream(" " + kCopyMark + "\n", "BT (page two) Tj ET")},
        {12, 0, testing::raw_stream(" /Type /XObject /Subtype /Form /BBox [0 0 1 1]", "% DELETED-XOBJECT")},
        {13, 0, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Contents (DELETED-ANNOT) /P 3 0 R >>"},
        {14, 0, "<< /Length 15 0 R >>\nstream\nBT (page three) Tj ET\nendstream"},
        {15, 0, "21"},
    };
}

const std::string kTrailer = " /Root 1 0 R /Info 7 2 R";

// The document with page 2's note, and a second revision without it.
std::string two_revisions() {
    return testing::raw_update(testing::raw_pdf(three_pages(true), kTrailer),
                               {{5, 0, "<< /Type /Page /Parent 4 0 R /Contents 11 0 R >>"}}, kTrailer);
}

// A document rewritten by qpdf with its objects in object streams (its comments dropped).
void rewrite_with_object_streams(const fs::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    const auto temp = path.string() + ".new";
    {
        QPDFWriter w(q, temp.c_str());
        w.setObjectStreamMode(qpdf_o_generate);
        w.setStaticID(true);
        w.write();
    }
    fs::rename(temp, path);
}

// qpdf's object-stream copy of the document, and then a second revision of it in which page 2's
// dictionary (held in an object stream of the first) is replaced: the old one stays in that stream.
void object_streams_then_second_revision(const fs::path& path) {
    rewrite_with_object_streams(path);
    QPDF q;
    q.processFile(path.c_str());
    auto page = q.getAllPages().at(1);
    page.removeKey("/Note");
    const auto og = page.getObjGen();
    const auto updated = testing::raw_update(
        testing::read_file(path), {{og.getObj(), og.getGen(), page.unparseResolved()}},
        " /Root " + q.getTrailer().getKey("/Root").unparse() + " /Info " + q.getTrailer().getKey("/Info").unparse());
    testing::write_file(path, updated);
}

class CopyRoad : public ::testing::Test {
protected:
    testing::TempDir dir;
    OutputTarget out(const std::string& name) const { return {dir / name, {}}; }

    void expect_nothing_gone_in(const fs::path& file) {
        const auto text = testing::all_text_in(file);
        for (const auto& gone : kGone) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    }
};

// Deleting page 1 and splitting off pages 2 and 3, from a plain file, from one with two revisions, from
// object streams and from object streams with a later revision: what stays is the source's bytes (the
// comment), and nothing that only page 1 held or an earlier revision said is anywhere in the result,
// whether as an object, inside an object stream, or as bytes no table names.
TEST_F(CopyRoad, NothingOfWhatGoesReachesTheResult) {
    struct Source {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool copied_bytes;  // the kept page's dictionary as written in the source
    };
    const std::vector<Source> sources = {
        {"plain", [](const fs::path& p) { testing::write_file(p, testing::raw_pdf(three_pages(), kTrailer)); }, true},
        {"two revisions", [](const fs::path& p) { testing::write_file(p, two_revisions()); }, true},
        {"object streams",
         [](const fs::path& p) {
             testing::write_file(p, testing::raw_pdf(three_pages(), kTrailer));
             rewrite_with_object_streams(p);
         },
         false},
        // Page 1's annotation beside objects that stay, in an object stream of the source's own.
        {"an object stream holding what goes",
         [](const fs::path& p) {
             testing::write_file(p, testing::raw_pdf_with_object_stream(three_pages(), 30, {9, 13, 8}, kTrailer));
         },
         true},
        // Page 2 as it was at first beside objects that stay, in an object stream a later revision left.
        {"an object stream holding what a later revision replaced",
         [](const fs::path& p) {
             testing::write_file(
                 p, testing::raw_update(testing::raw_pdf_with_object_stream(three_pages(true), 30, {9, 5, 8}, kTrailer),
                                        {{5, 0, "<< /Type /Page /Parent 4 0 R /Contents 11 0 R >>"}}, kTrailer));
         },
         true},
        {"object streams and a later revision",
         [](const fs::path& p) {
             testing::write_file(p, testing::raw_pdf(three_pages(true), kTrailer));
             object_streams_then_second_revision(p);
         },
         false},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        const auto src = dir / (std::string(source.name) + ".pdf");
        source.make(src);
        const auto before = testing::read_file(src);
        const auto deleted = delete_pages(src, {1}, out(std::string(source.name) + "-deleted.pdf"));
        ASSERT_TRUE(deleted) << deleted.error().display();
        const auto split = split_pdf(src, 2, 3, out(std::string(source.name) + "-split.pdf"));
        ASSERT_TRUE(split) << split.error().display();
        for (const auto& result : {*deleted, *split}) {
            EXPECT_EQ(page_widths(result), (Widths{200, 300}));
            EXPECT_EQ(testing::page_texts(result), (std::vector<std::string>{"page two", "page three"}));
            EXPECT_EQ(qpdf_check(result), 0);
            expect_nothing_gone_in(result);
            if (source.copied_bytes) {
                EXPECT_NE(testing::read_file(result).find(kCopyMark), std::string::npos);
            }
            QPDF q;
            q.processFile(result.c_str());
            EXPECT_EQ(q.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "kept (title)");
            // The outline stays; the page it pointed at is gone, so its destination names nothing.
            EXPECT_TRUE(q.getRoot().getKey("/Outlines").getKey("/First").getKey("/Dest").getArrayItem(0).isNull());
        }
        EXPECT_EQ(testing::read_file(src), before);
    }
}

// Object streams whose members all stay are copied whole, their deflated bytes as the source has them;
// the one that held page 1's dictionary (and the page tree's root) is made anew of its other members.
TEST_F(CopyRoad, ObjectStreamsAreCopiedWholeOrMadeAnew) {
    // Enough pages for qpdf to spread their dictionaries over three object streams.
    std::vector<std::string> texts;
    for (int p = 1; p <= 250; ++p) texts.push_back("p" + std::to_string(p));
    testing::write_text_pdf(dir / "src.pdf", texts, true);
    QPDF source;
    source.processFile((dir / "src.pdf").c_str());
    const auto first_page = source.getAllPages().front().getObjGen();
    const auto holder = source.getXRefTable().at(first_page).getObjStreamNumber();
    std::vector<std::pair<int, std::string>> streams;  // number, raw data
    for (const auto& [og, entry] : source.getXRefTable()) {
        auto object = source.getObjectByObjGen(og);
        if (object.isStream() && object.getDict().getKey("/Type").isNameAndEquals("/ObjStm")) {
            const auto data = object.getRawStreamData();
            streams.emplace_back(og.getObj(),
                                 std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
        }
    }
    ASSERT_EQ(streams.size(), 3u);
    const auto deleted = delete_pages(dir / "src.pdf", {1}, out("deleted.pdf"));
    ASSERT_TRUE(deleted) << deleted.error().display();
    texts.erase(texts.begin());
    EXPECT_EQ(testing::page_texts(*deleted), texts);
    EXPECT_EQ(qpdf_check(*deleted), 0);
    const auto bytes = testing::read_file(*deleted);
    for (const auto& [number, data] : streams) {
        EXPECT_EQ(bytes.find(data) != std::string::npos, number != holder) << number;
    }
    QPDF result;
    result.processFile(deleted->c_str());
    EXPECT_TRUE(result.getObjectByObjGen(first_page).isNull());
}

// Where the copy cannot stand for the document exactly, qpdf's writer writes it whole (no comment
// survives, and no rotation is an update carrying the flaw along), and the result is the same edit.
TEST_F(CopyRoad, LeavesToQpdfWhatItCannotCopyExactly) {
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    const auto with = [](int number, std::string text) {
        auto objects = three_pages();
        for (auto& o : objects) {
            if (o.number == number) o.text = std::move(text);
        }
        return testing::raw_pdf(objects, kTrailer);
    };
    const std::vector<Case> cases = {
        {"a key named twice",
         [&] {
             return with(
                 6, "<< /Type /Page /Parent 4 0 R /Contents 14 0 R /MediaBox [0 0 1 1] /MediaBox [0 0 300 100] >>");
         }},
        {"a page naming another parent",
         [&] { return with(6, "<< /Type /Page /Parent 2 0 R /Contents 14 0 R /MediaBox [0 0 300 100] >>"); }},
        {"a node counting pages it does not have",
         [&] {
             return with(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 3 /MediaBox [0 0 200 100] >>");
         }},
        {"a reference beyond the table",
         [&] {
             return with(6, "<< /Type /Page /Parent 4 0 R /Contents 14 0 R /MediaBox [0 0 300 100] /X 999 0 R >>");
         }},
        {"a stream longer than its length says",
         [&] { return with(11, "<< /Length 5 >>\nstream\nBT (page two) Tj ET\nendstream"); }},
        {"a cross-reference offset off by one",
         [&] {
             auto bytes = testing::raw_pdf(three_pages(), kTrailer);
             const auto at = bytes.rfind("startxref\n") + 10;
             const auto offset = std::stol(bytes.substr(at));
             return bytes.substr(0, at) + std::to_string(offset + 1) + "\n%%EOF\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = dir / "src.pdf";
        testing::write_file(src, c.bytes());
        const auto deleted = delete_pages(src, {1}, out("deleted.pdf"));
        ASSERT_TRUE(deleted) << deleted.error().display();
        EXPECT_EQ(page_widths(*deleted), (Widths{200, 300}));
        expect_nothing_gone_in(*deleted);
        const auto reordered = reorder_pages(src, {3, 1, 2}, out("reordered.pdf"));
        ASSERT_TRUE(reordered) << reordered.error().display();
        EXPECT_EQ(page_widths(*reordered), (Widths{300, 100, 200}));
        const auto merged = merge_pdfs({src, src}, out("merged.pdf"));
        ASSERT_TRUE(merged) << merged.error().display();
        EXPECT_EQ(page_widths(*merged), (Widths{100, 200, 300, 100, 200, 300}));
        const auto rotated = rotate_pages(src, {1}, 90, out("rotated.pdf"));
        ASSERT_TRUE(rotated) << rotated.error().display();
        EXPECT_EQ(testing::page_rotations(*rotated), (Widths{90, 0, 0}));
        const auto split = split_pdf_segments(src, {{1, 1, out("first.pdf")}, {2, 3, out("rest.pdf")}});
        ASSERT_TRUE(split) << split.error().display();
        EXPECT_EQ(page_widths(split->at(0)), (Widths{100}));
        EXPECT_EQ(page_widths(split->at(1)), (Widths{200, 300}));
        std::vector<Path> results = {*deleted, *reordered, *merged, *rotated};
        results.insert(results.end(), split->begin(), split->end());
        for (const auto& result : results) {
            EXPECT_EQ(testing::read_file(result).find(kCopyMark), std::string::npos) << result;
            EXPECT_EQ(qpdf_check(result), 0) << result;
            fs::remove(result);
        }
    }
}

// Reordering and merging from the source's bytes: a flat tree with what the pages inherited moved onto
// them (the intermediate node gone), as an update of a one-revision source and as a copy of one with two;
// a merge numbered from 1 without gaps, at version 1.5, without bookmarks, each page under the new root.
TEST_F(CopyRoad, ReorderAndMergeCopyWhatStays) {
    for (const bool revised : {false, true}) {
        SCOPED_TRACE(revised ? "two revisions" : "one revision");
        const auto source = dir / (revised ? "revised.pdf" : "single.pdf");
        testing::write_file(source, revised ? two_revisions() : testing::raw_pdf(three_pages(), kTrailer));
        const auto reordered = reorder_pages(source, {3, 1, 2}, out(revised ? "revised-r.pdf" : "single-r.pdf"));
        ASSERT_TRUE(reordered) << reordered.error().display();
        const auto bytes = testing::read_file(*reordered);
        EXPECT_NE(bytes.find(kCopyMark), std::string::npos);
        // Only the one-revision source is kept whole with an update after it.
        EXPECT_EQ(bytes.starts_with(testing::read_file(source)), !revised);
        EXPECT_EQ(page_widths(*reordered), (Widths{300, 100, 200}));
        EXPECT_EQ(qpdf_check(*reordered), 0);
        QPDF q;
        q.processFile(reordered->c_str());
        auto root = q.getRoot().getKey("/Pages");
        for (auto page : q.getAllPages()) EXPECT_TRUE(page.getKey("/Parent").isSameObjectAs(root));
        EXPECT_EQ(root.getKey("/Count").getIntValue(), 3);
        EXPECT_TRUE(q.getObjectByID(4, 0).isNull());
    }
    const auto src = dir / "single.pdf";
    const auto merged = merge_pdfs({src, src}, out("merged.pdf"));
    ASSERT_TRUE(merged) << merged.error().display();
    EXPECT_NE(testing::read_file(*merged).find(kCopyMark), std::string::npos);
    EXPECT_EQ(page_widths(*merged), (Widths{100, 200, 300, 100, 200, 300}));
    EXPECT_EQ(testing::page_texts(*merged), (std::vector<std::string>{"DELETED-PAGE-TEXT", "page two", "page three",
                                                                      "DELETED-PAGE-TEXT", "page two", "page three"}));
    EXPECT_EQ(testing::pdf_version(*merged), "1.5");
    QPDF q;
    q.processFile(merged->c_str());
    const auto size = q.getTrailer().getKey("/Size").getIntValue();
    EXPECT_EQ(static_cast<long long>(q.getXRefTable().size()), size - 1);
    for (const auto& [og, entry] : q.getXRefTable()) EXPECT_EQ(entry.getType(), 1) << og.getObj();
    EXPECT_FALSE(q.getRoot().hasKey("/Outlines"));
    for (auto page : q.getAllPages()) EXPECT_TRUE(page.getKey("/Parent").isSameObjectAs(q.getRoot().getKey("/Pages")));
    EXPECT_EQ(qpdf_check(*merged), 0);
}

}  // namespace
}  // namespace ondrel::pdf

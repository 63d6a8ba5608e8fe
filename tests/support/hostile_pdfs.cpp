/*
 * Builds PDF files in memory, some sound and others bent in one known way, for readers to be tried
 * on. Files of ordinary structure come from qpdf through written(); those whose object numbers,
 * lengths or cross-reference rows must be wrong are put together as text, since a writer would set
 * these right. hostile_pdfs gathers the fixed cases under their names, and mutated_pdfs runs
 * ByteMutator over three bases. Where the text is built here, an offset is the output's size just
 * before the object is appended, so anything put in front must go in before the first offset is
 * taken.
 */
#include "support/hostile_pdfs.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "support/byte_mutator.hpp"
#include "support/pdf_fixtures.hpp"

namespace ondrel::testing {

namespace {

const std::string kBinaryComment = "%\xe2\xe3\xcf\xd3\n";

std::string written(QPDF& q, bool object_streams, const std::function<void(QPDFWriter&)>& settings = {}) {
    QPDFWriter w(q);
    w.setOutputMemory();
    // A fixed file ID in place of one that differs by run, so the same pages give the same bytes
    // and a seed in mutated_pdfs leads to the same file again.
    w.setStaticID(true);
    if (object_streams) w.setObjectStreamMode(qpdf_o_generate);
    if (settings) settings(w);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

void add_text_page(QPDF& q, const std::string& text) {
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] /Resources << >> >>");
    // The text goes into a PDF string unescaped, so it must not hold a backslash or an unpaired
    // parenthesis.
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "BT (" + text + ") Tj ET"));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
}

std::string text_pdf(const std::vector<std::string>& texts, bool object_streams,
                     const std::function<void(QPDFWriter&)>& settings = {}) {
    QPDF q;
    q.emptyPDF();
    for (const auto& t : texts) add_text_page(q, t);
    return written(q, object_streams, settings);
}

// Pages under an intermediate node and a text field with its widget on the first page.
std::string nested_form_pdf() {
    QPDF q;
    q.emptyPDF();
    auto root = q.getRoot().getKey("/Pages");
    // The page size, rotation and resources stand only on this node, so each page below has them
    // by inheritance alone.
    auto node = q.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Pages /MediaBox [0 0 300 200] /Rotate 90 /Resources << >> >>"));
    node.replaceKey("/Parent", root);
    auto kids = QPDFObjectHandle::newArray();
    for (int i = 0; i < 3; ++i) {
        auto page = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
        page.replaceKey("/Parent", node);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "BT (nested " + std::to_string(i) + ") Tj ET"));
        kids.appendItem(page);
    }
    node.replaceKey("/Kids", kids);
    node.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    root.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
    // Counts the pages underneath, not the direct children: one child, three pages.
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(3));
    auto field = q.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /FT /Tx /T (name) /V (filled) /Type /Annot /Subtype /Widget /Rect [10 10 100 30] >>"));
    field.replaceKey("/P", kids.getArrayItem(0));
    kids.getArrayItem(0).replaceKey("/Annots", QPDFObjectHandle::newArray({field}));
    auto form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray({field}));
    q.getRoot().replaceKey("/AcroForm", form);
    return written(q, true);
}

// Objects written directly with a cross-reference stream naming them (no object stream); `damaged`
// overwrites its rows with a type no reader knows.
std::string xref_stream_pdf(const std::vector<RawObject>& objects, const std::string& header, bool damaged) {
    std::string out = header;
    std::map<int, std::size_t> at;
    for (const auto& o : objects) {
        at[o.number] = out.size();
        out += std::to_string(o.number) + " 0 obj\n" + o.text + "\nendobj\n";
    }
    // The cross-reference stream takes the number after the highest, 5 for objects 1 to 4, and
    // gets a row for itself; objects must not be empty.
    const int own = at.rbegin()->first + 1;
    at[own] = out.size();
    std::string rows;
    // A row is 7 bytes, as /W [1 4 2] says: type, offset with the high byte first, generation.
    // Numbers without an object get type 0, and row 0 ends in ff ff as the head of the free list.
    for (int n = 0; n <= own; ++n) {
        const auto found = at.find(n);
        const long offset = found == at.end() ? 0 : static_cast<long>(found->second);
        rows.push_back(static_cast<char>(found == at.end() ? 0 : 1));
        for (int b = 3; b >= 0; --b) rows.push_back(static_cast<char>((offset >> (8 * b)) & 0xff));
        rows.push_back(static_cast<char>(n == 0 ? 0xff : 0));
        rows.push_back(static_cast<char>(n == 0 ? 0xff : 0));
    }
    // Bytes 5 to 24 run from the end of row 0 through rows 1 and 2 into row 3, so the types of
    // objects 1, 2 and 3 become 0xff while the stream keeps its length.
    if (damaged) std::fill(rows.begin() + 5, rows.begin() + std::min<long>(25, static_cast<long>(rows.size())), '\xff');
    out += std::to_string(own) + " 0 obj\n" +
           raw_stream(" /Type /XRef /Size " + std::to_string(own + 1) + " /W [1 4 2] /Root 1 0 R", rows) + "\nendobj\n";
    // What a reader rebuilding the table finds as the trailer.
    if (damaged) out += "trailer\n<< /Root 1 0 R /Size " + std::to_string(own + 1) + " >>\n";
    out += "startxref\n" + std::to_string(at[own]) + "\n%%EOF\n";
    return out;
}

std::vector<RawObject> one_page_objects(const std::string& text) {
    return {{1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
            {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R >>"},
            {4, 0, raw_stream("", "BT (" + text + ") Tj ET")}};
}

// Three pages, object 2 their tree, objects 3-5 the pages, 6-8 their contents, then `extra`.
std::vector<RawObject> three_pages(const std::string& kids, int count, const std::vector<RawObject>& extra = {}) {
    // kids and count are written as given and may disagree with the pages; 9 is the first number
    // free for extra objects.
    std::vector<RawObject> objects = {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>"}};
    for (int p = 0; p < 3; ++p) {
        objects.push_back({3 + p, 0,
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents " +
                               std::to_string(6 + p) + " 0 R >>"});
    }
    for (int p = 0; p < 3; ++p)
        objects.push_back({6 + p, 0, raw_stream("", "BT (page " + std::to_string(p + 1) + ") Tj ET")});
    objects.insert(objects.end(), extra.begin(), extra.end());
    return objects;
}

// Changes the number after the last startxref, so 612 with by = 1 becomes 613. It stands behind
// the objects, so none of them shifts even if the number gains a digit. The keyword and its number
// must be present.
std::string with_startxref_moved(std::string bytes, long by) {
    const auto at = bytes.rfind("startxref");
    const auto digits = bytes.find_first_of("0123456789", at);
    const auto end = bytes.find_first_not_of("0123456789", digits);
    const long offset = std::stol(bytes.substr(digits, end - digits));
    return bytes.replace(digits, end - digits, std::to_string(offset + by));
}

// The objects move up while the offsets to them stay, so with a first line of 9 bytes each offset
// is 9 too large.
std::string without_header(std::string bytes) { return bytes.substr(bytes.find('\n') + 1); }

// The data of the last cross-reference stream overwritten in its middle.
std::string with_damaged_xref_stream(std::string bytes) {
    const auto type = bytes.rfind("/XRef");
    const auto data = bytes.find("stream\n", type);
    if (type == std::string::npos || data == std::string::npos) return bytes;
    // Skips the 7 characters of "stream" with its line break and the first 4 data bytes, then
    // overwrites up to 20; the length stays, so offsets elsewhere still hold.
    for (std::size_t i = data + 7 + 4; i < std::min(bytes.size(), data + 7 + 24); ++i) bytes[i] = 'x';
    return bytes;
}

}  // namespace

// Objects 1 to 4 sit in object stream 10 with the extra member as the fifth; object 5 is the
// page's content and 11 the cross-reference stream. No row of the table leads to the extra
// member's place, so only the object stream's own header tells of it.
std::string object_stream_with_member(const std::string& extra_member) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"1", "<< /Type /Catalog /Pages 2 0 R >>"},
        {"2", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {"3", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R >>"},
        {"4", "<< /ProcSet [/PDF /Text] >>"},
        {extra_member, "<< /Extra (member) >>"}};
    std::string header;
    std::string body;
    for (const auto& [number, text] : members) {
        // Each offset counts from /First, the header's length, and is taken before the text is
        // appended; the catalog is 33 characters and a line break, so the header begins "1 0 2
        // 34".
        header += number + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    std::string out = "%PDF-1.5\n" + kBinaryComment;
    const auto content_at = out.size();
    out += "5 0 obj\n" + raw_stream("", "BT (member) Tj ET") + "\nendobj\n";
    const auto stream_at = out.size();
    out += "10 0 obj\n" + raw_stream(" /Type /ObjStm /N 5 /First " + std::to_string(header.size()), header + body) +
           "\nendobj\n";
    const auto xref_at = out.size();
    std::string rows;
    const auto row = [&](int type, long field2, int field3) {
        rows.push_back(static_cast<char>(type));
        for (int b = 3; b >= 0; --b) rows.push_back(static_cast<char>((field2 >> (8 * b)) & 0xff));
        rows.push_back(static_cast<char>((field3 >> 8) & 0xff));
        rows.push_back(static_cast<char>(field3 & 0xff));
    };
    // Twelve rows for /Size 12, in the order of the object numbers, as no /Index says otherwise.
    // row(2, 10, 3) puts object 4 at index 3 of stream 10, as the bytes 02 00 00 00 0a 00 03.
    row(0, 0, 65535);
    for (int i = 0; i < 4; ++i) row(2, 10, i);
    row(1, static_cast<long>(content_at), 0);
    for (int n = 6; n < 10; ++n) row(0, 0, 0);
    row(1, static_cast<long>(stream_at), 0);
    row(1, static_cast<long>(xref_at), 0);
    out += "11 0 obj\n" + raw_stream(" /Type /XRef /Size 12 /W [1 4 2] /Root 1 0 R", rows) + "\nendobj\nstartxref\n" +
           std::to_string(xref_at) + "\n%%EOF\n";
    return out;
}

// The header passed here has no %PDF line and the rows are damaged too, so a reader has to find
// the objects by their "obj" lines and the catalog by the plain trailer.
std::string rebuilt_on_reading(const std::string& text) {
    return xref_stream_pdf(one_page_objects(text), kBinaryComment, true);
}

std::string sound_pdf() { return text_pdf({"sound one", "sound two"}, false); }

std::vector<HostilePdf> hostile_pdfs() {
    std::vector<HostilePdf> out;
    // The table covers 0 to 11, so 12 is the first number without a row. 10 is the object stream
    // itself, 5 lies at an offset of its own, and 1 is a member already, at index 0.
    out.push_back({"object stream member past the table", object_stream_with_member("99999999")});
    out.push_back({"object stream member at the table's size", object_stream_with_member("12")});
    out.push_back({"object stream member one past the table's size", object_stream_with_member("13")});
    out.push_back({"object stream member numbered as the stream", object_stream_with_member("10")});
    out.push_back({"object stream member the table places elsewhere", object_stream_with_member("5")});
    out.push_back({"object stream member numbered as the catalog", object_stream_with_member("1")});
    out.push_back({"object stream member with a negative number", object_stream_with_member("-1")});

    const auto flat = text_pdf({"one", "two", "three"}, false);
    const auto packed = text_pdf({"one", "two", "three"}, true);
    out.push_back({"missing header", without_header(flat)});
    out.push_back({"missing header, object streams", without_header(packed)});
    out.push_back({"damaged cross-reference stream", with_damaged_xref_stream(packed)});
    out.push_back({"missing header and a damaged cross-reference stream rebuilt", rebuilt_on_reading("repaired")});
    out.push_back({"startxref one byte late", with_startxref_moved(flat, 1)});
    out.push_back({"startxref one byte early", with_startxref_moved(flat, -1)});
    out.push_back({"startxref one byte late, object streams", with_startxref_moved(packed, 1)});
    out.push_back({"startxref past the end", with_startxref_moved(flat, 1'000'000)});
    out.push_back({"cut in half", flat.substr(0, flat.size() / 2)});
    out.push_back({"empty file", ""});
    out.push_back({"not a PDF", "some text, not a document\n"});

    const auto base = raw_pdf(three_pages("3 0 R 4 0 R 5 0 R", 3), " /Root 1 0 R");
    // The newer object 2 lists the third page before the first and leaves out the second.
    out.push_back({"update overriding the page tree",
                   raw_update(base, {{2, 0, "<< /Type /Pages /Kids [5 0 R 3 0 R] /Count 2 >>"}}, " /Root 1 0 R")});
    out.push_back(
        {"update overriding a page with a non-page",
         raw_update(base, {{4, 0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}, " /Root 1 0 R")});
    out.push_back({"update freeing a page", raw_update(base, {{4, 0, "null"}}, " /Root 1 0 R")});
    // Object 2 is its own second child, so a walk that does not remember the nodes it has visited
    // would not end.
    out.push_back({"page tree loop", raw_pdf(three_pages("3 0 R 2 0 R", 2), " /Root 1 0 R")});
    out.push_back(
        {"page tree loop through a node", raw_pdf(three_pages("3 0 R 9 0 R", 3,
                                                              {{9, 0,
                                                                "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R] "
                                                                "/Count 2 >>"}}),
                                                  " /Root 1 0 R")});
    out.push_back(
        {"kids naming a non-page",
         raw_pdf(three_pages("3 0 R 9 0 R 5 0 R", 3, {{9, 0, "<< /Type /Font /Subtype /Type1 >>"}}), " /Root 1 0 R")});
    // A reference takes the two numbers before its R, so this reads as object 3, a bare 7 and
    // object 5.
    out.push_back({"kids naming a number", raw_pdf(three_pages("3 0 R 7 5 0 R", 3), " /Root 1 0 R")});
    out.push_back({"kids naming a missing object", raw_pdf(three_pages("3 0 R 99 0 R 5 0 R", 3), " /Root 1 0 R")});
    out.push_back({"kids naming one page twice", raw_pdf(three_pages("3 0 R 3 0 R 5 0 R", 3), " /Root 1 0 R")});
    // The count still fits a 32-bit int, so it reads as a valid number with only three pages
    // behind it.
    out.push_back(
        {"page tree count far too high", raw_pdf(three_pages("3 0 R 4 0 R 5 0 R", 2'000'000'000), " /Root 1 0 R")});
    out.push_back({"page tree of no pages", raw_pdf(three_pages("", 0), " /Root 1 0 R")});
    out.push_back({"catalog without a page tree", raw_pdf({{1, 0, "<< /Type /Catalog >>"}}, " /Root 1 0 R")});

    // Entry 5 is object 6, the first page's content; only its text changes from case to case, so
    // the other two pages stay sound.
    auto objects = three_pages("3 0 R 4 0 R 5 0 R", 3);
    objects[5].text = "<< /Length 900 >>\nstream\nBT (long) Tj ET\nendstream";
    out.push_back({"stream length too long", raw_pdf(objects, " /Root 1 0 R")});
    // Three bytes cover just the BT and the space after it.
    objects[5].text = "<< /Length 3 >>\nstream\nBT (short) Tj ET\nendstream";
    out.push_back({"stream length too short", raw_pdf(objects, " /Root 1 0 R")});
    objects[5].text = "<< /Length 77 0 R >>\nstream\nBT (missing) Tj ET\nendstream";
    out.push_back({"stream length naming a missing object", raw_pdf(objects, " /Root 1 0 R")});
    objects[5].text = "<< /Length -5 >>\nstream\nBT (negative) Tj ET\nendstream";
    out.push_back({"stream length negative", raw_pdf(objects, " /Root 1 0 R")});

    out.push_back({"encrypted with a user password", text_pdf({"secret"}, false, [](QPDFWriter& w) {
                       w.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                                   true);
                   })});
    out.push_back({"encrypted with an empty user password", text_pdf({"open", "secret"}, false, [](QPDFWriter& w) {
                       w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                                   true);
                   })});
    out.push_back({"nested pages with a form", nested_form_pdf()});
    return out;
}

std::vector<HostilePdf> mutated_pdfs(std::uint64_t seed, std::size_t count) {
    const std::vector<std::pair<std::string, std::string>> bases = {
        {"flat", text_pdf({"one", "two", "three"}, false)},
        {"object streams", text_pdf({"one", "two", "three", "four"}, true)},
        {"nested form", nested_form_pdf()}};
    std::vector<HostilePdf> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // A generator for each file lets one case be made again by itself: with seed 100, case 7
        // is ByteMutator(107) on base 7 % 3 = 1, the one with object streams.
        ByteMutator m(seed + i);
        const auto& [base_name, base] = bases[i % bases.size()];
        auto [how, bytes] = m.mutate(base);
        out.push_back({"mutation " + std::to_string(i) + " of " + base_name + " (" + how + ")", std::move(bytes)});
    }
    return out;
}

}  // namespace ondrel::testing

/*
 * Makes small PDFs in two ways and reads them back. The write functions build an object graph and
 * leave the layout to qpdf; the raw functions append bytes to a string and note offsets as they
 * go, so that their cross-reference data agrees with the bytes. Most readers open the file afresh
 * with qpdf and walk its pages, while all_text_in scans the bytes itself and so does not depend on
 * the file's structure.
 */
#include "support/pdf_fixtures.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "support/temp_dir.hpp"

namespace ondrel::testing {

namespace {

QPDFObjectHandle media_box(int width) { return QPDFObjectHandle::parse("[0 0 " + std::to_string(width) + " 100]"); }

void write(QPDF& q, const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    QPDFWriter w(q, path.c_str());
    // With a static ID the trailer's /ID does not depend on the time or file name, so the same
    // document gives the same bytes on another run.
    w.setStaticID(true);
    w.write();
}

}  // namespace

void write_pdf(const std::filesystem::path& path, const std::vector<int>& widths) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (int w : widths) {
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", media_box(w));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        // The false means "not first": the page goes to the end, which keeps page order equal to
        // the order of widths.
        pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    write(q, path);
}

void write_pdf_naming_its_page_tree(const std::filesystem::path& path, const std::vector<int>& widths, bool direct) {
    write_pdf(path, widths);
    QPDF q;
    q.processFile(path.c_str());
    auto root = q.getRoot();
    auto tree = root.getKey("/Pages");
    // The tree is an indirect object, so both branches store a reference to the one existing node
    // and copy nothing.
    if (direct) {
        auto holder = QPDFObjectHandle::newDictionary();
        holder.replaceKey("/Tree", tree);
        root.replaceKey("/Extra", holder);
    } else {
        root.replaceKey("/Extra", tree);
    }
    // qpdf reads objects from its input lazily, so the file at path must stay intact while q is
    // being written. The result goes to a sibling file, which then replaces it.
    const auto temp = path.string() + ".extra";
    write(q, temp);
    std::filesystem::rename(temp, path);
}

void write_nested_pdf(const std::filesystem::path& path, const std::vector<PageGroup>& groups) {
    QPDF q;
    q.emptyPDF();
    auto root = q.getRoot().getKey("/Pages");
    auto root_kids = QPDFObjectHandle::newArray();
    // /Count holds leaf pages, not child nodes. The tree is linked by hand here, so the counts
    // must be kept by hand too: groups of 2 and 3 pages give node counts of 2 and 3 and a root
    // count of 5.
    int total = 0;
    for (const auto& g : groups) {
        auto node = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
        node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
        node.replaceKey("/Parent", root);
        node.replaceKey("/MediaBox", media_box(g.width));
        node.replaceKey("/Rotate", QPDFObjectHandle::newInteger(g.rotate));
        node.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        auto kids = QPDFObjectHandle::newArray();
        for (int i = 0; i < g.pages; ++i) {
            // The page gets no box, rotation or resources, so a reader has to follow /Parent to
            // find them.
            auto page = q.makeIndirectObject(QPDFObjectHandle::newDictionary());
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/Parent", node);
            kids.appendItem(page);
        }
        node.replaceKey("/Kids", kids);
        node.replaceKey("/Count", QPDFObjectHandle::newInteger(g.pages));
        root_kids.appendItem(node);
        total += g.pages;
    }
    root.replaceKey("/Kids", root_kids);
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(total));
    write(q, path);
}

void write_text_pdf(const std::filesystem::path& path, const std::vector<std::string>& texts, bool object_streams) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (const auto& text : texts) {
        auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 100] /Resources << >> >>");
        // The text goes between the parentheses unescaped, so it should hold no parentheses or
        // backslashes; drawn_text ends at the first ")".
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "BT (" + text + ") Tj ET"));
        pages.addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    }
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    QPDFWriter w(q, path.c_str());
    w.setStaticID(true);
    if (object_streams) w.setObjectStreamMode(qpdf_o_generate);
    w.write();
}

// For "BT (Hello) Tj ET" the parentheses are at 3 and 9, so five characters from position 4 are
// returned. A missing parenthesis gives an empty string.
std::string drawn_text(const std::string& content) {
    const auto open = content.find('(');
    if (open == std::string::npos) return {};
    const auto close = content.find(')', open);
    return close == std::string::npos ? std::string() : content.substr(open + 1, close - open - 1);
}

std::vector<std::string> page_texts(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<std::string> out;
    for (auto page : q.getAllPages()) {
        // Decodes general-purpose filters such as Flate, so the search sees plain operators.
        // /Contents must be a single stream here, not an array of them.
        const auto data = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
        out.push_back(drawn_text(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize())));
    }
    return out;
}

std::vector<int> page_widths(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        // getAttribute climbs the /Parent links for inheritable keys; the false asks it not to
        // copy a shared value into the page.
        auto box = QPDFPageObjectHelper(page).getAttribute("/MediaBox", false);
        if (!box.isArray()) throw std::runtime_error("page without a media box");
        // Item 2 is the right edge, which equals the width because the boxes made here start at 0.
        out.push_back(static_cast<int>(box.getArrayItem(2).getNumericValue()));
    }
    return out;
}

std::vector<int> page_rotations(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        auto r = QPDFPageObjectHelper(page).getAttribute("/Rotate", false);
        out.push_back(r.isInteger() ? static_cast<int>(r.getIntValue()) : 0);
    }
    return out;
}

std::vector<int> own_rotations(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    std::vector<int> out;
    for (auto page : q.getAllPages()) {
        // A plain key lookup, with no climb to the parent: a page from write_nested_pdf gives -1
        // here, while page_rotations gives its group's value.
        auto r = page.getKey("/Rotate");
        out.push_back(r.isInteger() ? static_cast<int>(r.getIntValue()) : -1);
    }
    return out;
}

std::string pdf_version(const std::filesystem::path& path) {
    QPDF q;
    q.processFile(path.c_str());
    return q.getPDFVersion();
}

}  // namespace ondrel::testing

namespace ondrel::testing {

namespace {

// Objects, then a table of one subsection per run of numbers, then the trailer; `prev` names the section
// this one follows (-1: none).
std::string raw_section(std::string out, const std::vector<RawObject>& objects, const std::string& trailer, long prev,
                        int size = 1) {
    // Ordered by object number, which the search for runs below relies on. If a number is
    // repeated, both bodies are written but the table names the last one.
    std::map<int, std::pair<std::size_t, int>> at;
    for (const auto& o : objects) {
        // Taken before the object is appended. As out already holds the header or the whole
        // earlier file, the offset counts from the start of the file.
        at[o.number] = {out.size(), o.generation};
        out += std::to_string(o.number) + " " + std::to_string(o.generation) + " obj\n" + o.text + "\nendobj\n";
    }
    const auto xref = out.size();
    out += "xref\n";
    // Object 0 heads the free list and is written for a first section; an update leaves it to the
    // earlier table.
    if (prev < 0) out += "0 1\n0000000000 65535 f\r\n";
    // Each pass writes one run of consecutive numbers: objects 1, 2, 3 and 7 give the subsections
    // "1 3" and "7 1".
    for (auto it = at.begin(); it != at.end();) {
        auto run_end = it;
        int count = 0;
        while (run_end != at.end() && run_end->first == it->first + count) {
            ++run_end;
            ++count;
        }
        out += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != run_end; ++it) {
            char row[32];
            // Table rows must be exactly 20 bytes, since readers seek by row: 10 digits, a space,
            // 5 digits, a space, the letter and CR LF.
            std::snprintf(row, sizeof row, "%010zu %05d n\r\n", it->second.first, it->second.second);
            out += row;
            // /Size is one more than the highest object number, and at least the size passed in.
            size = std::max(size, it->first + 1);
        }
    }
    out += "trailer\n<< /Size " + std::to_string(size) + trailer;
    if (prev >= 0) out += " /Prev " + std::to_string(prev);
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace

int qpdf_check(const std::filesystem::path& path) {
    QPDFJob job;
    // A logger of its own: qpdf's default one outlives this call, and the streams set here do not.
    job.setLogger(QPDFLogger::create());
    job.config()->inputFile(path.string())->check()->checkConfiguration();
    job.setMessagePrefix("check");
    std::ostringstream ignored;
    job.getLogger()->setOutputStreams(&ignored, &ignored);
    job.run();
    return job.getExitCode();
}

std::string raw_pdf(const std::vector<RawObject>& objects, const std::string& trailer, const std::string& header) {
    // The line after the header is a comment of bytes above 127, the PDF convention for marking a
    // file as binary.
    return raw_section(header + "%\xe2\xe3\xcf\xd3\n", objects, trailer, -1);
}

std::string raw_pdf_with_object_stream(const std::vector<RawObject>& objects, int stream,
                                       const std::vector<int>& members, const std::string& trailer, bool deflated,
                                       const std::string& padding) {
    std::string out = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    // Rows: type, field 2, field 3, by object number.
    std::map<int, std::tuple<int, long, int>> rows;
    std::string header;
    std::string body;
    int size = stream + 1;
    for (const auto number : members) {
        for (const auto& o : objects) {
            if (o.number != number) continue;
            // Type 2 rows hold the stream's number and the index within it. The right side is
            // evaluated before rows[number] inserts its entry, so the first member gets index 0.
            rows[number] = {2, stream, static_cast<int>(rows.size())};
            // Offsets count from the start of the body, which /First locates. Members 3 and 4 with
            // texts "<< >>" and "7" give "3 0 4 6 " and a /First of 8.
            header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
            body += o.text + "\n";
        }
    }
    for (const auto& o : objects) {
        size = std::max(size, o.number + 1);
        // Members already have a row and must not be written a second time as plain objects.
        if (rows.count(o.number) != 0) continue;
        rows[o.number] = {1, static_cast<long>(out.size()), o.generation};
        out += std::to_string(o.number) + " " + std::to_string(o.generation) + " obj\n" + o.text + "\nendobj\n";
    }
    rows[stream] = {1, static_cast<long>(out.size()), 0};
    std::string data = header + body + padding;
    if (deflated) {
        // compressBound gives the worst case; compress2 then stores the real length in size_out,
        // to which the string is cut.
        uLongf size_out = compressBound(static_cast<uLong>(data.size()));
        std::string packed(size_out, '\0');
        compress2(reinterpret_cast<Bytef*>(packed.data()), &size_out, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9);
        packed.resize(size_out);
        data = std::move(packed);
    }
    out += std::to_string(stream) + " 0 obj\n" +
           raw_stream(" /Type /ObjStm /N " + std::to_string(members.size()) + " /First " +
                          std::to_string(header.size()) + (deflated ? " /Filter /FlateDecode" : ""),
                      data) +
           "\nendobj\n";
    // The cross-reference stream takes the first number above all others and lists itself. Its
    // offset is recorded now, and nothing may be appended to out before the stream itself.
    const int own = size;
    rows[own] = {1, static_cast<long>(out.size()), 0};
    data.clear();
    for (int n = 0; n <= own; ++n) {
        const auto found = rows.find(n);
        // Unused numbers become free rows, as /Size promises a row for every number from 0 up.
        const auto [type, field2, field3] =
            found == rows.end() ? std::tuple<int, long, int>{0, 0, n == 0 ? 65535 : 0} : found->second;
        data.push_back(static_cast<char>(type));
        // Rows are 7 bytes, matching /W [1 4 2], high byte first: an object at offset 300 with
        // generation 0 becomes 01 00 00 01 2c 00 00.
        for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>((field2 >> (8 * b)) & 0xff));
        data.push_back(static_cast<char>((field3 >> 8) & 0xff));
        data.push_back(static_cast<char>(field3 & 0xff));
    }
    const auto xref = std::get<1>(rows[own]);
    out += std::to_string(own) + " 0 obj\n" +
           raw_stream(" /Type /XRef /Size " + std::to_string(own + 1) + " /W [1 4 2]" + trailer, data) +
           "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string raw_update(const std::string& base, const std::vector<RawObject>& objects, const std::string& trailer) {
    const auto at = base.rfind("startxref");
    if (at == std::string::npos) throw std::runtime_error("no startxref");
    // Skips the 9 letters of "startxref"; stol passes over the line break. Searching from the end
    // finds the newest revision's section.
    const long prev = std::stol(base.substr(at + 9));
    // The new trailer's /Size covers the objects of the earlier revisions too.
    const auto size_at = base.rfind("/Size ");
    const int size = size_at == std::string::npos ? 1 : std::stoi(base.substr(size_at + 6));
    return raw_section(base, objects, trailer, prev, size);
}

std::string raw_stream(const std::string& entries, const std::string& data) {
    // /Length counts the data alone, not the line break before "endstream": "hello" gives 5.
    return "<< /Length " + std::to_string(data.size()) + entries + " >>\nstream\n" + data + "\nendstream";
}

std::string all_text_in(const std::filesystem::path& path) {
    const auto bytes = read_file(path);
    std::string out = bytes;
    // This also matches inside "endstream". Data that is not deflated normally fails zlib's header
    // check and adds just a line break.
    for (auto at = bytes.find("stream"); at != std::string::npos; at = bytes.find("stream", at + 1)) {
        auto data = at + 6;
        if (data < bytes.size() && bytes[data] == '\r') ++data;
        if (data >= bytes.size() || bytes[data] != '\n') continue;
        ++data;
        z_stream z{};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
        // /Length is not consulted: inflate is offered the rest of the file and stops by itself
        // where the compressed data ends.
        z.avail_in = static_cast<uInt>(bytes.size() - data);
        std::string decoded(1 << 16, '\0');
        std::size_t produced = 0;
        for (;;) {
            // Doubles the buffer when it is full, from 65536 to 131072 and so on; produced marks
            // where output resumes after the resize.
            if (produced == decoded.size()) decoded.resize(decoded.size() * 2);
            z.next_out = reinterpret_cast<Bytef*>(decoded.data() + produced);
            z.avail_out = static_cast<uInt>(decoded.size() - produced);
            const int rc = inflate(&z, Z_NO_FLUSH);
            produced = decoded.size() - z.avail_out;
            // The end of the data, damage and truncated input all leave here, and whatever was
            // decoded by then is kept.
            if (rc != Z_OK) break;
        }
        inflateEnd(&z);
        out += '\n';
        out += decoded.substr(0, produced);
    }
    return out;
}

}  // namespace ondrel::testing

#include "commands/pdf_operations/page_ops/update_section.hpp"

#include <fcntl.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "commands/pdf_operations/page_ops/page_ops.hpp"
#include "platform/fs/unique_fd.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

namespace fs = std::filesystem;
using testing::page_rotations;
using testing::page_widths;
using testing::qpdf_check;
using Ints = std::vector<int>;

// Rewrites a test document with other writer settings.
void rewrite(const fs::path& path, const std::function<void(QPDFWriter&)>& settings) {
    QPDF q;
    q.processFile(path.c_str());
    const auto temp = path.string() + ".new";
    {
        QPDFWriter w(q, temp.c_str());
        w.setStaticID(true);
        settings(w);
        w.write();
    }
    fs::rename(temp, path);
}

// Document information with the given title, written as a plain object (not in an object stream).
void add_title(const fs::path& path, const std::string& title) {
    QPDF q;
    q.processFile(path.c_str());
    auto info = q.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (" + title + ") >>"));
    q.getTrailer().replaceKey("/Info", info);
    const auto temp = path.string() + ".new";
    {
        QPDFWriter w(q, temp.c_str());
        w.setStaticID(true);
        w.write();
    }
    fs::rename(temp, path);
}

// A second revision appended to the file: its document information replaced. The first revision's bytes
// (with the old title) stay in the file.
void add_revision_with_new_title(const fs::path& path, const std::string& old_title, const std::string& new_title) {
    add_title(path, old_title);
    QPDF q;
    q.processFile(path.c_str());
    auto info = q.getTrailer().getKey("/Info");
    info.replaceKey("/Title", QPDFObjectHandle::newString(new_title));
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const auto tail = read_file_tail(fd.get());
    ASSERT_TRUE(tail);
    const auto section = update_section(q, {info}, *tail);
    ASSERT_TRUE(section);
    testing::write_file(path, testing::read_file(path) + *section);
}

// Document information that names its title twice, every offset of the file left as it was.
void repeat_the_title(const fs::path& path) {
    const std::string placeholder = "/Title (AAAAAAAAAAAAAAAAAAAA)";
    add_title(path, "AAAAAAAAAAAAAAAAAAAA");
    auto bytes = testing::read_file(path);
    std::string repeated = "/Title (A) /Title (B)";
    repeated.resize(placeholder.size(), ' ');
    const auto at = bytes.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, placeholder.size(), repeated);
    testing::write_file(path, bytes);
}

class UpdateSection : public ::testing::Test {
protected:
    testing::TempDir dir;
    OutputTarget out(const std::string& name) const { return {dir / name, {}}; }
};

// A rotation of a one-revision document keeps the source's bytes and appends the changed pages, for
// either kind of cross-reference section; the result is a sound document with the pages as turned.
TEST_F(UpdateSection, RotateAppendsTheTurnedPagesToTheSourcesBytes) {
    struct Case {
        const char* name;
        std::function<void(QPDFWriter&)> settings;
    };
    const std::vector<Case> cases = {
        {"table", [](QPDFWriter&) {}},
        {"stream", [](QPDFWriter& w) { w.setObjectStreamMode(qpdf_o_generate); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = dir / (std::string(c.name) + ".pdf");
        testing::write_pdf(src, {100, 200, 300});
        rewrite(src, c.settings);
        const auto source_bytes = testing::read_file(src);

        const auto rotated = rotate_pages(src, {2, 3}, 90, out(std::string(c.name) + "-rotated.pdf"));
        ASSERT_TRUE(rotated) << rotated.error().display();
        const auto bytes = testing::read_file(*rotated);
        EXPECT_TRUE(bytes.size() > source_bytes.size() && bytes.starts_with(source_bytes));
        EXPECT_EQ(page_rotations(*rotated), (Ints{0, 90, 90}));
        EXPECT_EQ(page_widths(*rotated), (Ints{100, 200, 300}));
        EXPECT_EQ(qpdf_check(*rotated), 0);

        // The result has two revisions now, so the next edit of it is a rewrite, read through both.
        const auto again = auto_rotate_pages(*rotated, {{1, 90}, {2, 0}}, out(std::string(c.name) + "-again.pdf"));
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_FALSE(testing::read_file(*again).starts_with(bytes));
        EXPECT_EQ(page_rotations(*again), (Ints{270, 90, 90}));
        EXPECT_EQ(qpdf_check(*again), 0);
        EXPECT_EQ(testing::read_file(src), source_bytes);
    }
}

// Where an update would carry more than a rewrite gives, the rotation rewrites the document: an earlier
// revision's leftovers, an encrypted source, a source read only through a repair, document information
// with a flaw a rewrite mends.
TEST_F(UpdateSection, RotateRewritesWhatAnUpdateCannotStandFor) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* absent;  // bytes the result must not hold
    };
    const std::vector<Case> cases = {
        {"earlier revision",
         [](const fs::path& p) { add_revision_with_new_title(p, "Draft with the old fee", "Final"); },
         "Draft with the old fee"},
        {"encrypted",
         [](const fs::path& p) {
             rewrite(p, [](QPDFWriter& w) {
                 w.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
             });
         },
         nullptr},
        {"repaired",
         [](const fs::path& p) {
             // The newest section named as an object that is no cross-reference stream: qpdf rebuilds the
             // table from the objects and warns.
             auto bytes = testing::read_file(p);
             const auto at = bytes.rfind("startxref");
             testing::write_file(p, bytes.substr(0, at) + fmt::format("startxref\n{}\n%%EOF\n", bytes.find("1 0 obj")));
         },
         nullptr},
        {"repeated key in the document information", repeat_the_title, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto src = dir / "src.pdf";
        testing::write_pdf(src, {100, 200});
        c.make(src);
        const auto source_bytes = testing::read_file(src);
        const auto rotated = rotate_pages(src, {1}, 90, out("rotated.pdf"));
        ASSERT_TRUE(rotated) << rotated.error().display();
        const auto bytes = testing::read_file(*rotated);
        EXPECT_FALSE(bytes.starts_with(source_bytes));
        if (c.absent != nullptr) {
            EXPECT_EQ(bytes.find(c.absent), std::string::npos);
            EXPECT_NE(source_bytes.find(c.absent), std::string::npos);
        }
        EXPECT_EQ(page_rotations(*rotated), (Ints{90, 0}));
        EXPECT_EQ(page_widths(*rotated), (Ints{100, 200}));
        EXPECT_EQ(qpdf_check(*rotated), 0);
        fs::remove(*rotated);
        fs::remove(src);
    }
}

// The end of a file as the update reads it.
TEST_F(UpdateSection, ReadsTheFilesTail) {
    struct Case {
        const char* name;
        std::string bytes;
        bool found;
        std::int64_t startxref;
        bool xref_stream;
        bool ends_with_eol;
        bool header_at_start;
    };
    const std::string body = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n";  // the section starts at 30
    const std::vector<Case> cases = {
        {"table", body + "xref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\nstartxref\n30\n%%EOF\n", true, 30, false,
         true, true},
        {"stream", body + "2 0 obj\n<< /Type /XRef >>\nstream\nendstream\nendobj\nstartxref\n30\n%%EOF", true, 30, true,
         false, true},
        {"last of two", body + "xref\nstartxref\n1\n%%EOF\nstartxref\n30\n%%EOF\n", true, 30, false, true, true},
        {"junk before the header", "junk" + body + "xref\nstartxref\n34\n%%EOF\n", true, 34, false, true, false},
        {"no startxref", body + "%%EOF\n", false, 0, false, false, false},
        {"past the end", body + "startxref\n99999\n%%EOF\n", false, 0, false, false, false},
        {"no number", body + "startxref\n%%EOF\n", false, 0, false, false, false},
        {"names neither kind", body + "startxref\n10\n%%EOF\n", false, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_file(dir / "f.pdf", c.bytes);
        UniqueFd fd(::open((dir / "f.pdf").c_str(), O_RDONLY | O_CLOEXEC));
        const auto tail = read_file_tail(fd.get());
        ASSERT_EQ(tail.has_value(), c.found);
        if (!tail) continue;
        EXPECT_EQ(tail->size, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(tail->startxref, c.startxref);
        EXPECT_EQ(tail->xref_stream, c.xref_stream);
        EXPECT_EQ(tail->ends_with_eol, c.ends_with_eol);
        EXPECT_EQ(tail->header_at_start, c.header_at_start);
    }
}

}  // namespace
}  // namespace ondrel::pdf

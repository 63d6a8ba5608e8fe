#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

#include <fcntl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "platform/fs/unique_fd.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf::copying {
namespace {

using testing::RawObject;

class SourceObjectsTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::unique_ptr<QPDF> doc;
    UniqueFd fd;

    std::optional<SourceObjects> open(const std::string& bytes) {
        const auto path = dir / "src.pdf";
        testing::write_file(path, bytes);
        doc = std::make_unique<QPDF>();
        doc->setSuppressWarnings(true);
        doc->processFile(path.c_str());
        fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return SourceObjects::open(*doc, fd.get());
    }

    // The object's value text, "<null>" or "<unsuitable>".
    static std::string text_of(SourceObjects& source, ObjectId id) {
        ObjectText object;
        switch (source.read(id, object)) {
            case Lookup::Null: return "<null>";
            case Lookup::Unsuitable: return "<unsuitable>";
            case Lookup::Found: break;
        }
        return std::string(object.text);
    }
};

const std::string kRoot = " /Root 1 0 R";

std::vector<RawObject> base_objects() {
    return {
        {1, 0, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, 0, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, 0, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>"},
        {4, 0, "<< /Length 5 0 R /Filter /None >>\nstream\n0123456789\nendstream"},
        {5, 0, "10"},
        {6, 3, "(generation three)"},
    };
}

// A stream's length in an object of its own, an object under generation 3, and the newest of several
// revisions of an object, read as the file holds them.
TEST_F(SourceObjectsTest, ReadsEachObjectWhereTheNewestSectionPutsIt) {
    auto bytes = testing::raw_pdf(base_objects(), kRoot);
    bytes = testing::raw_update(bytes, {{6, 3, "(second revision)"}}, kRoot);
    bytes = testing::raw_update(bytes, {{6, 3, "(third revision)"}}, kRoot);
    auto source = open(bytes);
    ASSERT_TRUE(source);
    ObjectText stream;
    ASSERT_EQ(source->read({4, 0}, stream), Lookup::Found);
    EXPECT_TRUE(stream.stream);
    EXPECT_EQ(stream.data_length, 10);
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(stream.data_offset), 10), "0123456789");
    EXPECT_EQ(text_of(*source, {6, 3}), "(third revision)");
    EXPECT_EQ(text_of(*source, {6, 0}), "<null>");
    EXPECT_EQ(text_of(*source, {99, 0}), "<null>");
    EXPECT_EQ(text_of(*source, {3, 0}), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
}

// Members of an object stream come from its decoded data by the numbers its header gives; one a later
// revision put in the file is read from there, though the stream still holds the old one.
TEST_F(SourceObjectsTest, ReadsObjectStreamMembersAndTheirLaterRevisions) {
    auto objects = base_objects();
    objects.push_back({7, 0, "(first)"});
    objects.push_back({8, 0, "<< /In (the stream) >>"});
    auto bytes = testing::raw_pdf_with_object_stream(objects, 20, {7, 8}, kRoot);
    bytes = testing::raw_update(bytes, {{7, 0, "(replaced)"}}, kRoot);
    auto source = open(bytes);
    ASSERT_TRUE(source);
    ObjectText member;
    ASSERT_EQ(source->read({8, 0}, member), Lookup::Found);
    EXPECT_TRUE(member.in_object_stream);
    EXPECT_EQ(member.object_stream, 20u);
    EXPECT_EQ(member.text, "<< /In (the stream) >>");
    EXPECT_EQ(text_of(*source, {7, 0}), "(replaced)");
    const auto* decoded = source->object_stream(20);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->members.size(), 2u);
    EXPECT_EQ(decoded->members[0].number, 7u);
    EXPECT_TRUE(decoded->copyable);
}

// An object stream that decodes to more than the copy keeps (here a deflated run of spaces after its one
// member) is not read: the document is left to qpdf, which decodes one stream at a time.
TEST_F(SourceObjectsTest, RefusesAnObjectStreamThatDecodesBeyondItsBound) {
    auto objects = base_objects();
    objects.push_back({7, 0, "(in a large stream)"});
    for (const std::size_t padding : {std::size_t{1000}, (std::size_t{64} << 20) + 1}) {
        SCOPED_TRACE(padding);
        auto source =
            open(testing::raw_pdf_with_object_stream(objects, 20, {7}, kRoot, true, std::string(padding, ' ')));
        ASSERT_TRUE(source);
        const bool within = padding < (std::size_t{64} << 20);
        EXPECT_EQ(text_of(*source, {7, 0}), within ? "(in a large stream)" : "<unsuitable>");
        EXPECT_EQ(source->object_stream(20) != nullptr, within);
    }
}

// A table is held by object number: one naming a number no file of its size could reach is not read, nor
// one whose trailer claims such a count (qpdf warns about that one itself).
TEST_F(SourceObjectsTest, RefusesObjectNumbersBeyondWhatTheFileCouldHold) {
    auto objects = base_objects();
    objects.push_back({5000000, 0, "(far away)"});
    EXPECT_FALSE(open(testing::raw_pdf(objects, kRoot)));
    auto bytes = testing::raw_pdf(base_objects(), kRoot);
    const auto size = bytes.find("/Size 7 ");
    ASSERT_NE(size, std::string::npos);
    bytes.replace(size, 8, "/Size 2000000000 ");
    EXPECT_FALSE(open(bytes));
    EXPECT_TRUE(open(testing::raw_pdf(base_objects(), kRoot)));
}

// Where the file is not what its table says, the object is not one to copy.
TEST_F(SourceObjectsTest, RefusesObjectsTheFileDoesNotHoldAsTheTableSays) {
    struct Case {
        const char* name;
        ObjectId id;
        std::vector<RawObject> objects;
    };
    const auto with = [](int number, std::string text) {
        auto objects = base_objects();
        for (auto& o : objects) {
            if (o.number == number) o.text = std::move(text);
        }
        return objects;
    };
    const std::vector<Case> cases = {
        {"a length too short for the data", {4, 0}, with(5, "4")},
        {"a length that is a string", {4, 0}, with(5, "(ten)")},
        {"no end of line after stream", {4, 0}, with(4, "<< /Length 10 >> stream 0123456789\nendstream")},
        {"a value that does not end before endobj", {3, 0}, with(3, "<< /Type /Page /Parent 2 0 R")},
        {"a key named twice", {3, 0}, with(3, "<< /Type /Page /Type /Page /Parent 2 0 R >>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = open(testing::raw_pdf(c.objects, kRoot));
        ASSERT_TRUE(source);
        EXPECT_EQ(text_of(*source, c.id), "<unsuitable>");
    }
}

// A table that names an object at the place of another: qpdf repairs that with a warning once it reads
// the object, the copy refuses it at once.
TEST_F(SourceObjectsTest, RefusesAnOffsetThatNamesAnotherObject) {
    auto bytes = testing::raw_pdf(base_objects(), kRoot);
    // The subsection of objects 1 to 6, twenty bytes a row: object 6's row gets object 5's offset.
    const auto rows = bytes.find("\n1 6\n");
    ASSERT_NE(rows, std::string::npos);
    const auto first_row = rows + 5;
    bytes.replace(first_row + 5 * 20, 10, bytes.substr(first_row + 4 * 20, 10));
    auto source = open(bytes);
    ASSERT_TRUE(source);
    EXPECT_EQ(text_of(*source, {6, 3}), "<unsuitable>");
}

}  // namespace
}  // namespace ondrel::pdf::copying

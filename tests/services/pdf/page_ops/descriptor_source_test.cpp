#include "services/pdf/page_ops/descriptor_source.hpp"

#include <fcntl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/FileInputSource.hh>

#include "services/pdf/page_ops/document.hpp"
#include "support/pdf_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace ondrel::pdf {
namespace {

// Around 65,536 and 131,072 (block edges of the reader for any block size up to 64 KiB) the bytes carry an
// end-of-line run and a long stretch without one; 196,608 ends a block with an end of line; the file ends
// without an end of line.
std::string sample_bytes() {
    std::string s(3 * 65536 + 123, 'a');
    s.replace(100, 2, "\r\n");
    s.replace(65534, 3, "\n\n\r");
    s.replace(70000, 70000, std::string(70000, 'x'));
    s[140000] = '\r';
    s[3 * 65536 - 1] = '\n';
    s.replace(s.size() - 60, 2, "\r\n");
    return s;
}

// One step done to a source; what it answers, as text.
using Step = std::function<std::string(InputSource&)>;

Step seek_to(qpdf_offset_t offset, int whence) {
    return [=](InputSource& in) {
        in.seek(offset, whence);
        return std::string();
    };
}
Step read_of(std::size_t length) {
    return [=](InputSource& in) {
        std::string out(length, '\0');
        out.resize(in.read(out.data(), length));
        return out;
    };
}
Step next_eol() {
    return [](InputSource& in) { return std::to_string(in.findAndSkipNextEOL()); };
}
Step unread() {
    return [](InputSource& in) {
        in.unreadCh('a');
        return std::string();
    };
}
Step line_of(std::size_t max) {
    return [=](InputSource& in) { return in.readLine(max); };
}

// Each script runs on qpdf's own file source and on ours over the same file: every answer, position and
// last offset must be the same.
TEST(DescriptorInputSource, AnswersAsQpdfsFileSource) {
    testing::TempDir dir;
    const auto path = dir / "sample.bin";
    const std::string bytes = sample_bytes();
    testing::write_file(path, bytes);
    const auto size = static_cast<qpdf_offset_t>(bytes.size());
    const std::vector<std::pair<std::string, std::vector<Step>>> scripts = {
        {"reads from the start", {read_of(10), read_of(65530), read_of(1), read_of(65535)}},
        {"end of line in the first block", {next_eol(), read_of(3), next_eol()}},
        {"end-of-line run across a block edge",
         {seek_to(65000, SEEK_SET), next_eol(), read_of(2), unread(), read_of(1)}},
        {"search across a block without one", {seek_to(70001, SEEK_SET), next_eol(), read_of(5)}},
        {"end of line as the last byte of a block", {seek_to(3 * 65536 - 8, SEEK_SET), next_eol(), read_of(3)}},
        {"search that reaches the end", {seek_to(-58, SEEK_END), next_eol(), read_of(4), next_eol()}},
        {"long read through the end", {seek_to(60000, SEEK_SET), read_of(200000), read_of(1), read_of(0)}},
        {"long read inside the file", {seek_to(1, SEEK_SET), read_of(65536), read_of(65537), read_of(3)}},
        {"relative seeks and lines",
         {seek_to(95, SEEK_CUR), line_of(80), seek_to(-3, SEEK_CUR), line_of(2), read_of(4)}},
        {"past the end", {seek_to(size + 10, SEEK_SET), read_of(5), next_eol(), seek_to(-20, SEEK_CUR), read_of(30)}},
        // More places than the reader keeps blocks for, each visited again after others took their place.
        {"back and forth between places",
         {seek_to(100, SEEK_SET), read_of(5), seek_to(-50, SEEK_END), read_of(10), seek_to(70000, SEEK_SET), read_of(3),
          seek_to(131000, SEEK_SET), next_eol(), seek_to(16380, SEEK_SET), read_of(8), seek_to(-5, SEEK_END),
          read_of(10), seek_to(101, SEEK_SET), read_of(4), seek_to(70002, SEEK_SET), read_of(2), seek_to(-49, SEEK_END),
          read_of(3)}},
        {"the end again and again",
         {seek_to(0, SEEK_END), read_of(1), seek_to(-1, SEEK_END), read_of(2), read_of(2), next_eol(),
          seek_to(-3, SEEK_END), read_of(5), seek_to(-70, SEEK_END), next_eol(), read_of(1)}},
        {"rewind",
         {seek_to(500, SEEK_SET), read_of(3),
          [](InputSource& in) {
              in.rewind();
              return std::string();
          },
          read_of(3)}},
    };
    for (const auto& [name, steps] : scripts) {
        FileInputSource theirs(path.c_str());
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        DescriptorInputSource ours(std::move(fd), path.string());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i](ours), steps[i](theirs)) << name << ", step " << i;
            EXPECT_EQ(ours.tell(), theirs.tell()) << name << ", step " << i;
            EXPECT_EQ(ours.getLastOffset(), theirs.getLastOffset()) << name << ", step " << i;
        }
    }
}

TEST(DescriptorInputSource, RefusesPositionsBeforeTheStart) {
    testing::TempDir dir;
    testing::write_file(dir / "small.bin", "abc");
    UniqueFd fd(::open((dir / "small.bin").c_str(), O_RDONLY | O_CLOEXEC));
    DescriptorInputSource in(std::move(fd), "small.bin");
    EXPECT_THROW(in.seek(-1, SEEK_SET), std::runtime_error);
    EXPECT_THROW(in.seek(-4, SEEK_END), std::runtime_error);
    EXPECT_THROW(in.unreadCh('a'), std::runtime_error);
    EXPECT_EQ(in.tell(), 0);
    in.seek(-3, SEEK_END);
    EXPECT_EQ(in.tell(), 0);
    EXPECT_EQ(in.getName(), "small.bin");
}

// A file whose cross-reference offsets are all wrong is read again by scanning it, which leans on line
// searches and short reads: it loads with the same pages as through qpdf's own file source.
TEST(DescriptorInputSource, DamagedFileRecoversAsWithQpdfsFileSource) {
    testing::TempDir dir;
    const auto path = dir / "damaged.pdf";
    testing::write_pdf(path, {100, 200, 300});
    std::string bytes = testing::read_file(path);
    const auto xref = bytes.find("\nxref\n");
    ASSERT_NE(xref, std::string::npos);
    // Every offset of the table shifted by inserted bytes before the objects.
    bytes.insert(bytes.find("1 0 obj"), "% moved\n% again\r\n");
    testing::write_file(path, bytes);

    auto ours = load_document(path);
    ASSERT_TRUE(ours) << ours.error().message();
    QPDF theirs;
    theirs.setSuppressWarnings(true);
    theirs.processFile(path.c_str());
    EXPECT_EQ(theirs.getAllPages().size(), 3u);
    EXPECT_EQ(testing::page_widths(path), (std::vector<int>{100, 200, 300}));
    const auto widths = [](QPDF& doc) {
        std::vector<long long> out;
        for (auto page : doc.getAllPages()) out.push_back(page.getKey("/MediaBox").getArrayItem(2).getIntValue());
        return out;
    };
    EXPECT_EQ(widths(**ours), widths(theirs));
    EXPECT_TRUE(theirs.anyWarnings());  // the table was found wrong
    EXPECT_TRUE((*ours)->anyWarnings());
}

}  // namespace
}  // namespace ondrel::pdf

// Our ZIP reader beside libarchive over sound archives from three writers: both must list the entries
// each writer put in, under the same names, with the same bytes.

#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "services/file_bank/zip/libarchive_listing.hpp"
#include "services/file_bank/zip/zip_directory.hpp"
#include "services/file_bank/zip/zip_entry_reader.hpp"
#include "services/file_bank/zip/zip_source.hpp"
#include "support/hostile_zips.hpp"
#include "support/temp_dir.hpp"

namespace ondrel {
namespace {

using testing::ExpectedZipEntry;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Our reading, in directory order; "(unreadable)" as the content of an entry that does not read.
std::optional<std::vector<ExpectedZipEntry>> our_listing(const std::string& zip) {
    const MemoryZipSource source(bytes_of(zip));
    const auto directory = read_zip_directory(source);
    if (!directory) return std::nullopt;
    std::vector<ExpectedZipEntry> out;
    for (const auto& entry : *directory) {
        ExpectedZipEntry e{entry.name().value_or("(not a name)"), false, ""};
        e.directory = e.name.ends_with('/');
        const bool ok = stream_zip_entry(source, entry, UINT64_MAX, [&](std::span<const std::uint8_t> piece) {
            e.content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        });
        if (!ok) e.content = "(unreadable)";
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::vector<ExpectedZipEntry>> libarchive_reading(const std::string& zip) {
    const auto listing = testing::libarchive_listing(zip);
    if (!listing) return std::nullopt;
    std::vector<ExpectedZipEntry> out;
    for (const auto& e : *listing) out.push_back({e.name, e.directory, e.read_whole ? e.content : "(unreadable)"});
    return out;
}

// The first difference between two readings, or nothing.
std::string difference(const std::vector<ExpectedZipEntry>& got, const std::vector<ExpectedZipEntry>& expected) {
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " entries, expected " + std::to_string(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].name != expected[i].name)
            return "entry " + std::to_string(i) + " named " + got[i].name + ", expected " + expected[i].name;
        if (got[i].directory != expected[i].directory) return got[i].name + ": directory or not differs";
        if (got[i].content != expected[i].content)
            return got[i].name + ": " + std::to_string(got[i].content.size()) + " bytes differ from the expected " +
                   std::to_string(expected[i].content.size());
    }
    return {};
}

TEST(ZipDifferential, OurReaderAndLibarchiveReadWhatEachWriterWrote) {
    testing::TempDir scratch;
    const auto table = testing::sound_zips(scratch.path());
    for (const auto& zip : table) {
        SCOPED_TRACE(zip.name);
        const auto ours = our_listing(zip.bytes);
        ASSERT_TRUE(ours.has_value()) << "our reader finds no directory";
        EXPECT_EQ(difference(*ours, zip.entries), "") << "our reader";
        const auto theirs = libarchive_reading(zip.bytes);
        ASSERT_TRUE(theirs.has_value()) << "libarchive does not read it";
        EXPECT_EQ(difference(*theirs, zip.entries), "") << "libarchive";
        // And the document key the two readings give is one and the same.
        EXPECT_EQ(compute_content_hash(zip.bytes, "docx"), testing::libarchive_document_key(zip.bytes));
    }
}

}  // namespace
}  // namespace ondrel

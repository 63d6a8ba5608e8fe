/*
 * Builds archives in memory, sound ones and ones bent in a single way, and checks what the reader
 * lists and decodes from them. Reading takes two steps: read_zip_directory turns a source into a
 * list of entries, then stream_zip_entry decodes one of those entries from the same source and
 * hands its bytes to a callback in pieces. The tests of content go through only_entry, which folds
 * a refusal at either step into an empty optional. Sources made by bytes_of only view their
 * string, so the string has to outlive them.
 */
#include <span>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "services/file_bank/zip/cp437.hpp"
#include "services/file_bank/zip/zip_directory.hpp"
#include "services/file_bank/zip/zip_entry_reader.hpp"
#include "services/file_bank/zip/zip_source.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ondrel {
namespace {

using testing::build_zip;
using testing::ZipEntry;
using testing::ZipMethod;

// The span borrows the string's buffer. Passing a temporary that dies before the source is read
// would leave it dangling, which is why the tests keep each archive in a named variable or
// container.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The text is the same on each run, yet its numbers jump about, so it does not shrink to almost
// nothing when packed. It starts "row 0;row 56132;", since 2654435761 % 100003 is 56132. The final
// resize cuts the last row short to give exactly n bytes: big_text(10) is "row 0;row ".
std::string big_text(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; out.size() < n; ++i) out += "row " + std::to_string(i * 2654435761u % 100003) + ";";
    out.resize(n);
    return out;
}

// The content of the archive's only entry, or none when the reader refuses it.
std::optional<std::string> only_entry(const std::string& zip, std::uint64_t max_output = UINT64_MAX) {
    const MemoryZipSource source(bytes_of(zip));
    const auto directory = read_zip_directory(source);
    // An archive with no entries or with several gives none as well, so a caller must pass exactly
    // one entry for the result to speak about its content.
    if (!directory || directory->size() != 1) return std::nullopt;
    std::string out;
    // Pieces may already have been appended when the reader finds damage, for a checksum can only
    // be settled at the end of the data. The partial text is dropped below, and the verdict rests
    // on the return value alone.
    const bool ok = stream_zip_entry(source, directory->front(), max_output, [&](std::span<const std::uint8_t> piece) {
        out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    if (!ok) return std::nullopt;
    return out;
}

// Checks the conversion against the one glib reaches through iconv, byte by byte from 1 to 255.
// Zero is left out. The last line pins one value by hand: 0x82 is e with an acute accent, which
// UTF-8 writes as C3 A9.
TEST(ZipReader, CodePage437MatchesTheSystemConverter) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    gsize written = 0;
    GError* error = nullptr;
    gchar* expected =
        g_convert(all.data(), static_cast<gssize>(all.size()), "UTF-8", "CP437", nullptr, &written, &error);
    // The message is read from error only if it was set, as a failed conversion returns null and
    // leaves its reason there.
    ASSERT_NE(expected, nullptr) << (error ? error->message : "");
    EXPECT_EQ(cp437_to_utf8(all), std::string(expected, written));
    g_free(expected);
    EXPECT_EQ(cp437_to_utf8("caf\x82.xml"), "caf\xc3\xa9.xml");
}

// The archive comment holds the four bytes that open an end record, with only seven bytes after
// them, while an end record takes at least 22. A search from the back meets this decoy first and
// must go on to the real one.
TEST(ZipReader, DirectoryListsEntriesInOrderWithTheirNames) {
    const auto zip = build_zip({{"b.xml", "bb", ZipMethod::Stored},
                                ZipEntry("caf\x82", "c", ZipMethod::Zstd).code_page_437(),
                                {"dir/", "", ZipMethod::Stored},
                                ZipEntry("bad\xff", "x").with_crc(1)},
                               "an archive comment with PK\x05\x06 inside");
    const MemoryZipSource source(bytes_of(zip));
    const auto directory = read_zip_directory(source);
    ASSERT_TRUE(directory.has_value());
    ASSERT_EQ(directory->size(), 4u);
    EXPECT_EQ((*directory)[0].name(), "b.xml");
    EXPECT_EQ((*directory)[0].method, kZipMethodStored);
    EXPECT_EQ((*directory)[0].uncompressed_size, 2u);
    EXPECT_EQ((*directory)[1].name(), "caf\xc3\xa9");
    EXPECT_EQ((*directory)[1].method, kZipMethodZstd);
    EXPECT_EQ((*directory)[2].name(), "dir/");
    // Flagged as UTF-8 but not valid UTF-8.
    EXPECT_EQ((*directory)[3].name(), std::nullopt);
    // The wrong checksum is listed as it was written. Reading the directory does not decode
    // content, so such an entry is refused only once it is streamed.
    EXPECT_EQ((*directory)[3].crc32, 1u);
}

// The two cuts at the end differ: one byte less leaves an end record that is too short, while 30
// bytes less removes the whole 22-byte record and the tail of the directory before it.
TEST(ZipReader, NotADirectory) {
    const auto zip = build_zip({{"a.xml", "abc"}});
    const std::vector<std::string> cases = {
        "",
        "PK",
        "%PDF-1.7 not a zip at all",
        zip.substr(0, zip.size() - 1),
        zip.substr(0, zip.size() - 30),
        zip.substr(1),  // every offset is off by one
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MemoryZipSource source(bytes_of(cases[i]));
        EXPECT_FALSE(read_zip_directory(source).has_value()) << "case " << i;
    }
    // An archive without entries is still an archive: the result holds a value, an empty list, and
    // must not be confused with a refusal.
    const auto empty = build_zip({});
    const MemoryZipSource source(bytes_of(empty));
    ASSERT_TRUE(read_zip_directory(source).has_value());
    EXPECT_TRUE(read_zip_directory(source)->empty());
}

// The empty contents matter here: only_entry must return an empty string, which is not equal to
// the empty optional of a refusal. The long text is 1048581 bytes, five past 1 MiB, so it does not
// end on a round buffer boundary. The run of x is 128 KiB, the largest size of a single zstd
// block.
TEST(ZipReader, EntriesOfEveryOwnMethodReadWhole) {
    const auto text = big_text((std::size_t{1} << 20) + 5);
    const std::vector<ZipEntry> cases = {
        {"a", text, ZipMethod::Stored},
        {"a", text, ZipMethod::Deflate},
        {"a", text, ZipMethod::Zstd},
        {"a", std::string(std::size_t{128} << 10, 'x'), ZipMethod::Zstd},
        ZipEntry("a", text, ZipMethod::Zstd).zstd_frames(5),
        ZipEntry("a", text, ZipMethod::Zstd).zip64(),
        ZipEntry("a", text, ZipMethod::Deflate).zip64(),
        {"a", "", ZipMethod::Zstd},
        {"a", "", ZipMethod::Deflate},
        {"a", "", ZipMethod::Stored},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(only_entry(build_zip({cases[i]})), cases[i].content) << "case " << i;
    }
}

// A single fault is enough for refusal, even where the data still decodes in full: a wrong
// checksum, a declared size one byte off, or four spare bytes after the packed data. A declared
// checksum of 0 is compared like another value and does not mean that none was given.
TEST(ZipReader, DamagedOrMismatchedEntriesAreRefused) {
    const auto text = big_text(300000);
    const auto drop_tail = [](std::string& p) { p.resize(p.size() - 4); };
    const auto add_tail = [](std::string& p) { p += "tail"; };
    // XOR with a value other than zero always changes the byte, so the damage cannot turn out to
    // be a no-op.
    const auto flip_middle = [](std::string& p) { p[p.size() / 2] = static_cast<char>(p[p.size() / 2] ^ 0x55); };
    const std::vector<ZipEntry> cases = {
        ZipEntry("a", text, ZipMethod::Zstd).with_crc(0x12345678),
        ZipEntry("a", text, ZipMethod::Zstd).mangle_packed(drop_tail),
        ZipEntry("a", text, ZipMethod::Zstd).mangle_packed(add_tail),
        ZipEntry("a", text, ZipMethod::Zstd).mangle_packed(flip_middle),
        ZipEntry("a", text, ZipMethod::Zstd).with_declared_size(text.size() - 1),
        ZipEntry("a", text, ZipMethod::Zstd).with_declared_size(text.size() + 1),
        ZipEntry("a", text, ZipMethod::Zstd).encrypted(),
        ZipEntry("a", text, ZipMethod::Deflate).mangle_packed(drop_tail),
        ZipEntry("a", text, ZipMethod::Deflate).mangle_packed(add_tail),
        ZipEntry("a", text, ZipMethod::Deflate).with_declared_size(text.size() + 1),
        ZipEntry("a", text, ZipMethod::Deflate).with_crc(0),
        ZipEntry("a", text, ZipMethod::Stored).with_declared_size(text.size() - 1),
        ZipEntry("a", text, ZipMethod::Stored).with_crc(7),
        // Not ours to decode.
        ZipEntry("a", text, ZipMethod::Xz),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(only_entry(build_zip({cases[i]})), std::nullopt) << "case " << i;
    }
}

// The bound is inclusive: 8388608 bytes of content pass with a bound of 8388608 and are refused
// with 8388607.
TEST(ZipReader, OutputBeyondTheBoundIsRefusedBeforeDecompressing) {
    const auto zip = build_zip({{"a", std::string(std::size_t{8} << 20, 'a'), ZipMethod::Zstd}});
    EXPECT_EQ(only_entry(zip, (std::size_t{8} << 20) - 1), std::nullopt);
    EXPECT_EQ(only_entry(zip, std::size_t{8} << 20)->size(), std::size_t{8} << 20);
}

TEST(ZipReader, FileSourceReadsLikeMemory) {
    const auto content = big_text(700000);
    const auto zip = build_zip({{"x/one", content, ZipMethod::Zstd}, {"x/two", "2", ZipMethod::Deflate}});
    testing::TempDir dir;
    testing::write_file(dir / "a.zip", zip);
    auto file = FileZipSource::open(dir / "a.zip");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->size(), zip.size());
    const auto directory = read_zip_directory(*file);
    ASSERT_TRUE(directory.has_value());
    ASSERT_EQ(directory->size(), 2u);
    std::string out;
    ASSERT_TRUE(stream_zip_entry(*file, directory->front(), UINT64_MAX, [&](std::span<const std::uint8_t> piece) {
        out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }));
    EXPECT_EQ(out, content);
    std::array<std::uint8_t, 4> past{};
    // Four bytes are asked for where two remain. The read fails as a whole instead of reporting a
    // short count.
    EXPECT_FALSE(file->read_at(zip.size() - 2, past));
    EXPECT_FALSE(FileZipSource::open(dir / "missing.zip").has_value());
}

}  // namespace
}  // namespace ondrel

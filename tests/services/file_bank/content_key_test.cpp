/*
 * Pins the keys that compute_content_hash and its file form give: BLAKE3 of the bytes for ordinary
 * files, and BLAKE3 over the counted entries for docx and xlsx. Archives come from build_zip,
 * whose entries can be given a method, a level, several frames or deliberate damage. Expected
 * values are fixed digests or blake3_hex of document_key_input, while damaged or oversized
 * documents must get the plain key. Some tests compute a key again with a tiny buffer limit or
 * from a file, because each route has to agree.
 */
#include "services/file_bank/content_key.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ondrel {
namespace {

using testing::build_zip;
using testing::document_key_input;
using testing::ZipEntry;
using testing::ZipMethod;

// BLAKE3 of empty input, which is the key of an empty file and also of a document in which no
// entry counts.
constexpr const char* kEmptyKey = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";
// The docx key of a lone word/document.xml that holds abc. Tests compare with it to show that
// ignored entries, order and compression change nothing.
constexpr const char* kDocumentAbc = "cfc9f4cf8b0406039806d28c5a1b3383a2b9f56e6cf36a6b52c3be565b71f7fc";

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every run. Such
// bytes hardly compress, which keeps the packed entry about as large as its content.
std::string random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(rng() & 0xff);
    return out;
}

// The tags compress well, and the numbers start again after 7,919 lines, so whole stretches repeat
// about 331,000 bytes apart. The final resize makes the length exactly n, even if that cuts a tag
// in two.
std::string xml_like(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; out.size() < n; ++i)
        out += "<w:p><w:r><w:t>line " + std::to_string(i % 7919) + "</w:t></w:r></w:p>";
    out.resize(n);
    return out;
}

// The extension picks the rule, so callers also pass xlsx here; docx is only the default.
std::string docx_key(const std::vector<ZipEntry>& entries, std::string_view ext = "docx") {
    return compute_content_hash(build_zip(entries), ext);
}

TEST(ContentKey, PlainKeysAreBlake3Hex) {
    EXPECT_EQ(compute_content_hash(std::string_view("abc"), "pdf"),
              "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
    EXPECT_EQ(compute_content_hash(std::string_view("hello\n"), ""),
              "8e4c7c1b99dbfd50e7a95185fead5ee1448fa904a2fdd778eaf5f2dbfd629a99");
    EXPECT_EQ(compute_content_hash(std::string_view(""), "txt"), kEmptyKey);
}

TEST(ContentKey, DocumentEntriesAreFedWithLengthPrefixes) {
    struct Case {
        std::vector<ZipEntry> entries;
        std::string ext;
        std::string key;
    };
    // The second case adds nothing but an empty file to the first and still has another key,
    // because the name and a zero length are fed. XLSX and Docx show that the case of the
    // extension does not matter.
    const std::vector<Case> cases = {
        {{{"word/document.xml", "abc"}}, "docx", kDocumentAbc},
        {{{"word/document.xml", "abc"}, {"word/_rels/document.xml.rels", ""}},
         "docx",
         "4ffb69d61691603e9cf36ec9975c867464e82d05c8c2ef70ab8f8fa42f991acd"},
        {{{"xl/worksheets/sheet1.xml", "<x/>"}},
         "xlsx",
         "732844247da8e131ecc64bc56337a1c1e5b5df727f08bb9e7a6fdc57a1b9e551"},
        {{{"xl/worksheets/sheet1.xml", "<x/>"}, {"xl/_rels/workbook.xml.rels", "r"}},
         "XLSX",
         "9963e2d1807f2103cb9bc07b2c4a79ceb97eb027736b023346806c595e3d24c8"},
        {{{"word/caf\xc3\xa9.xml", "abc"}}, "Docx", "0442be3d22bba70aee56bbc3099263091f4d72d753e58539831a8e182967a767"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(docx_key(c.entries, c.ext), c.key) << c.entries.front().name;
    }
}

TEST(ContentKey, IgnoredEntriesDirectoriesOrderAndMethodDoNotChangeTheKey) {
    // Each list must give the key of word/document.xml alone. Less obvious cases: a plain file
    // named docProps is ignored like the folder, the xl/ entries are ignored under docx too, and
    // of two entries with the same name only the first is fed.
    const std::vector<std::vector<ZipEntry>> same = {
        {{"word/document.xml", "abc", ZipMethod::Stored}},
        {{"word/document.xml", "abc", ZipMethod::Zstd}},
        {ZipEntry("word/document.xml", "abc").with_level(9)},
        {{"word/", ""}, {"docProps/core.xml", "x"}, {"word/document.xml", "abc"}, {"docProps/app.xml", "y"}},
        {{"[Content_Types].xml", "t"},
         {"_rels/.rels", "r"},
         {"word/settings.xml", "s"},
         {"customXml/item1.xml", "c"},
         {"word/document.xml", "abc"},
         {"docProps", "bare"}},
        {{"xl/calcChain.xml", "c"}, {"xl/printerSettings/printerSettings1.bin", "p"}, {"word/document.xml", "abc"}},
        {{"word/document.xml", "abc"}, {"word/document.xml", "second copy is not read"}},
        {{"word/document.xml", "abc", ZipMethod::Xz}},
        {ZipEntry("word/document.xml", "abc", ZipMethod::Zstd).zip64(), {"docProps/app.xml", "y", ZipMethod::Xz}},
        {ZipEntry("word/document.xml", "abc", ZipMethod::Zstd).zstd_frames(3)},
    };
    for (std::size_t i = 0; i < same.size(); ++i) EXPECT_EQ(docx_key(same[i]), kDocumentAbc) << "case " << i;
}

TEST(ContentKey, EntriesOnlyIgnoredAtTheTopAndEmptyFilesCount) {
    const auto base = docx_key({{"word/document.xml", "abc"}});
    // The name docProps is matched whole and at the top only, so docPropsX/ and word/docProps/
    // both count.
    EXPECT_NE(docx_key({{"word/document.xml", "abc"}, {"docPropsX/a.xml", "x"}}), base);
    EXPECT_NE(docx_key({{"word/document.xml", "abc"}, {"word/docProps/a.xml", "x"}}), base);
    EXPECT_NE(docx_key({{"word/document.xml", "abc"}, {"word/empty.xml", ""}}), base);
    // With nothing left to feed, or no entries at all, the archive still counts as a sound
    // document: it gets the key of empty input and not the plain key.
    EXPECT_EQ(docx_key({{"docProps/core.xml", "x"}, {"word/", ""}}), kEmptyKey);
    EXPECT_EQ(docx_key({}), kEmptyKey);
}

TEST(ContentKey, SortingIsByteWiseWithPrefixesFirst) {
    // The first archive stores the names in reverse, the second in byte order, where a comes
    // before a/b because it is a prefix of it.
    const auto a = docx_key({{"b", "2"}, {"a/b", "1"}, {"a", "0"}});
    const auto b = docx_key({{"a", "0"}, {"a/b", "1"}, {"b", "2"}});
    EXPECT_EQ(a, b);
}

TEST(ContentKey, OtherExtensionsAndDamagedDocumentsGetThePlainKey) {
    const auto zip = build_zip({{"word/document.xml", "abc"}});
    // No document rule belongs to zip, so this is the key of the raw bytes. The pptx and docm
    // extensions get it too, although such files are ZIP containers.
    const auto plain = compute_content_hash(zip, "zip");
    EXPECT_EQ(compute_content_hash(zip, ""), plain);
    EXPECT_EQ(compute_content_hash(zip, "pptx"), plain);
    EXPECT_EQ(compute_content_hash(zip, "docm"), plain);
    EXPECT_NE(compute_content_hash(zip, "docx"), plain);

    const std::string pdf = "%PDF-1.4\nnot a zip";
    EXPECT_EQ(compute_content_hash(pdf, "docx"), compute_content_hash(pdf, "pdf"));

    // Each archive has one fault: a wrong CRC under different methods, an encrypted entry, packed
    // data without its last byte, a declared size of 4 for 3 bytes, or a missing end. One bad
    // entry is enough, as word/a.xml, which is fine, does not save the key in the seventh case.
    const std::vector<std::string> damaged = {
        build_zip({ZipEntry("word/document.xml", "abc").with_crc(0xdeadbeef)}),
        build_zip({ZipEntry("word/document.xml", "abc", ZipMethod::Stored).with_crc(0x12345678)}),
        build_zip({ZipEntry("word/document.xml", "abc", ZipMethod::Zstd).with_crc(0x1)}),
        build_zip({ZipEntry("word/document.xml", "abc", ZipMethod::Stored).encrypted()}),
        build_zip({ZipEntry("word/document.xml", "abc", ZipMethod::Xz).with_crc(0x2)}),
        build_zip(
            {ZipEntry("word/document.xml", std::string(5000, 'a'), ZipMethod::Zstd).mangle_packed([](std::string& p) {
                p.pop_back();
            })}),
        build_zip({{"word/a.xml", "fine"}, ZipEntry("word/b.xml", "abc", ZipMethod::Zstd).with_declared_size(4)}),
        zip.substr(0, zip.size() - 30),
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EXPECT_EQ(compute_content_hash(damaged[i], "docx"), compute_content_hash(damaged[i], "bin")) << "case " << i;
    }
}

TEST(ContentKey, LargeZstdEntriesAreKeyedByTheirContent) {
    struct Case {
        const char* what;
        std::string content;
        int level;
        // Cases that leave this out use one frame. Several frames in a row decompress to one
        // content, so the number must not show in the key.
        std::size_t frames = 1;
    };
    // The sizes run from 128 KiB, the largest block Zstandard allows, through one byte above 512
    // KiB to 5 MiB, with content that packs badly and content that packs well.
    const std::vector<Case> cases = {
        {"incompressible", random_bytes(std::size_t{3} << 20, 7), 3},
        {"compressible", xml_like(std::size_t{5} << 20), 3},
        {"compressible, long window", xml_like((std::size_t{4} << 20) + 123), 19},
        {"exactly 128 KiB", random_bytes(std::size_t{128} << 10, 9), 3},
        {"just above 512 KiB", random_bytes((std::size_t{512} << 10) + 1, 8), 1},
        {"several frames", xml_like(std::size_t{3} << 20), 3, 4},
    };
    for (const auto& c : cases) {
        const std::string small = "<w:document/>";
        // The big entry is stored first but fed second, since word/document.xml sorts before
        // word/media/big.bin; the expected input lists them in that order.
        const auto zip = build_zip(
            {ZipEntry("word/media/big.bin", c.content, ZipMethod::Zstd).with_level(c.level).zstd_frames(c.frames),
             {"word/document.xml", small, ZipMethod::Zstd},
             {"docProps/app.xml", "ignored", ZipMethod::Zstd}});
        const auto expected =
            blake3_hex(document_key_input({{"word/document.xml", small}, {"word/media/big.bin", c.content}}));
        EXPECT_EQ(compute_content_hash(zip, "docx"), expected) << c.what;
        // Held in memory or decompressed a second time, from memory or from a file: the same key.
        EXPECT_EQ(compute_content_hash(zip, "xlsx", ZipKeyLimits{kMaxZipDecompressedTotal, 16}), expected) << c.what;
        testing::TempDir dir;
        testing::write_file(dir / "big.docx", zip);
        EXPECT_EQ(compute_content_hash_of_file(dir / "big.docx", "docx").value(), expected) << c.what;
    }
}

TEST(ContentKey, NonUtf8NamesAreReadAsCodePage437) {
    // 0x82 is "é" in code page 437.
    const auto cp437 = docx_key({ZipEntry("word/caf\x82.xml", "abc").code_page_437()});
    // The same digest as for the UTF-8 name word/café.xml above: names are converted before they
    // are fed, so the encoding in the archive does not matter.
    EXPECT_EQ(cp437, "0442be3d22bba70aee56bbc3099263091f4d72d753e58539831a8e182967a767");
}

TEST(ContentKey, ADocumentExpandingPastTheBoundGetsThePlainKey) {
    const auto zip = build_zip({{"word/document.xml", std::string(std::size_t{4} << 20, 'a'), ZipMethod::Deflate},
                                {"word/media/image1.png", "png"}});
    const auto plain = compute_content_hash(zip, "bin");
    // The first limit bounds the decompressed total. The 4 MiB of letters exceed 1 MiB, so the
    // plain key comes back, but they stay below 8 MiB in the next call, which gives the document
    // key. The archive itself is far smaller, as one repeated letter packs well.
    EXPECT_EQ(compute_content_hash(zip, "docx", ZipKeyLimits{std::uint64_t{1} << 20, 1024}), plain);
    EXPECT_NE(compute_content_hash(zip, "docx", ZipKeyLimits{std::uint64_t{8} << 20, 1024}), plain);
}

TEST(ContentKey, LargeEntriesAreReadTwiceInsteadOfHeld) {
    // A tiny buffer budget forces the second decompression; the key must not change.
    const auto zip = build_zip({{"word/document.xml", std::string(std::size_t{3} << 20, 'a'), ZipMethod::Deflate},
                                {"word/a.xml", "small"},
                                {"word/z.xml", std::string(200000, 'z')}});
    const auto held = compute_content_hash(zip, "docx");
    EXPECT_EQ(compute_content_hash(zip, "docx", ZipKeyLimits{kMaxZipDecompressedTotal, 16}), held);
    // Without this check the comparisons could pass for the wrong reason: had the document fallen
    // back to its bytes, both routes would agree on the plain key.
    EXPECT_NE(held, compute_content_hash(zip, "bin"));
    testing::TempDir dir;
    testing::write_file(dir / "big.docx", zip);
    EXPECT_EQ(compute_content_hash_of_file(dir / "big.docx", "docx").value(), held);
}

TEST(ContentKey, FileFormMatchesMemoryForm) {
    testing::TempDir dir;
    // 3,145,745 bytes, an odd number, so reading in blocks of any larger power of two ends with a
    // partly filled one.
    const std::string bytes(3 * (1 << 20) + 17, 'q');
    testing::write_file(dir / "a.bin", bytes);
    EXPECT_EQ(compute_content_hash_of_file(dir / "a.bin", "bin").value(), compute_content_hash(bytes, "bin"));
    const auto doc = build_zip({{"word/document.xml", "abc"}});
    testing::write_file(dir / "a.docx", doc);
    EXPECT_EQ(compute_content_hash_of_file(dir / "a.docx", "docx").value(), kDocumentAbc);
    // Entries that libarchive decodes for us are read from the file too.
    const auto mixed =
        build_zip({{"xl/a.xml", std::string(300000, 'x'), ZipMethod::Xz}, {"xl/b.xml", "b", ZipMethod::Zstd}});
    testing::write_file(dir / "mixed.xlsx", mixed);
    const auto mixed_key = compute_content_hash_of_file(dir / "mixed.xlsx", "xlsx").value();
    EXPECT_EQ(mixed_key, compute_content_hash(mixed, "xlsx"));
    EXPECT_EQ(mixed_key, blake3_hex(document_key_input({{"xl/a.xml", std::string(300000, 'x')}, {"xl/b.xml", "b"}})));
    // A file that cannot be opened gives no value, which keeps it apart from an empty file with
    // its valid key.
    EXPECT_FALSE(compute_content_hash_of_file(dir / "missing", "bin").has_value());
}

// b3sum's key of a file, empty when b3sum did not answer.
std::string b3sum_of(const std::filesystem::path& file) {
    const std::string command = "b3sum --num-threads 1 --no-names '" + file.string() + "'";
    // The deleter runs pclose, which waits for the command to end. popen starts a shell, so a
    // missing b3sum still gives an open pipe, but one without output.
    std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(command.c_str(), "r"), ::pclose);
    // The 64 digits, the line end and the terminating zero need 66 bytes, so the whole line fits.
    char line[80] = {};
    if (!out || std::fgets(line, sizeof line, out.get()) == nullptr) return {};
    return std::string(line, 64);
}

// Files of sizes around the edges of the read buffer and of its multiples key as BLAKE3 of their bytes in one
// piece, and as b3sum keys them.
TEST(ContentKey, FileKeysAcrossReadBufferEdgesEqualB3sum) {
    testing::TempDir dir;
    constexpr std::size_t kKiB = 1024, kMiB = 1024 * kKiB;
    // Holds 17,829,889 bytes, the largest size tested; each smaller file takes the first bytes of
    // this one pool.
    const std::string pool = random_bytes(17 * kMiB + 4097, 77);
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, 256 * kKiB - 1, 256 * kKiB, 256 * kKiB + 1,
                                   8 * kMiB - 1, 8 * kMiB, 8 * kMiB + 1, 16 * kMiB, 17 * kMiB + 4097}) {
        const std::string_view bytes(pool.data(), size);
        const auto file = dir / ("f" + std::to_string(size) + ".bin");
        testing::write_file(file, std::string(bytes));
        const auto key = compute_content_hash_of_file(file, "bin");
        // Stops the test here on failure, because the lines below read the value.
        ASSERT_TRUE(key) << size;
        EXPECT_EQ(*key, blake3_hex(bytes)) << size;
        EXPECT_EQ(*key, b3sum_of(file)) << size;
    }
}

// A pipe under a file name is refused at once instead of waiting for a writer that never comes.
TEST(ContentKey, FileKeyRefusesSpecialFiles) {
    testing::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "x.pdf").c_str(), 0600), 0);
    EXPECT_FALSE(compute_content_hash_of_file(dir / "x.pdf", "pdf").has_value());
    // This device never reports an end, so reading it to the end would not return. A folder is
    // refused as well.
    EXPECT_FALSE(compute_content_hash_of_file("/dev/zero", "bin").has_value());
    EXPECT_FALSE(compute_content_hash_of_file(dir.path(), "bin").has_value());
}

TEST(ContentKey, ExtensionDerivation) {
    struct Case {
        const char* path;
        std::optional<std::string> ext;
    };
    // No value means no extension: the name has no dot, or only a leading one as in .docx. An
    // empty text means a dot with nothing usable after it, as in "name." or with the byte ff,
    // which is not valid UTF-8. Dots in folder names do not count, and the letters keep their
    // case.
    const std::vector<Case> cases = {
        {"/a/Report.DOCX", "DOCX"}, {"/a/.docx", std::nullopt}, {"/a/name.", ""},
        {"/a/noext", std::nullopt}, {"/a/x.tar.gz", "gz"},      {"/a/.hidden.png", "png"},
        {"/a/b.c/d", std::nullopt}, {"rel.txt", "txt"},         {"/a/bad.\xff", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(file_extension_of(c.path), c.ext) << c.path;
    EXPECT_TRUE(uses_zip_rule("DoCx"));
    EXPECT_FALSE(uses_zip_rule("docm"));
}

}  // namespace
}  // namespace ondrel

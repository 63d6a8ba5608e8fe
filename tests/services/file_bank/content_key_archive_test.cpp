/*
 * Checks compute_content_hash on ZIP archives that libarchive writes in memory, and on a few plain
 * texts. make_zip builds each archive. The expected key is BLAKE3 over document_key_input of the
 * entries that count, or over the raw bytes where the document rule does not apply. Comparing
 * archives that differ in one respect shows which differences leave the key alone.
 */
#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include "services/file_bank/content_key.hpp"
#include "support/zip_builder.hpp"

namespace ondrel {
namespace {

struct ZipEntry {
    std::string name;
    std::string content;
    bool directory = false;
};

// A ZIP archive in memory, deflated or stored.
std::string make_zip(const std::vector<ZipEntry>& entries, bool deflate = true) {
    // The whole archive, headers included, must fit into this one MiB; used receives the number of
    // bytes written.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_option(a, "zip", "compression", deflate ? "deflate" : "store");
    EXPECT_EQ(archive_write_open_memory(a, buffer.data(), buffer.size(), &used), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The size belongs to the header, so it is set before any data is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK);
        if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the central directory into the buffer, so the string may be cut from it only
    // afterwards.
    archive_write_close(a);
    archive_write_free(a);
    return std::string(buffer.data(), used);
}

using testing::document_key_input;

TEST(ContentKey, PlainBytes) {
    EXPECT_EQ(compute_content_hash("hello", "txt"), "ea8f163db38682925e4491c5e58d4bb3506ef8c14eb78a86e908c5624a67200f");
    // BLAKE3 of no bytes at all: an empty file has a key like any other.
    EXPECT_EQ(compute_content_hash("", ""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    // Not an archive: the document rule falls back to the bytes.
    EXPECT_EQ(compute_content_hash("%PDF-1.7", "docx"), compute_content_hash("%PDF-1.7", "pdf"));
}

TEST(ContentKey, DocumentsAreKeyedByTheirEntries) {
    const std::string doc = make_zip({{"word/", "", true},
                                      {"word/document.xml", "abc"},
                                      {"docProps/core.xml", "author A"},
                                      {"[Content_Types].xml", "types"},
                                      {"_rels/.rels", "rels"},
                                      {"word/_rels/document.xml.rels", "keep"},
                                      {"customXml/item1.xml", "x"},
                                      {"word/settings.xml", "s"},
                                      {"docPropsX/a.xml", "kept too"}});
    // Three of the nine entries count. The folder, docProps/, [Content_Types].xml, the top _rels/,
    // customXml/ and word/settings.xml are left out. docPropsX/ only begins like docProps, and
    // word/_rels/ is not at the top, so both stay.
    const std::string expected = blake3_hex(document_key_input(
        {{"docPropsX/a.xml", "kept too"}, {"word/_rels/document.xml.rels", "keep"}, {"word/document.xml", "abc"}}));
    EXPECT_EQ(compute_content_hash(doc, "docx"), expected);
    EXPECT_EQ(compute_content_hash(doc, "DOCX"), expected);
    // An extension without the document rule gives the key of the archive's own bytes.
    EXPECT_NE(compute_content_hash(doc, "zip"), expected);
    EXPECT_EQ(compute_content_hash(doc, "zip"), blake3_hex(doc));

    // Other metadata, another order and another compression give the same key.
    const std::string resaved = make_zip({{"docPropsX/a.xml", "kept too"},
                                          {"word/document.xml", "abc"},
                                          {"docProps/core.xml", "author B"},
                                          {"word/_rels/document.xml.rels", "keep"}},
                                         false);
    EXPECT_EQ(compute_content_hash(resaved, "docx"), expected);
}

TEST(ContentKey, SpreadsheetRulesAndEmptySelections) {
    const std::string a =
        make_zip({{"xl/workbook.xml", "w"}, {"xl/calcChain.xml", "1"}, {"xl/printerSettings/p1.bin", "p"}});
    const std::string b = make_zip({{"xl/workbook.xml", "w"}, {"xl/calcChain.xml", "2"}});
    // The archives differ only in the calculation chain and the printer settings, which are both
    // ignored, so xl/workbook.xml alone makes the key.
    EXPECT_EQ(compute_content_hash(a, "xlsx"), compute_content_hash(b, "xlsx"));
    const std::string c = make_zip({{"xl/workbook.xml", "w"}, {"xl/_rels/workbook.xml.rels", "r"}});
    // The missing calculation chain plays no part, so the difference comes from xl/_rels/, which
    // counts.
    EXPECT_NE(compute_content_hash(c, "xlsx"), compute_content_hash(b, "xlsx"));

    const std::string only_ignored = make_zip({{"docProps/app.xml", "x"}, {"_rels/.rels", "y"}});
    // When every entry is ignored, the key is that of empty input and not that of the archive's
    // bytes.
    EXPECT_EQ(compute_content_hash(only_ignored, "docx"), blake3_hex(""));
    // An added empty file is fed with a zero length; an added folder is not fed at all.
    const std::string with_empty = make_zip({{"xl/workbook.xml", "w"}, {"xl/empty.xml", ""}});
    EXPECT_EQ(compute_content_hash(with_empty, "xlsx"),
              blake3_hex(document_key_input({{"xl/empty.xml", ""}, {"xl/workbook.xml", "w"}})));
    const std::string with_dir = make_zip({{"xl/", "", true}, {"xl/workbook.xml", "w"}});
    EXPECT_EQ(compute_content_hash(with_dir, "xlsx"), blake3_hex(document_key_input({{"xl/workbook.xml", "w"}})));
}

TEST(ContentKey, DamagedArchivesKeyTheirBytes) {
    std::string doc = make_zip({{"word/document.xml", std::string(4000, 'a')}}, false);
    // Stored without compression, the 4,000 letters lie in the archive as they are, so a run of
    // 100 finds the entry's data and the change leaves the headers intact.
    const auto at = doc.find(std::string(100, 'a'));
    ASSERT_NE(at, std::string::npos);
    doc[at + 50] = 'b';  // the stored CRC no longer matches
    EXPECT_EQ(compute_content_hash(doc, "docx"), blake3_hex(doc));
    // A local header takes 30 bytes and this name 17, so a cut at 40 falls inside the name.
    const std::string truncated = make_zip({{"word/document.xml", "abc"}}).substr(0, 40);
    EXPECT_EQ(compute_content_hash(truncated, "docx"), blake3_hex(truncated));
}

}  // namespace
}  // namespace ondrel

#pragma once
// An edit that changes a few objects of a document, written as the source's own bytes followed by an
// update section (the changed objects, a cross-reference section naming them, a trailer pointing back at
// the source's), as PDF allows. Writing it costs a copy of the source instead of re-serialising and
// re-compressing every object of the document.
//
// It stands in for a full rewrite only where the two give the same document: the source has one
// revision (a rewrite drops what earlier revisions left behind, an update would keep it), is not
// encrypted, starts with its header and was read without a repair.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace ondrel::pdf {

// How a document's file begins and ends, read from the open file.
struct FileTail {
    std::int64_t size = 0;
    std::int64_t startxref = 0;  // the newest cross-reference section
    bool xref_stream = false;    // that section is a stream, not a table
    bool ends_with_eol = false;
    bool header_at_start = false;
};

// nullopt when the file has no "startxref" in its last 1,024 bytes naming a section inside the file.
std::optional<FileTail> read_file_tail(int fd);

// Whether an update section over `tail`'s file gives the document a full rewrite would.
bool update_suits(QPDF& doc, const FileTail& tail);

// The bytes that follow the source's: `changed` (indirect objects of `doc`), a cross-reference section of
// the source's kind and the trailer. nullopt when an offset does not fit the section's fields.
std::optional<std::string> update_section(QPDF& doc, const std::vector<QPDFObjectHandle>& changed,
                                          const FileTail& tail);

// The same from the changed objects' texts.
struct UpdatedObject {
    int number = 0;
    int generation = 0;
    std::string text;
};
std::optional<std::string> update_section(QPDF& doc, const std::vector<UpdatedObject>& objects, const FileTail& tail);

}  // namespace ondrel::pdf

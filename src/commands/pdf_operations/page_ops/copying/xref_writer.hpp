#pragma once
// The cross-reference section and trailer that end a written file, as a table or as a stream.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/output_file.hpp"

namespace ondrel::pdf::copying {

struct XrefRow {
    std::uint8_t type = 0;     // 0 free, 1 in the file, 2 in an object stream
    std::int64_t field2 = 0;   // the offset, or the object stream's number
    std::uint32_t field3 = 0;  // the generation, or the place in the object stream
};

// `value` in its low `bytes` bytes, most significant first, as a cross-reference stream's fields are.
void put_big_endian(std::string& out, std::uint64_t value, int bytes);

// A file identifier for a new version of a document: the first part kept (`first`, the text of a string,
// may be empty: then the new part is both), the second new.
std::string file_identifier(std::string_view first);

// Writes the rows for object numbers 0..rows.size()-1 (free rows are linked here) and the trailer with
// `trailer_entries`, then "startxref" and the end of the file. A stream takes the number rows.size().
void write_xref(OutputFile& out, std::vector<XrefRow> rows, std::string_view trailer_entries, bool as_stream);

}  // namespace ondrel::pdf::copying

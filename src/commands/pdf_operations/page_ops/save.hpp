#pragma once
// Result files of the page operations: written under a temporary name in the target folder, then put in
// place without ever replacing a file.

#include <filesystem>
#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "services/app_error.hpp"

namespace ondrel::pdf {

// Where a result goes. When `path` is taken at the moment of writing, `next_free_name` is asked for
// another name; without it the write fails rather than replace the file that is there.
struct OutputTarget {
    std::filesystem::path path;
    std::function<Result<std::filesystem::path>(const std::filesystem::path& taken)> next_free_name;
};

using WriterSettings = std::function<void(QPDFWriter&)>;

// Answers the path the document was written to.
Result<std::filesystem::path> save_document_atomically(QPDF& doc, const OutputTarget& output,
                                                       const WriterSettings& settings = {});

// The bytes of `source` as a new file, through a temporary file.
Result<std::filesystem::path> copy_file_atomically(const std::filesystem::path& source, const OutputTarget& output);

}  // namespace ondrel::pdf

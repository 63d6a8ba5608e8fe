#pragma once
// The road of an edit that writes the source's own bytes for everything it does not change (see
// copying/), beside qpdf's writer, which re-serialises every object. Documents the copy cannot stand for
// exactly (encrypted, repaired on reading, an irregular page tree, an object that does not read cleanly)
// answer nullopt here and go qpdf's road.

#include <filesystem>
#include <functional>
#include <optional>

#include <qpdf/QPDF.hh>

#include "base/app_error.hpp"
#include "commands/pdf_operations/page_ops/copying/output_file.hpp"
#include "commands/pdf_operations/page_ops/copying/page_edits.hpp"
#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"
#include "commands/pdf_operations/page_ops/document.hpp"
#include "commands/pdf_operations/page_ops/save.hpp"

namespace ondrel::pdf {

struct CopySource {
    copying::SourceObjects objects;
    copying::PageTree tree;
};

// The document as qpdf loaded it from its open file; nullopt when the copy cannot stand for it.
std::optional<CopySource> open_copy_source(const OpenedDocument& opened);

// What `write` writes (it throws when it cannot), put in place as a document is.
Result<std::filesystem::path> save_written(const OutputTarget& output,
                                           const std::function<void(copying::OutputFile&)>& write);

// Writes the source with the edits made; nullopt (and nothing written) when an object the result reaches
// is not one to copy.
std::optional<Result<std::filesystem::path>> save_copy(CopySource& source, const copying::Edits& edits,
                                                       const OutputTarget& output);

// For edits that take nothing of the document's content away: the source's bytes and an update section
// with the edits' objects where an update gives the document a rewrite would (see update_section.hpp),
// else as `save_copy`.
std::optional<Result<std::filesystem::path>> save_changes(CopySource& source, QPDF& doc, const copying::Edits& edits,
                                                          const OutputTarget& output);

}  // namespace ondrel::pdf

#pragma once
// Loading PDF documents into qpdf's object model and reaching their pages.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"

namespace ondrel::pdf {

// The document read from its open file (see descriptor_source.hpp), its objects parsed when first
// reached; a failure is FileSystem with qpdf's text.
Result<std::unique_ptr<QPDF>> load_document(const FsEntry& source);

// The pages in page-tree order.
Result<std::vector<QPDFObjectHandle>> document_pages(QPDF& doc);
Result<std::uint32_t> page_count(QPDF& doc);

}  // namespace ondrel::pdf

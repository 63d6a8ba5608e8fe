/*
 * Opens a PDF as a qpdf document and lists or counts its pages, turning qpdf's exceptions into
 * failed results.
 */
#include "services/pdf/page_ops/document.hpp"

#include <exception>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "platform/fs/regular_file.hpp"
#include "services/pdf/page_ops/descriptor_source.hpp"

namespace ondrel::pdf {

Result<std::unique_ptr<QPDF>> load_document(const FsEntry& source) {
    const std::filesystem::path& path = source.shown();
    auto fd = open_regular_file(source);
    if (!fd) {
        if (fd.error().kind() == AppErrorKind::FileSystem) return fail(fd.error());
        return fail(AppError::file_system("open " + path.string() + ": " + fd.error().message()));
    }
    try {
        auto doc = std::make_unique<QPDF>();
        doc->setSuppressWarnings(true);
        // The document shares ownership of the source, which owns the descriptor, so the file
        // stays open for objects parsed later.
        doc->processInputSource(std::make_shared<DescriptorInputSource>(std::move(*fd), path.string()));
        return doc;
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

// Reaching the pages can parse objects for the first time, so this can fail on a document that
// loaded without error.
Result<std::vector<QPDFObjectHandle>> document_pages(QPDF& doc) {
    try {
        return doc.getAllPages();
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

Result<std::uint32_t> page_count(QPDF& doc) {
    auto pages = document_pages(doc);
    if (!pages) return fail(pages.error());
    return static_cast<std::uint32_t>(pages->size());
}

}  // namespace ondrel::pdf

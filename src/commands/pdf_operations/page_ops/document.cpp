/*
 * Opens a PDF from a file descriptor through qpdf and lists its pages, turning what qpdf throws
 * into error results.
 */
#include "commands/pdf_operations/page_ops/document.hpp"

#include <exception>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "commands/pdf_operations/page_ops/descriptor_source.hpp"
#include "platform/fs/regular_file.hpp"

namespace ondrel::pdf {

Result<std::unique_ptr<QPDF>> load_document(const FsEntry& source) {
    auto opened = open_document(source);
    if (!opened) return fail(opened.error());
    return std::move(opened->doc);
}

Result<OpenedDocument> open_document(const FsEntry& source) {
    const std::filesystem::path& path = source.shown();
    auto fd = open_regular_file(source);
    if (!fd) {
        // A file system error passes through as it is; another kind is rewrapped with the path, so
        // the caller sees one kind of error.
        if (fd.error().kind() == AppErrorKind::FileSystem) return fail(fd.error());
        return fail(AppError::file_system("open " + path.string() + ": " + fd.error().message()));
    }
    try {
        OpenedDocument opened{std::make_unique<QPDF>(),
                              std::make_shared<DescriptorInputSource>(std::move(*fd), path.string())};
        // Set before parsing, or warnings raised while the file is read would still be printed.
        opened.doc->setSuppressWarnings(true);
        opened.doc->processInputSource(opened.input);
        return opened;
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

Result<std::vector<QPDFObjectHandle>> document_pages(QPDF& doc) {
    try {
        // qpdf hands out a reference to its cached list; the result holds a copy, so later changes
        // to the page tree do not alter it.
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

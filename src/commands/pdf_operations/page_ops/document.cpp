#include "commands/pdf_operations/page_ops/document.hpp"

#include <exception>

#include <qpdf/QPDFPageDocumentHelper.hh>

namespace ondrel::pdf {

Result<std::unique_ptr<QPDF>> load_document(const std::filesystem::path& path) {
    try {
        auto doc = std::make_unique<QPDF>();
        doc->setSuppressWarnings(true);
        doc->processFile(path.c_str());
        return doc;
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
}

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

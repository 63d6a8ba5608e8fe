#include "services/pdf/page_ops/result_check.hpp"

#include <fcntl.h>

#include <cerrno>
#include <exception>
#include <memory>

#include <fmt/format.h>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/fs/unique_fd.hpp"
#include "services/pdf/page_ops/descriptor_source.hpp"
#include "services/pdf/page_ops/rotation.hpp"

namespace ondrel::pdf {

PlannedResult planned_pages(const std::vector<QPDFObjectHandle>& pages, bool with_rotations) {
    PlannedResult planned{static_cast<std::uint32_t>(pages.size()), {}};
    if (with_rotations) {
        planned.rotations.reserve(pages.size());
        for (const auto& page : pages) planned.rotations.push_back(page_rotation(page));
    }
    return planned;
}

Status check_written(int fd, const PlannedResult& planned) {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return fail(AppError::from_errno(errno));
    try {
        QPDF written;
        written.setSuppressWarnings(true);
        // What the writer wrote must read as it stands: a result that needs repairing is not done.
        written.setAttemptRecovery(false);
        written.processInputSource(std::make_shared<DescriptorInputSource>(std::move(copy), "the written PDF"));
        const auto pages = written.getAllPages();
        if (written.anyWarnings()) {
            return fail(AppError::file_system(std::string("The written PDF does not read back cleanly: ") +
                                              written.getWarnings().front().what()));
        }
        if (pages.size() != planned.pages) {
            return fail(AppError::file_system(
                fmt::format("The written PDF has {} pages where {} were planned", pages.size(), planned.pages)));
        }
        for (std::size_t i = 0; i < planned.rotations.size() && i < pages.size(); ++i) {
            const auto turned = page_rotation(pages[i]);
            if (turned != planned.rotations[i]) {
                return fail(AppError::file_system(
                    fmt::format("Page {} of the written PDF is turned {} degrees where {} were planned", i + 1, turned,
                                planned.rotations[i])));
            }
        }
        // Every page's content decodes, as `qpdf --check` asks of it: a source's damaged content would
        // otherwise arrive in the result as it is. Each stream is decoded into nothing, never held.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            for (auto content : QPDFPageObjectHelper(pages[i]).getPageContents()) {
                Pl_Discard discard;
                bool attempted = false;
                // A filter qpdf does not know is no decoding either.
                const bool ok = content.pipeStreamData(&discard, &attempted, 0, qpdf_dl_specialized, true);
                if (!ok || !attempted) {
                    return fail(AppError::file_system(fmt::format(
                        "Page {} of the document has content that cannot be decoded, so the result would be damaged",
                        i + 1)));
                }
            }
        }
    } catch (const std::exception& e) {
        return fail(AppError::file_system(std::string("The written PDF cannot be read back: ") + e.what()));
    }
    return {};
}

}  // namespace ondrel::pdf

#pragma once
// Result files of the page operations: written by qpdf's writer under a temporary name in the target
// folder, read back and compared with the plan, then put in place without ever replacing a file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/app_error.hpp"
#include "platform/fs/fs_entry.hpp"
#include "services/pdf/page_ops/result_check.hpp"

namespace ondrel::pdf {

// Where a result goes. When `path` is taken at the moment of writing, `next_free_name` is asked for
// another name in the same folder; without it the write fails rather than replace the file that is there.
// `checked`, when set, is the entry `path` was checked as: the folder is then reached through it (below
// the folder the checks opened, never leaving it) and every file of the write is made in that folder.
struct OutputTarget {
    std::filesystem::path path;
    std::function<Result<std::filesystem::path>(const std::filesystem::path& taken)> next_free_name;
    std::optional<FsEntry> checked = std::nullopt;
};

using WriterSettings = std::function<void(QPDFWriter&)>;

// A result in its temporary file in the output folder, not yet published; the file goes with it unless
// `publish_checked` put it in place.
class WrittenDocument {
public:
    struct Files;
    explicit WrittenDocument(std::unique_ptr<Files> files);
    WrittenDocument(WrittenDocument&&) noexcept;
    WrittenDocument& operator=(WrittenDocument&&) noexcept;
    ~WrittenDocument();
    Files& files() { return *files_; }

private:
    std::unique_ptr<Files> files_;
};

// The document written by qpdf's writer into a new temporary file in the output folder, its sync to the
// disk begun. The document may be let go once this returns: nothing written reads from it.
Result<WrittenDocument> write_document(QPDF& doc, const OutputTarget& output, const WriterSettings& settings = {});

// Reads the written file back and compares it with `planned` (result_check.hpp).
Status check_result(WrittenDocument& written, const PlannedResult& planned);

// Once its sync has ended, puts a checked result in place; answers the path it was published at.
Result<std::filesystem::path> publish_synced(WrittenDocument written, const OutputTarget& output);

// Both: a result that differs from `planned` is removed, never published.
Result<std::filesystem::path> publish_checked(WrittenDocument written, const OutputTarget& output,
                                              const PlannedResult& planned);

// Takes back a file this write published at `written` (a name in the target's folder), through the
// same checked folder. Failures are left alone: the caller is already failing.
void remove_published(const OutputTarget& output, const std::filesystem::path& written);

}  // namespace ondrel::pdf

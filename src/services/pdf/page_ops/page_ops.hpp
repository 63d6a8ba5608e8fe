#pragma once
// The page-level edits of one document and the merge. Each loads its sources with qpdf, checks its
// arguments against them and writes a new file with qpdf's writer, which is read back and compared with
// the pages the edit planned before it is published (save.hpp); the sources are only read. Each answers
// the path it wrote.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/app_error.hpp"
#include "services/pdf/operations.hpp"
#include "services/pdf/page_ops/save.hpp"

namespace ondrel::pdf {

using Path = std::filesystem::path;

Result<Path> rotate_pages(const FsEntry& source, const std::vector<std::uint32_t>& pages, std::int32_t degrees,
                          const OutputTarget& output);
Result<Path> auto_rotate_pages(const FsEntry& source, const std::vector<PageOrientation>& orientations,
                               const OutputTarget& output);
Result<Path> reorder_pages(const FsEntry& source, const std::vector<std::uint32_t>& new_order,
                           const OutputTarget& output);
Result<Path> delete_pages(const FsEntry& source, const std::vector<std::uint32_t>& excluded,
                          const OutputTarget& output);
// One segment: pages start..end (inclusive, from 1) of the whole source.
Result<Path> split_pdf(const FsEntry& source, std::uint32_t start, std::uint32_t end, const OutputTarget& output);

struct SplitPart {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    OutputTarget output;
};
// Every segment of a split, in order, each written from one loading of the source exactly as `split_pdf`
// would write it. All or nothing: when a segment fails, the files of the earlier ones are removed again
// and the failure is that segment's, checked in the order `split_pdf` checks it.
Result<std::vector<Path>> split_pdf_segments(const FsEntry& source, const std::vector<SplitPart>& parts);
// The sources' pages in order; each page keeps the attributes it inherited in its own source.
Result<Path> merge_pdfs(const std::vector<FsEntry>& sources, const OutputTarget& output);

}  // namespace ondrel::pdf

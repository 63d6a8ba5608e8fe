#pragma once
// A merge written from its sources' own bytes: every page of every source in order under one new page
// tree, each page taking along what it inherited in its own source, the catalog entries each taken from
// the last source that has them (bookmarks never), and everything those reach. Objects are numbered
// anew from 1 without gaps (references renumbered in their text, a stream's data copied as it is) and
// written in the file, as qpdf writes a merge.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/pdf_operations/page_ops/copying/copy_plan.hpp"
#include "commands/pdf_operations/page_ops/copying/output_file.hpp"
#include "commands/pdf_operations/page_ops/copying/page_tree.hpp"
#include "commands/pdf_operations/page_ops/copying/source_objects.hpp"

namespace ondrel::pdf::copying {

struct MergeSource {
    SourceObjects* objects = nullptr;
    const PageTree* tree = nullptr;
};

struct MergedSource {
    MergeSource source;
    Edits edits;
    CopyPlan plan;
    std::vector<std::uint32_t> numbers;  // by the source's object number: the merged number, 0 for none
};

struct MergePlan {
    std::vector<MergedSource> sources;
    std::vector<std::uint32_t> kids;  // the merged numbers of the pages, in order
    std::string catalog_entries;      // the merged catalog's entries besides /Type and /Pages
    std::uint32_t object_count = 0;   // numbers 1 .. object_count - 1 are written
};

// nullopt when an object of a source is not one to copy.
std::optional<MergePlan> plan_merge(const std::vector<MergeSource>& sources);

// Throws std::runtime_error when the file cannot be written.
void write_merge(MergePlan& plan, OutputFile& out);

}  // namespace ondrel::pdf::copying

#pragma once
// Checks of one edit operation's page arguments before it runs: bounded against a known page count N, or
// unbounded when a source is still to be produced by the batch. Each answers the first failure's message.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/app_error.hpp"
#include "services/pdf/operations.hpp"

namespace ondrel::pdf {

using CheckMessage = std::optional<std::string>;

CheckMessage check_rotation_degrees(std::int32_t degrees);
CheckMessage check_rotate_pages_bounded(const std::vector<std::uint32_t>& pages, std::uint32_t n);
CheckMessage check_rotate_pages_unbounded(const std::vector<std::uint32_t>& pages);
CheckMessage check_auto_rotate_bounded(const std::vector<PageOrientation>& orientations, std::uint32_t n);
CheckMessage check_auto_rotate_unbounded(const std::vector<PageOrientation>& orientations);
CheckMessage check_excluded_pages_bounded(const std::vector<std::uint32_t>& pages, std::uint32_t n);
CheckMessage check_excluded_pages_unbounded(const std::vector<std::uint32_t>& pages);
bool is_page_permutation(const std::vector<std::uint32_t>& order, std::uint32_t n);
CheckMessage check_new_order_unbounded(const std::vector<std::uint32_t>& order);
CheckMessage check_merge_sources(std::size_t source_count);
CheckMessage check_split_segments_bounded(const std::vector<SplitSegment>& segments, std::uint32_t n);
CheckMessage check_split_segments_unbounded(const std::vector<SplitSegment>& segments);

// The kind's checks in their order; `page_count` is the known N (bounded) or none (unbounded).
CheckMessage check_operation_pages(const PdfEditOperation& op, std::optional<std::uint32_t> page_count);

// Loads the whole document and counts its pages; every failure is FileSystem with the reader's text.
Result<std::uint32_t> count_pdf_pages(const std::filesystem::path& path);

}  // namespace ondrel::pdf

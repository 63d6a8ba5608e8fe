#pragma once
// The PDF edit records: operations, requests, result rows, the completion payload. Their JSON form is
// read and written by the commands (commands/pdf_operations/types.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace ondrel::pdf {

struct PageOrientation {
    std::uint32_t page_number = 0;
    std::int32_t original_orientation_angle = 0;
    bool operator==(const PageOrientation&) const = default;
};

struct SplitSegment {
    std::uint32_t start_page = 0;
    std::uint32_t end_page = 0;
    std::string output_path;
    bool operator==(const SplitSegment&) const = default;
};

struct RotatePages {
    std::string source_path;
    std::vector<std::uint32_t> page_numbers;
    std::int32_t rotation_degrees = 0;
    std::string output_path;
    bool operator==(const RotatePages&) const = default;
};

struct AutoRotatePages {
    std::string source_path;
    std::vector<PageOrientation> page_orientations;
    std::string output_path;
    bool operator==(const AutoRotatePages&) const = default;
};

struct DeletePages {
    std::string source_path;
    std::vector<std::uint32_t> exclude_page_numbers;
    std::string output_path;
    bool operator==(const DeletePages&) const = default;
};

struct ReorderPages {
    std::string source_path;
    std::vector<std::uint32_t> new_order;
    std::string output_path;
    bool operator==(const ReorderPages&) const = default;
};

struct Merge {
    std::vector<std::string> source_paths;
    std::string output_path;
    bool operator==(const Merge&) const = default;
};

struct Split {
    std::string source_path;
    std::vector<SplitSegment> segments;
    bool operator==(const Split&) const = default;
};

// Tagged by "operationType" in JSON; the alternatives are in the tag list's order.
using PdfEditOperation = std::variant<RotatePages, AutoRotatePages, DeletePages, ReorderPages, Merge, Split>;

struct ValidatePdfEditsRequest {
    std::string picked_root;
    std::vector<PdfEditOperation> operations;
    std::string delimiter;
};

struct ExecutePdfEditsRequest {
    std::string picked_root;
    std::string tool_call_id;
    std::vector<PdfEditOperation> operations;
    std::string delimiter;
};

struct PdfEditValidationResult {
    std::uint64_t index = 0;
    bool ok = false;
    std::optional<std::string> message;
    std::optional<std::uint32_t> page_count;
    bool operator==(const PdfEditValidationResult&) const = default;
};

struct ValidatePdfEditsResponse {
    std::vector<PdfEditValidationResult> results;
    std::vector<PdfEditOperation> operations;
};

struct PdfEditOperationResult {
    std::uint64_t index = 0;
    bool ok = false;
    std::optional<std::string> message;
    std::vector<std::string> output_paths;
    bool is_intermediate = false;
    bool operator==(const PdfEditOperationResult&) const = default;
};

struct ShelvedSource {
    std::string original_path;
    std::string final_path;
    bool suffix_applied = false;
    bool operator==(const ShelvedSource&) const = default;
};

struct PdfEditCompletedPayload {
    std::string tool_call_id;
    std::vector<PdfEditOperationResult> results;
    std::vector<ShelvedSource> shelved_sources;
};

inline constexpr const char* kPdfEditCompletedEvent = "pdf-edit-completed";

// The operations that read one source and write one output.
template <typename K>
inline constexpr bool kOneSourceOneOutput = std::is_same_v<K, RotatePages> || std::is_same_v<K, AutoRotatePages> ||
                                            std::is_same_v<K, DeletePages> || std::is_same_v<K, ReorderPages>;

// Fails to compile where a visitor of `PdfEditOperation` leaves an alternative unhandled: the last branch
// of an `if constexpr` chain over the alternatives.
template <typename>
inline constexpr bool kUnhandledOperation = false;

}  // namespace ondrel::pdf

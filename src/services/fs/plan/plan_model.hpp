/*
 * Declares the records that carry a plan and the requests leading to one. Plans and their steps
 * can be read from JSON and written to it, while the requests have a reader only. All of them are
 * plain values that own their strings, so a copy stays usable after the JSON it was read from is
 * gone.
 */
#pragma once
// The plan vocabulary shared with the page: a plan is an ordered list of steps under one picked root.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/strict_reader.hpp"

namespace ondrel::plan {

using json::Json;

// The spelling for JSON and for to_string comes from a table in the source file, so a new value
// needs a row there too.
enum class FsOperation { Rename, Move, CreateDirectory, DeleteFile, DeleteDirectory };

const char* to_string(FsOperation op);

struct FsPlanStep {
    static constexpr const char* kJsonName = "struct FsPlanStep";
    std::string id;
    FsOperation operation = FsOperation::Rename;
    // Empty for a step that names no source; the fast rename leaves such a step alone.
    std::optional<std::string> from_path;
    std::string to_path;
    std::string description;
    // Left out of the written JSON when empty.
    std::optional<std::string> organize_operation_id;

    static FsPlanStep read_json(const Json& j);
    Json to_json() const;
};

struct FsPlan {
    static constexpr const char* kJsonName = "struct FsPlan";
    std::string id;
    // The order matters: steps run from first to last.
    std::vector<FsPlanStep> steps;
    std::string picked_root;
    std::string created_at;

    static FsPlan read_json(const Json& j);
    Json to_json() const;
};

struct ProposedFileChange {
    static constexpr const char* kJsonName = "struct ProposedFileChange";
    std::string from_path;
    std::string to_path;

    static ProposedFileChange read_json(const Json& j);
};

struct GenerateFsPlanRequest {
    static constexpr const char* kJsonName = "struct GenerateFsPlanRequest";
    std::vector<ProposedFileChange> changes;
    std::string picked_root;

    static GenerateFsPlanRequest read_json(const Json& j);
};

// Not to be cast to FsOperation, whose order differs: Move is 0 here, but 0 there is Rename, so a
// cast would turn a move into a rename.
enum class OrganizeOperationKind { Move, Rename, CreateDirectory, DeleteFile, DeleteDirectory };

struct OrganizeExecuteOperation {
    static constexpr const char* kJsonName = "struct OrganizeExecuteOperation";
    std::string id;
    OrganizeOperationKind operation = OrganizeOperationKind::Move;
    std::optional<std::string> source_path;
    // Either path may be empty whatever the kind is, so test before use.
    std::optional<std::string> destination_path;

    static OrganizeExecuteOperation read_json(const Json& j);
};

struct StartOrganizeExecutionRequest {
    static constexpr const char* kJsonName = "struct StartOrganizeExecutionRequest";
    std::string picked_root;
    std::string tool_call_id;
    std::vector<OrganizeExecuteOperation> operations;
    std::optional<std::string> delimiter;

    static StartOrganizeExecutionRequest read_json(const Json& j);
};

}  // namespace ondrel::plan

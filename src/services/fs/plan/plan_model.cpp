/*
 * Reads plans, steps and requests from the page's JSON and writes plans and steps back. Steps and
 * plans go both ways through one member table each, so a name or a rule for empty values holds for
 * the reader and the writer alike; the requests are only read, field by field. The spelling tables
 * come first because the member table for steps is built from one of them.
 */
#include "services/fs/plan/plan_model.hpp"

#include <tuple>

#include "base/json/record_members.hpp"

namespace ondrel::plan {

using json::field;

namespace {
// Must stay above kStepMembers: constants of one source file are initialised in the order they are
// defined, and that table takes this one while being built. The names are literals, so each ends
// in a null character, which to_string relies on.
const std::vector<std::pair<std::string_view, FsOperation>> kFsOperations = {
    {"rename", FsOperation::Rename},
    {"move", FsOperation::Move},
    {"createDirectory", FsOperation::CreateDirectory},
    {"deleteFile", FsOperation::DeleteFile},
    {"deleteDirectory", FsOperation::DeleteDirectory},
};
// Pairs name with value, so the row order is free; a kind without a row has no spelling it could
// be read from.
const std::vector<std::pair<std::string_view, OrganizeOperationKind>> kOrganizeKinds = {
    {"move", OrganizeOperationKind::Move},
    {"rename", OrganizeOperationKind::Rename},
    {"createDirectory", OrganizeOperationKind::CreateDirectory},
    {"deleteFile", OrganizeOperationKind::DeleteFile},
    {"deleteDirectory", OrganizeOperationKind::DeleteDirectory},
};

// The member is required: an operation object without "operation" throws a ReadError saying
// "missing field `operation`", before any spelling is compared.
template <class E>
E variant_field(const Json& j, std::string_view name, const std::vector<std::pair<std::string_view, E>>& variants) {
    const auto it = j.find(name);
    if (it == j.end()) throw json::ReadError("missing field `" + std::string(name) + "`");
    return json::read_variant<E>(*it, variants);
}
}  // namespace

// Searches the same table the JSON goes through, so both spell an operation alike. The pointer
// leads into a literal and stays valid for the whole run.
const char* to_string(FsOperation op) {
    for (const auto& [name, value] : kFsOperations) {
        if (value == op) return name.data();
    }
    // Reached only by a value that has no row in the table.
    return "rename";
}

namespace {
// The plan's members, for its reader and its writer alike.
const auto kStepMembers = std::make_tuple(
    json::member("id", &FsPlanStep::id), json::variant_member("operation", &FsPlanStep::operation, kFsOperations),
    json::member("fromPath", &FsPlanStep::from_path), json::member("toPath", &FsPlanStep::to_path),
    json::member("description", &FsPlanStep::description),
    json::member("organizeOperationId", &FsPlanStep::organize_operation_id, json::WhenEmpty::Omitted));
// A field added to FsPlan needs a row here, or it is neither read nor written.
const auto kPlanMembers =
    std::make_tuple(json::member("id", &FsPlan::id), json::member("steps", &FsPlan::steps),
                    json::member("pickedRoot", &FsPlan::picked_root), json::member("createdAt", &FsPlan::created_at));
}  // namespace

FsPlanStep FsPlanStep::read_json(const Json& j) { return json::read_members<FsPlanStep>(j, kStepMembers); }

Json FsPlanStep::to_json() const { return json::write_members(*this, kStepMembers); }

FsPlan FsPlan::read_json(const Json& j) { return json::read_members<FsPlan>(j, kPlanMembers); }

Json FsPlan::to_json() const { return json::write_members(*this, kPlanMembers); }

ProposedFileChange ProposedFileChange::read_json(const Json& j) {
    // The braces fill the members in the order they are declared; both are strings, so swapping
    // the declarations would swap the paths without a compile error.
    return {field<std::string>(j, "fromPath"), field<std::string>(j, "toPath")};
}

GenerateFsPlanRequest GenerateFsPlanRequest::read_json(const Json& j) {
    GenerateFsPlanRequest r;
    r.changes = field<std::vector<ProposedFileChange>>(j, "changes");
    r.picked_root = field<std::string>(j, "pickedRoot");
    return r;
}

// Nothing here ties the paths to the kind: a move with an empty destination is still returned, so
// the user of the operation has to look.
OrganizeExecuteOperation OrganizeExecuteOperation::read_json(const Json& j) {
    OrganizeExecuteOperation o;
    o.id = field<std::string>(j, "id");
    o.operation = variant_field(j, "operation", kOrganizeKinds);
    o.source_path = field<std::optional<std::string>>(j, "sourcePath");
    o.destination_path = field<std::optional<std::string>>(j, "destinationPath");
    return o;
}

StartOrganizeExecutionRequest StartOrganizeExecutionRequest::read_json(const Json& j) {
    StartOrganizeExecutionRequest r;
    r.picked_root = field<std::string>(j, "pickedRoot");
    r.tool_call_id = field<std::string>(j, "toolCallId");
    r.operations = field<std::vector<OrganizeExecuteOperation>>(j, "operations");
    // Taken as plain text; the rules for a delimiter are not tested while reading.
    r.delimiter = field<std::optional<std::string>>(j, "delimiter");
    return r;
}

}  // namespace ondrel::plan

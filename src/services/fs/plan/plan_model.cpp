#include "services/fs/plan/plan_model.hpp"

#include "base/json/plain_pull.hpp"

namespace ondrel::plan {

using json::field;

namespace {
const std::vector<std::pair<std::string_view, FsOperation>> kFsOperations = {
    {"rename", FsOperation::Rename},
    {"move", FsOperation::Move},
    {"createDirectory", FsOperation::CreateDirectory},
    {"deleteFile", FsOperation::DeleteFile},
    {"deleteDirectory", FsOperation::DeleteDirectory},
};
const std::vector<std::pair<std::string_view, OrganizeOperationKind>> kOrganizeKinds = {
    {"move", OrganizeOperationKind::Move},
    {"rename", OrganizeOperationKind::Rename},
    {"createDirectory", OrganizeOperationKind::CreateDirectory},
    {"deleteFile", OrganizeOperationKind::DeleteFile},
    {"deleteDirectory", OrganizeOperationKind::DeleteDirectory},
};

template <class E>
E variant_field(const Json& j, std::string_view name, const std::vector<std::pair<std::string_view, E>>& variants) {
    const auto it = j.find(name);
    if (it == j.end()) throw json::ReadError("missing field `" + std::string(name) + "`");
    return json::read_variant<E>(*it, variants);
}
}  // namespace

const char* to_string(FsOperation op) {
    for (const auto& [name, value] : kFsOperations) {
        if (value == op) return name.data();
    }
    return "rename";
}

FsPlanStep FsPlanStep::read_json(const Json& j) {
    FsPlanStep s;
    s.id = field<std::string>(j, "id");
    s.operation = variant_field(j, "operation", kFsOperations);
    s.from_path = field<std::optional<std::string>>(j, "fromPath");
    s.to_path = field<std::string>(j, "toPath");
    s.description = field<std::string>(j, "description");
    s.organize_operation_id = field<std::optional<std::string>>(j, "organizeOperationId");
    return s;
}

Json FsPlanStep::to_json() const {
    Json j;
    j["id"] = id;
    j["operation"] = to_string(operation);
    j["fromPath"] = from_path ? Json(*from_path) : Json(nullptr);
    j["toPath"] = to_path;
    j["description"] = description;
    if (organize_operation_id) j["organizeOperationId"] = *organize_operation_id;
    return j;
}

FsPlan FsPlan::read_json(const Json& j) {
    FsPlan p;
    p.id = field<std::string>(j, "id");
    p.steps = field<std::vector<FsPlanStep>>(j, "steps");
    p.picked_root = field<std::string>(j, "pickedRoot");
    p.created_at = field<std::string>(j, "createdAt");
    return p;
}

namespace {

// A step is at the plan's third level: plan, steps, step.
constexpr std::size_t kStepMemberRoom = json::plain::member_room(3);

bool read_plain_step(json::PlainCursor& in, FsPlanStep& s, std::string& scratch) {
    namespace plain = json::plain;
    bool id = false, operation = false, to = false, description = false;
    const bool read = plain::object(in, [&](std::string_view key) {
        if (key == "id") return id = plain::string(in, s.id);
        if (key == "operation") {
            if (!plain::string(in, scratch)) return false;
            const auto named = json::variant_named(scratch, kFsOperations);
            if (named) s.operation = *named;
            return operation = named.has_value();
        }
        if (key == "fromPath") return plain::optional_string(in, s.from_path);
        if (key == "toPath") return to = plain::string(in, s.to_path);
        if (key == "description") return description = plain::string(in, s.description);
        if (key == "organizeOperationId") return plain::optional_string(in, s.organize_operation_id);
        return plain::skip(in, kStepMemberRoom);
    });
    return read && id && operation && to && description;
}

}  // namespace

std::optional<FsPlan> FsPlan::read_plain(std::string_view text) {
    namespace plain = json::plain;
    FsPlan p;
    bool id = false, steps = false, picked = false, created = false;
    std::string scratch;
    const bool read = plain::whole(text, [&](json::PlainCursor& in) {
        return plain::object(in, [&](std::string_view key) {
            if (key == "id") return id = plain::string(in, p.id);
            if (key == "steps") {
                // Given twice, the last list counts.
                p.steps.clear();
                return steps = plain::array(in, [&] { return read_plain_step(in, p.steps.emplace_back(), scratch); });
            }
            if (key == "pickedRoot") return picked = plain::string(in, p.picked_root);
            if (key == "createdAt") return created = plain::string(in, p.created_at);
            return plain::skip(in, plain::member_room(1));
        });
    });
    if (!read || !id || !steps || !picked || !created) return std::nullopt;
    return p;
}

Json FsPlan::to_json() const {
    Json j;
    j["id"] = id;
    j["steps"] = Json::array();
    for (const auto& s : steps) j["steps"].push_back(s.to_json());
    j["pickedRoot"] = picked_root;
    j["createdAt"] = created_at;
    return j;
}

ProposedFileChange ProposedFileChange::read_json(const Json& j) {
    return {field<std::string>(j, "fromPath"), field<std::string>(j, "toPath")};
}

GenerateFsPlanRequest GenerateFsPlanRequest::read_json(const Json& j) {
    GenerateFsPlanRequest r;
    r.changes = field<std::vector<ProposedFileChange>>(j, "changes");
    r.picked_root = field<std::string>(j, "pickedRoot");
    return r;
}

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
    r.delimiter = field<std::optional<std::string>>(j, "delimiter");
    return r;
}

}  // namespace ondrel::plan

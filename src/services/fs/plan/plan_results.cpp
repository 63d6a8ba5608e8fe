#include "services/fs/plan/plan_results.hpp"

#include <fmt/format.h>

#include "base/json/reserved.hpp"

namespace ondrel::plan {

namespace {
Json text_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
}  // namespace

const char* to_string(StepStatus s) {
    switch (s) {
        case StepStatus::Pending: return "pending";
        case StepStatus::Skipped: return "skipped";
        case StepStatus::Succeeded: return "succeeded";
        case StepStatus::Failed: return "failed";
        case StepStatus::RolledBack: return "rolledBack";
        case StepStatus::NotAttempted: return "notAttempted";
    }
    return "pending";
}

Json StepResult::to_json() const {
    Json j = json::reserved_object(6);
    json::add_new_member(j, "stepId", step_id);
    json::add_new_member(j, "status", to_string(status));
    json::add_new_member(j, "fsResult", fs_result ? fs_result->to_json() : Json(nullptr));
    json::add_new_member(j, "error", text_or_null(error));
    if (executed_to_path) json::add_new_member(j, "executedToPath", *executed_to_path);
    if (organize_operation_id) json::add_new_member(j, "organizeOperationId", *organize_operation_id);
    return j;
}

Json PlanExecutionResult::to_json() const {
    Json j = json::reserved_object(6);
    json::add_new_member(j, "planId", plan_id);
    Json steps = json::reserved_array(step_results.size());
    for (const auto& r : step_results) steps.push_back(r.to_json());
    json::add_new_member(j, "stepResults", std::move(steps));
    json::add_new_member(j, "overallSuccess", overall_success);
    json::add_new_member(j, "rolledBack", rolled_back);
    json::add_new_member(j, "durationMs", duration_ms);
    json::add_new_member(j, "wallClockTimeoutExceeded", wall_clock_timeout_exceeded);
    return j;
}

Json StepProgress::to_json() const {
    Json j = json::reserved_object(8);
    json::add_new_member(j, "planId", plan_id);
    json::add_new_member(j, "stepId", step_id);
    json::add_new_member(j, "stepIndex", step_index);
    json::add_new_member(j, "totalSteps", total_steps);
    json::add_new_member(j, "status", to_string(status));
    json::add_new_member(j, "error", text_or_null(error));
    if (tool_call_id) json::add_new_member(j, "toolCallId", *tool_call_id);
    if (organize_operation_id) json::add_new_member(j, "organizeOperationId", *organize_operation_id);
    return j;
}

StepProgress build_step_progress(const std::string& plan_id, const std::string& step_id, std::uint64_t step_index,
                                 std::uint64_t total_steps, StepStatus status, std::optional<std::string> error,
                                 const OrganizeRunContext* context,
                                 const std::optional<std::string>& organize_operation_id) {
    StepProgress p;
    p.plan_id = plan_id;
    p.step_id = step_id;
    p.step_index = step_index;
    p.total_steps = total_steps;
    p.status = status;
    p.error = std::move(error);
    if (context != nullptr) p.tool_call_id = context->tool_call_id;
    p.organize_operation_id = organize_operation_id;
    return p;
}

Json organize_completed_payload(const std::string& tool_call_id, const PlanExecutionResult& result) {
    Json j;
    j["toolCallId"] = tool_call_id;
    j["result"] = result.to_json();
    return j;
}

Json organize_timed_out_payload(const std::string& tool_call_id, std::uint64_t limit_ms,
                                const PlanExecutionResult& result) {
    Json j;
    j["toolCallId"] = tool_call_id;
    j["planId"] = result.plan_id;
    j["message"] = fmt::format("Organize execution exceeded {}s wall-clock limit", limit_ms / 1000);
    j["result"] = result.to_json();
    return j;
}

}  // namespace ondrel::plan

#pragma once
// What a plan run reports to the page: step results, the run result, progress records, event payloads.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json/self_written.hpp"
#include "base/json/strict_reader.hpp"
#include "services/fs/operation_types.hpp"

namespace ondrel::plan {

using json::Json;

enum class StepStatus { Pending, Skipped, Succeeded, Failed, RolledBack, NotAttempted };

const char* to_string(StepStatus s);

struct StepResult {
    std::string step_id;
    StepStatus status = StepStatus::Pending;
    std::optional<FsOperationResult> fs_result;
    std::optional<std::string> error;
    std::optional<std::string> executed_to_path;
    std::optional<std::string> organize_operation_id;

    void append_json(std::string& out, bool ensure_ascii) const;
};

// Written by itself: an answer of thousands of step results is never built as a JSON value.
struct PlanExecutionResult final : json::SelfWritten {
    std::string plan_id;
    std::vector<StepResult> step_results;
    bool overall_success = false;
    bool rolled_back = false;
    std::uint64_t duration_ms = 0;
    bool wall_clock_timeout_exceeded = false;

    void append_json(std::string& out, bool ensure_ascii) const override;
};

struct OrganizeRunContext {
    std::optional<std::uint64_t> wall_clock_limit_ms;
    std::optional<std::string> tool_call_id;
};

// Written by itself: two records a step.
struct StepProgress final : json::SelfWritten {
    std::string plan_id;
    std::string step_id;
    std::uint64_t step_index = 0;
    std::uint64_t total_steps = 0;
    StepStatus status = StepStatus::Pending;
    std::optional<std::string> error;
    std::optional<std::string> tool_call_id;
    std::optional<std::string> organize_operation_id;

    void append_json(std::string& out, bool ensure_ascii) const override;
};

// The tool call id comes from the run's context, never from the step.
StepProgress build_step_progress(const std::string& plan_id, const std::string& step_id, std::uint64_t step_index,
                                 std::uint64_t total_steps, StepStatus status, std::optional<std::string> error,
                                 const OrganizeRunContext* context,
                                 const std::optional<std::string>& organize_operation_id);

using ProgressSink = std::function<void(const StepProgress&)>;

inline constexpr const char* kStepProgressEvent = "fs-plan-step-progress";
inline constexpr const char* kOrganizeCompletedEvent = "organize-execution-completed";
inline constexpr const char* kOrganizeTimedOutEvent = "organize-execution-timed-out";

// The payloads of the two events that end an organise run; each refers to the run's result.
struct OrganizeCompletedPayload final : json::SelfWritten {
    const std::string& tool_call_id;
    const PlanExecutionResult& result;

    OrganizeCompletedPayload(const std::string& call, const PlanExecutionResult& r) : tool_call_id(call), result(r) {}
    void append_json(std::string& out, bool ensure_ascii) const override;
};
struct OrganizeTimedOutPayload final : json::SelfWritten {
    const std::string& tool_call_id;
    std::string message;
    const PlanExecutionResult& result;

    OrganizeTimedOutPayload(const std::string& call, std::uint64_t limit_ms, const PlanExecutionResult& r);
    void append_json(std::string& out, bool ensure_ascii) const override;
};

}  // namespace ondrel::plan

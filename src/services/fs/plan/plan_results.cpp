/*
 * Writes run results, progress records and event payloads as JSON text, appended piece by piece to
 * the caller's string. The larger records call the writers of the smaller ones on that same
 * string, so a payload holds a run result, which holds its step results, with no JSON value built
 * between. The caller's ensure_ascii choice is handed down to each string written on the way.
 */
#include "services/fs/plan/plan_results.hpp"

#include <fmt/format.h>

#include "base/json/self_written.hpp"

namespace ondrel::plan {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// status added without a name.
const char* to_string(StepStatus s) {
    switch (s) {
        case StepStatus::Pending: return "pending";
        case StepStatus::Skipped: return "skipped";
        case StepStatus::Succeeded: return "succeeded";
        case StepStatus::Failed: return "failed";
        case StepStatus::RolledBack: return "rolledBack";
        case StepStatus::NotAttempted: return "notAttempted";
    }
    // Reached only by a number that is none of the enumerators.
    return "pending";
}

namespace {
// Takes no ensure_ascii, as the names are plain ASCII.
void append_status(std::string& out, StepStatus status) {
    // The names need no escaping.
    out += '"';
    out += to_string(status);
    out += '"';
}
}  // namespace

// Two ways of showing an empty value: fsResult and error are always present, as null if need be,
// while executedToPath and organizeOperationId are left out. A pending step "s1" with nothing else
// set gives {"stepId":"s1","status":"pending","fsResult":null,"error":null}.
void StepResult::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"stepId\":";
    json::append_string(out, step_id, ensure_ascii);
    out += ",\"status\":";
    append_status(out, status);
    out += ",\"fsResult\":";
    if (fs_result) {
        fs_result->append_json(out, ensure_ascii);
    } else {
        out += "null";
    }
    out += ",\"error\":";
    json::append_string_or_null(out, error, ensure_ascii);
    if (executed_to_path) {
        out += ",\"executedToPath\":";
        json::append_string(out, *executed_to_path, ensure_ascii);
    }
    if (organize_operation_id) {
        out += ",\"organizeOperationId\":";
        json::append_string(out, *organize_operation_id, ensure_ascii);
    }
    out += '}';
}

void PlanExecutionResult::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"planId\":";
    json::append_string(out, plan_id, ensure_ascii);
    out += ",\"stepResults\":[";
    for (std::size_t i = 0; i < step_results.size(); ++i) {
        // The comma goes before each element but the first, so an empty list comes out as [] and
        // no comma trails.
        if (i > 0) out += ',';
        step_results[i].append_json(out, ensure_ascii);
    }
    out += "],\"overallSuccess\":";
    json::append_bool(out, overall_success);
    out += ",\"rolledBack\":";
    json::append_bool(out, rolled_back);
    out += ",\"durationMs\":";
    json::append_unsigned(out, duration_ms);
    out += ",\"wallClockTimeoutExceeded\":";
    json::append_bool(out, wall_clock_timeout_exceeded);
    out += '}';
}

// As in a step result, error is null when empty, but the two ids at the end are left out.
void StepProgress::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"planId\":";
    json::append_string(out, plan_id, ensure_ascii);
    out += ",\"stepId\":";
    json::append_string(out, step_id, ensure_ascii);
    out += ",\"stepIndex\":";
    json::append_unsigned(out, step_index);
    out += ",\"totalSteps\":";
    json::append_unsigned(out, total_steps);
    out += ",\"status\":";
    append_status(out, status);
    out += ",\"error\":";
    json::append_string_or_null(out, error, ensure_ascii);
    if (tool_call_id) {
        out += ",\"toolCallId\":";
        json::append_string(out, *tool_call_id, ensure_ascii);
    }
    if (organize_operation_id) {
        out += ",\"organizeOperationId\":";
        json::append_string(out, *organize_operation_id, ensure_ascii);
    }
    out += '}';
}

// Copies all it is given into the record, which therefore refers to nothing of the run and may
// outlive it.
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
    // The id stays empty both for a run without a context and for a context that has no id; the
    // JSON then lacks toolCallId.
    if (context != nullptr) p.tool_call_id = context->tool_call_id;
    p.organize_operation_id = organize_operation_id;
    return p;
}

// Reads the id and the result through references, so both must still be alive when this is called,
// not just when the payload is built.
void OrganizeCompletedPayload::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"toolCallId\":";
    json::append_string(out, tool_call_id, ensure_ascii);
    out += ",\"result\":";
    result.append_json(out, ensure_ascii);
    out += '}';
}

// The limit is cut to whole seconds by integer division: 90500 ms reads "90s", and 999 ms reads
// "0s". The message is the payload's own, but the call id and the result are kept as references,
// so neither may be a temporary.
OrganizeTimedOutPayload::OrganizeTimedOutPayload(const std::string& call, std::uint64_t limit_ms,
                                                 const PlanExecutionResult& r)
    : tool_call_id(call),
      message(fmt::format("Organize execution exceeded {}s wall-clock limit", limit_ms / 1000)),
      result(r) {}

void OrganizeTimedOutPayload::append_json(std::string& out, bool ensure_ascii) const {
    out += "{\"toolCallId\":";
    json::append_string(out, tool_call_id, ensure_ascii);
    // Taken from the result, so it cannot differ from the planId inside the nested result below.
    out += ",\"planId\":";
    json::append_string(out, result.plan_id, ensure_ascii);
    out += ",\"message\":";
    json::append_string(out, message, ensure_ascii);
    out += ",\"result\":";
    result.append_json(out, ensure_ascii);
    out += '}';
}

}  // namespace ondrel::plan

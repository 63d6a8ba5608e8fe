// The native run's events mapped onto the entries: progress, completion, failure and time-out, each
// ignored when it belongs to no live run or to an earlier run of the same tool call.

import type {
  FsPlanStepProgressEvent,
  OrganizeExecutionCompletedEvent,
  OrganizeExecutionFailedEvent,
  OrganizeExecutionTimedOutEvent,
  PlanExecutionResult,
} from "../../bridge";
import type { ExecutionEntries } from "./execution_entries";
import type { OrganizeExecution } from "./execution_types";

export const EXECUTION_EVENTS = {
  progress: "fs-plan-step-progress",
  completed: "organize-execution-completed",
  failed: "organize-execution-failed",
  timedOut: "organize-execution-timed-out",
} as const;

/** What the events act on: the entries and the runs the store started. */
export interface ExecutionRuns {
  readonly entries: ExecutionEntries;
  /** The plan id of each tool call's current run, once known. */
  readonly currentPlanIds: ReadonlyMap<string, string>;
  /** Hands the moved paths of a finished run to the file banks (a run this page load never saw included). */
  deliverPathUpdates(toolCallId: string, result: PlanExecutionResult | undefined): void;
  forgetPending(toolCallId: string): void;
  now(): number;
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const copyResult = (result: PlanExecutionResult): PlanExecutionResult => structuredClone(result);

export function executionEventHandlers(runs: ExecutionRuns): Record<keyof typeof EXECUTION_EVENTS, (payload: unknown) => void> {
  const { entries } = runs;
  const isOtherRun = (toolCallId: string, planId: unknown) => {
    const current = runs.currentPlanIds.get(toolCallId);
    return current !== undefined && typeof planId === "string" && planId !== current;
  };

  const finishWithResult = (toolCallId: string, phase: "completed" | "rolledBack" | "timedOut", result: PlanExecutionResult, message?: string) => {
    const execution = entries.executionOf(toolCallId) as OrganizeExecution;
    const { progress: _progress, ...rest } = execution;
    entries.setExecution(toolCallId, {
      ...rest,
      phase,
      result: copyResult(result),
      completedAt: runs.now(),
      ...(message !== undefined ? { message } : {}),
    });
    runs.deliverPathUpdates(toolCallId, result);
  };

  return {
    progress(payload) {
      if (!isRecord(payload)) return;
      const event = payload as unknown as FsPlanStepProgressEvent;
      if (typeof event.toolCallId !== "string" || event.toolCallId === "") return;
      const toolCallId = event.toolCallId;
      if (!entries.isLive(toolCallId) || isOtherRun(toolCallId, event.planId)) return;
      const execution = entries.executionOf(toolCallId) as OrganizeExecution;
      entries.setExecution(
        toolCallId,
        {
          ...execution,
          phase: "running",
          progress: {
            planId: event.planId,
            stepIndex: event.stepIndex,
            totalSteps: event.totalSteps,
            ...(typeof event.stepId === "string" ? { currentStepId: event.stepId } : {}),
          },
        },
        "soon",
      );
    },

    completed(payload) {
      if (!isRecord(payload)) return;
      const event = payload as unknown as OrganizeExecutionCompletedEvent;
      if (typeof event.toolCallId !== "string" || !isRecord(event.result)) return;
      const toolCallId = event.toolCallId;
      if (entries.executionOf(toolCallId) === undefined) {
        runs.deliverPathUpdates(toolCallId, event.result);
        return;
      }
      if (!entries.isLive(toolCallId) || isOtherRun(toolCallId, event.result.planId)) return;
      finishWithResult(toolCallId, event.result.rolledBack ? "rolledBack" : "completed", event.result);
    },

    failed(payload) {
      if (!isRecord(payload)) return;
      const event = payload as unknown as OrganizeExecutionFailedEvent;
      if (typeof event.toolCallId !== "string") return;
      const toolCallId = event.toolCallId;
      const execution = entries.executionOf(toolCallId);
      if (execution === undefined) {
        runs.forgetPending(toolCallId);
        return;
      }
      if (!entries.isLive(toolCallId)) return;
      runs.forgetPending(toolCallId);
      entries.setExecution(toolCallId, { ...execution, phase: "failed", message: String(event.message ?? ""), completedAt: runs.now() });
    },

    timedOut(payload) {
      if (!isRecord(payload)) return;
      const event = payload as unknown as OrganizeExecutionTimedOutEvent;
      if (typeof event.toolCallId !== "string" || !isRecord(event.result)) return;
      const toolCallId = event.toolCallId;
      if (entries.executionOf(toolCallId) === undefined) {
        runs.deliverPathUpdates(toolCallId, event.result);
        return;
      }
      if (!entries.isLive(toolCallId) || isOtherRun(toolCallId, event.planId ?? event.result.planId)) return;
      finishWithResult(toolCallId, "timedOut", event.result, String(event.message ?? ""));
    },
  };
}

// One execution store per page, shared by the chat's plan cards and the Organize Files view: per tool
// call its review, its execution phase and its pending operations; the native run's events; and the
// delivery of moved paths to every registered file bank.

import type {
  FsPlanStepProgressEvent,
  OrganizeExecuteOperation,
  OrganizeExecutionCompletedEvent,
  OrganizeExecutionFailedEvent,
  OrganizeExecutionTimedOutEvent,
  PlanExecutionResult,
  StartOrganizeExecutionRequest,
  StartOrganizeExecutionResponse,
} from "../../bridge";
import {
  isTerminalPhase,
  type ExecutionEntry,
  type FileBankReconciler,
  type OrganizeExecution,
  type PathUpdate,
  type StoredStateReconciler,
  type UserReview,
} from "./execution_types";
import { pathUpdatesOf } from "./path_updates";
import { onceNextFrame } from "../../core/ui/next_frame";

export const UNKNOWN_START_ERROR = "Unknown error starting execution";

export const EXECUTION_EVENTS = {
  progress: "fs-plan-step-progress",
  completed: "organize-execution-completed",
  failed: "organize-execution-failed",
  timedOut: "organize-execution-timed-out",
} as const;

export interface ExecutionStoreDependencies {
  startOrganizeExecution(request: StartOrganizeExecutionRequest, grantToken: string): Promise<StartOrganizeExecutionResponse>;
  /** Listens to a native event for the life of the page. */
  listen(event: string, callback: (payload: unknown) => void): void;
  /** Crash report of a failed start (dialog cancellations are filtered by the caller's predicate). */
  reportStartFailure(error: unknown): void;
  now(): number;
  /**
   * Runs `flush` soon, once per burst of progress events (by default at the next animation frame, with a
   * timer as a bound for a page that is not painting). Progress then costs subscribers one render per frame.
   */
  scheduleNotification?(flush: () => void): void;
}

function nextFrameOrBound(flush: () => void): void {
  onceNextFrame(flush);
}

export interface ExecutionStoreSnapshot {
  readonly entries: ReadonlyMap<string, ExecutionEntry>;
}

export interface OrganizeExecutionStore {
  initialize(): void;
  startExecution(toolCallId: string, operations: readonly OrganizeExecuteOperation[], pickedRoot: string, delimiter: string, grantToken: string): Promise<void>;
  setUserReview(toolCallId: string, review: UserReview): void;
  setManualTakeoverActive(toolCallId: string, active: boolean): void;
  registerFileBankCallbacks(reconciler: FileBankReconciler): () => void;
  /**
   * Adds a reconciler of stored state (file banks of views that are not shown). It takes every list once,
   * when it is delivered, and does not count as a shown file bank: lists still wait for one of those, but
   * a bank whose stored form took a list does not get it again when it is shown.
   */
  registerStoredStateReconciler(reconciler: StoredStateReconciler): () => void;
  consumePostTerminalNotificationIfPending(toolCallId: string): boolean;
  entry(toolCallId: string): ExecutionEntry | undefined;
  subscribe(listener: () => void): () => void;
  getSnapshot(): ExecutionStoreSnapshot;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The text of a start failure: the error's message, a text, an object's message or its texts. */
export function startFailureMessage(error: unknown): string {
  if (error instanceof Error && error.message !== "") return error.message;
  if (typeof error === "string" && error !== "") return error;
  if (isRecord(error)) {
    const message = error["message"];
    if (typeof message === "string" && message !== "") return message;
    const texts = Object.values(error).filter((v): v is string => typeof v === "string" && v.trim() !== "");
    if (texts.length > 0) return texts.join("; ");
  }
  return UNKNOWN_START_ERROR;
}

const copyResult = (result: PlanExecutionResult): PlanExecutionResult => structuredClone(result);

export function createOrganizeExecutionStore(deps: ExecutionStoreDependencies): OrganizeExecutionStore {
  let entries = new Map<string, ExecutionEntry>();
  let snapshot: ExecutionStoreSnapshot = { entries };
  const unconsumedTerminal = new Set<string>();
  const pendingOperations = new Map<string, readonly OrganizeExecuteOperation[]>();
  /** The plan id of each tool call's current run, once known, so a previous run's late events are ignored. */
  const currentPlanIds = new Map<string, string>();
  const reconcilers: FileBankReconciler[] = [];
  const storedStateReconcilers: StoredStateReconciler[] = [];
  /** Lists no shown bank took yet, each with the banks whose stored form took it. */
  const undelivered: Array<{ updates: PathUpdate[]; taken: ReadonlySet<string> }> = [];
  const listeners = new Set<() => void>();
  let initialized = false;
  let notificationPending = false;
  const scheduleNotification = deps.scheduleNotification ?? nextFrameOrBound;

  const changed = () => {
    notificationPending = false;
    snapshot = { entries };
    for (const listener of [...listeners]) {
      try {
        listener();
      } catch (error) {
        console.error("[organize-execution] a subscriber failed", error);
      }
    }
  };

  /** Progress only: entries change at once, subscribers hear of it once per scheduled flush. */
  const changedSoon = () => {
    if (notificationPending) return;
    notificationPending = true;
    scheduleNotification(() => {
      if (notificationPending) changed();
    });
  };

  const update = (toolCallId: string, change: (entry: ExecutionEntry) => ExecutionEntry | undefined, notify: () => void = changed) => {
    const before = entries.get(toolCallId) ?? {};
    const after = change(before);
    entries = new Map(entries);
    if (after === undefined || Object.keys(after).length === 0) entries.delete(toolCallId);
    else entries.set(toolCallId, after);
    notify();
  };

  const setExecution = (toolCallId: string, execution: OrganizeExecution, notify: () => void = changed) => {
    const wasTerminal = isTerminal(toolCallId);
    update(toolCallId, (entry) => ({ ...entry, execution }), notify);
    if (!wasTerminal && isTerminalPhase(execution.phase)) unconsumedTerminal.add(toolCallId);
  };

  const executionOf = (toolCallId: string) => entries.get(toolCallId)?.execution;
  const isTerminal = (toolCallId: string) => {
    const execution = executionOf(toolCallId);
    return execution !== undefined && isTerminalPhase(execution.phase);
  };
  /** An entry whose run is under way (an idle entry has no run to follow). */
  const isLive = (toolCallId: string) => {
    const execution = executionOf(toolCallId);
    return execution !== undefined && execution.phase !== "idle" && !isTerminalPhase(execution.phase);
  };
  const isOtherRun = (toolCallId: string, planId: unknown) => {
    const current = currentPlanIds.get(toolCallId);
    return current !== undefined && typeof planId === "string" && planId !== current;
  };

  /** Each shown bank takes the list, unless its stored form already did. */
  const reconcileShown = (updates: PathUpdate[], taken: ReadonlySet<string>) => {
    for (const reconciler of [...reconcilers]) {
      if (reconciler.bankKey !== undefined && taken.has(reconciler.bankKey)) continue;
      try {
        reconciler.reconcile(updates);
      } catch (error) {
        console.error("[organize-execution] a file bank could not take the moved paths", error);
      }
    }
  };

  const reconcileStored = (updates: PathUpdate[]): ReadonlySet<string> => {
    const taken = new Set<string>();
    for (const reconciler of [...storedStateReconcilers]) {
      try {
        for (const key of reconciler.reconcile(updates)) taken.add(key);
      } catch (error) {
        console.error("[organize-execution] a stored file bank could not take the moved paths", error);
      }
    }
    return taken;
  };

  const deliver = (updates: PathUpdate[]) => {
    const taken = reconcileStored(updates);
    if (reconcilers.length === 0) undelivered.push({ updates, taken });
    else reconcileShown(updates, taken);
  };

  const deliverPathUpdates = (toolCallId: string, result: PlanExecutionResult | undefined) => {
    const pending = pendingOperations.get(toolCallId);
    pendingOperations.delete(toolCallId);
    const wholeSuccess = result !== undefined && result.overallSuccess && !result.rolledBack;
    if (pending === undefined || pending.length === 0) {
      if (wholeSuccess) deliver([]);
      return;
    }
    if (result === undefined) return;
    const outcome = pathUpdatesOf(pending, result);
    if (outcome.updates.length === 0 && !outcome.wholeSuccess) return;
    deliver(outcome.updates);
  };

  const onProgress = (payload: unknown) => {
    if (!isRecord(payload)) return;
    const event = payload as unknown as FsPlanStepProgressEvent;
    if (typeof event.toolCallId !== "string" || event.toolCallId === "") return;
    const toolCallId = event.toolCallId;
    if (!isLive(toolCallId) || isOtherRun(toolCallId, event.planId)) return;
    const execution = executionOf(toolCallId) as OrganizeExecution;
    setExecution(toolCallId, {
      ...execution,
      phase: "running",
      progress: {
        planId: event.planId,
        stepIndex: event.stepIndex,
        totalSteps: event.totalSteps,
        ...(typeof event.stepId === "string" ? { currentStepId: event.stepId } : {}),
      },
    }, changedSoon);
  };

  const finishWithResult = (toolCallId: string, phase: "completed" | "rolledBack" | "timedOut", result: PlanExecutionResult, message?: string) => {
    const execution = executionOf(toolCallId) as OrganizeExecution;
    const { progress: _progress, ...rest } = execution;
    setExecution(toolCallId, {
      ...rest,
      phase,
      result: copyResult(result),
      completedAt: deps.now(),
      ...(message !== undefined ? { message } : {}),
    });
    deliverPathUpdates(toolCallId, result);
  };

  const onCompleted = (payload: unknown) => {
    if (!isRecord(payload)) return;
    const event = payload as unknown as OrganizeExecutionCompletedEvent;
    if (typeof event.toolCallId !== "string" || !isRecord(event.result)) return;
    const toolCallId = event.toolCallId;
    const execution = executionOf(toolCallId);
    if (execution === undefined) {
      deliverPathUpdates(toolCallId, event.result);
      return;
    }
    if (!isLive(toolCallId) || isOtherRun(toolCallId, event.result.planId)) return;
    finishWithResult(toolCallId, event.result.rolledBack ? "rolledBack" : "completed", event.result);
  };

  const onFailed = (payload: unknown) => {
    if (!isRecord(payload)) return;
    const event = payload as unknown as OrganizeExecutionFailedEvent;
    if (typeof event.toolCallId !== "string") return;
    const toolCallId = event.toolCallId;
    const execution = executionOf(toolCallId);
    if (execution === undefined) {
      pendingOperations.delete(toolCallId);
      return;
    }
    if (!isLive(toolCallId)) return;
    pendingOperations.delete(toolCallId);
    setExecution(toolCallId, { ...execution, phase: "failed", message: String(event.message ?? ""), completedAt: deps.now() });
  };

  const onTimedOut = (payload: unknown) => {
    if (!isRecord(payload)) return;
    const event = payload as unknown as OrganizeExecutionTimedOutEvent;
    if (typeof event.toolCallId !== "string" || !isRecord(event.result)) return;
    const toolCallId = event.toolCallId;
    if (executionOf(toolCallId) === undefined) {
      deliverPathUpdates(toolCallId, event.result);
      return;
    }
    if (!isLive(toolCallId) || isOtherRun(toolCallId, event.planId ?? event.result.planId)) return;
    finishWithResult(toolCallId, "timedOut", event.result, String(event.message ?? ""));
  };

  return {
    initialize() {
      if (initialized) return;
      initialized = true;
      deps.listen(EXECUTION_EVENTS.progress, onProgress);
      deps.listen(EXECUTION_EVENTS.completed, onCompleted);
      deps.listen(EXECUTION_EVENTS.failed, onFailed);
      deps.listen(EXECUTION_EVENTS.timedOut, onTimedOut);
    },

    async startExecution(toolCallId, operations, pickedRoot, delimiter, grantToken) {
      this.initialize();
      if (isLive(toolCallId)) return;
      pendingOperations.set(toolCallId, operations.slice());
      currentPlanIds.delete(toolCallId);
      const startedAt = deps.now();
      setExecution(toolCallId, { phase: "queued", startedAt });
      // A re-apply after a terminal run starts a fresh run: its terminal outcome is notified anew.
      unconsumedTerminal.delete(toolCallId);
      let answer: StartOrganizeExecutionResponse;
      try {
        answer = await deps.startOrganizeExecution({ pickedRoot, toolCallId, operations: operations.slice(), delimiter }, grantToken);
      } catch (error) {
        if (!isLive(toolCallId)) return;
        deps.reportStartFailure(error);
        pendingOperations.delete(toolCallId);
        setExecution(toolCallId, { phase: "failed", startedAt, completedAt: deps.now(), message: startFailureMessage(error) });
        return;
      }
      // An event may have ended the run before the answer came.
      if (!isLive(toolCallId)) return;
      currentPlanIds.set(toolCallId, answer.planId);
      const execution = executionOf(toolCallId) as OrganizeExecution;
      if (execution.progress !== undefined) return;
      setExecution(toolCallId, { ...execution, phase: "running", progress: { planId: answer.planId, stepIndex: 0, totalSteps: answer.totalSteps } });
    },

    setUserReview(toolCallId, review) {
      update(toolCallId, ({ manualTakeoverActive: _flag, ...entry }) => ({ ...entry, userReview: review }));
    },

    setManualTakeoverActive(toolCallId, active) {
      update(toolCallId, ({ manualTakeoverActive: _flag, ...entry }) => (active ? { ...entry, manualTakeoverActive: true } : entry));
    },

    registerFileBankCallbacks(reconciler) {
      reconcilers.push(reconciler);
      for (const { updates, taken } of undelivered.splice(0)) reconcileShown(updates, taken);
      return () => {
        const at = reconcilers.indexOf(reconciler);
        if (at >= 0) reconcilers.splice(at, 1);
      };
    },

    registerStoredStateReconciler(reconciler) {
      storedStateReconcilers.push(reconciler);
      return () => {
        const at = storedStateReconcilers.indexOf(reconciler);
        if (at >= 0) storedStateReconcilers.splice(at, 1);
      };
    },

    consumePostTerminalNotificationIfPending(toolCallId) {
      return unconsumedTerminal.delete(toolCallId);
    },

    entry: (toolCallId) => entries.get(toolCallId),

    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },

    getSnapshot: () => snapshot,
  };
}

// One execution store per page, shared by the chat's plan cards and the Organize Files view. It composes
// the entries and their subscribers (execution_entries.ts), the native run's events
// (execution_events.ts) and the delivery of moved paths to the file banks (path_delivery.ts); the run's
// start and its pending operations are kept here.

import type {
  OrganizeExecuteOperation,
  PlanExecutionResult,
  StartOrganizeExecutionRequest,
  StartOrganizeExecutionResponse,
} from "../../bridge";
import { createExecutionEntries, type ExecutionStoreSnapshot } from "./execution_entries";
import { EXECUTION_EVENTS, executionEventHandlers, isRecord } from "./execution_events";
import type { ExecutionEntry, FileBankReconciler, OrganizeExecution, StoredStateReconciler, UserReview } from "./execution_types";
import { createPathDelivery } from "./path_delivery";
import { pathUpdatesOf } from "./path_updates";
import { onceNextFrame } from "../../core/ui/next_frame";

export { EXECUTION_EVENTS } from "./execution_events";
export type { ExecutionStoreSnapshot } from "./execution_entries";

export const UNKNOWN_START_ERROR = "Unknown error starting execution";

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
  /**
   * Lets go of everything kept for a plan nothing will show again (its run's result, its review): at once,
   * or, while its run goes on, once the run has ended and its moved paths were delivered.
   */
  forget(toolCallId: string): void;
  entry(toolCallId: string): ExecutionEntry | undefined;
  subscribe(listener: () => void): () => void;
  getSnapshot(): ExecutionStoreSnapshot;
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

export function createOrganizeExecutionStore(deps: ExecutionStoreDependencies): OrganizeExecutionStore {
  const entries = createExecutionEntries(deps.scheduleNotification ?? nextFrameOrBound);
  const paths = createPathDelivery();
  const pendingOperations = new Map<string, readonly OrganizeExecuteOperation[]>();
  /** The plan id of each tool call's current run, once known, so a previous run's late events are ignored. */
  const currentPlanIds = new Map<string, string>();
  /** Plans to let go of once their run has ended. */
  const forgetOnEnd = new Set<string>();
  let initialized = false;

  const drop = (toolCallId: string) => {
    forgetOnEnd.delete(toolCallId);
    pendingOperations.delete(toolCallId);
    currentPlanIds.delete(toolCallId);
    entries.forgetTerminal(toolCallId);
    if (entries.entry(toolCallId) !== undefined) entries.update(toolCallId, () => undefined);
  };
  const dropEnded = () => {
    for (const toolCallId of [...forgetOnEnd]) if (!entries.isLive(toolCallId)) drop(toolCallId);
  };

  const deliverPathUpdates = (toolCallId: string, result: PlanExecutionResult | undefined) => {
    const pending = pendingOperations.get(toolCallId);
    pendingOperations.delete(toolCallId);
    const wholeSuccess = result !== undefined && result.overallSuccess && !result.rolledBack;
    if (pending === undefined || pending.length === 0) {
      if (wholeSuccess) paths.deliver([]);
      return;
    }
    if (result === undefined) return;
    const outcome = pathUpdatesOf(pending, result);
    if (outcome.updates.length === 0 && !outcome.wholeSuccess) return;
    paths.deliver(outcome.updates);
  };

  const handlers = executionEventHandlers({
    entries,
    currentPlanIds,
    deliverPathUpdates,
    forgetPending: (toolCallId) => void pendingOperations.delete(toolCallId),
    now: () => deps.now(),
  });

  return {
    initialize() {
      if (initialized) return;
      initialized = true;
      for (const [name, event] of Object.entries(EXECUTION_EVENTS) as [keyof typeof EXECUTION_EVENTS, string][]) {
        deps.listen(event, (payload) => {
          handlers[name](payload);
          if (forgetOnEnd.size > 0) dropEnded();
        });
      }
    },

    async startExecution(toolCallId, operations, pickedRoot, delimiter, grantToken) {
      this.initialize();
      if (entries.isLive(toolCallId)) return;
      pendingOperations.set(toolCallId, operations.slice());
      currentPlanIds.delete(toolCallId);
      const startedAt = deps.now();
      entries.setExecution(toolCallId, { phase: "queued", startedAt });
      // A re-apply after a terminal run starts a fresh run: its terminal outcome is notified anew.
      entries.forgetTerminal(toolCallId);
      let answer: StartOrganizeExecutionResponse;
      try {
        answer = await deps.startOrganizeExecution({ pickedRoot, toolCallId, operations: operations.slice(), delimiter }, grantToken);
      } catch (error) {
        if (!entries.isLive(toolCallId)) return;
        deps.reportStartFailure(error);
        pendingOperations.delete(toolCallId);
        entries.setExecution(toolCallId, { phase: "failed", startedAt, completedAt: deps.now(), message: startFailureMessage(error) });
        if (forgetOnEnd.size > 0) dropEnded();
        return;
      }
      // An event may have ended the run before the answer came.
      if (!entries.isLive(toolCallId)) return;
      currentPlanIds.set(toolCallId, answer.planId);
      const execution = entries.executionOf(toolCallId) as OrganizeExecution;
      if (execution.progress !== undefined) return;
      entries.setExecution(toolCallId, { ...execution, phase: "running", progress: { planId: answer.planId, stepIndex: 0, totalSteps: answer.totalSteps } });
    },

    setUserReview(toolCallId, review) {
      entries.update(toolCallId, ({ manualTakeoverActive: _flag, ...entry }) => ({ ...entry, userReview: review }));
    },

    setManualTakeoverActive(toolCallId, active) {
      entries.update(toolCallId, ({ manualTakeoverActive: _flag, ...entry }) => (active ? { ...entry, manualTakeoverActive: true } : entry));
    },

    registerFileBankCallbacks: (reconciler) => paths.registerShown(reconciler),
    registerStoredStateReconciler: (reconciler) => paths.registerStored(reconciler),
    consumePostTerminalNotificationIfPending: (toolCallId) => entries.consumeTerminal(toolCallId),
    forget(toolCallId) {
      if (entries.isLive(toolCallId)) forgetOnEnd.add(toolCallId);
      else drop(toolCallId);
    },
    entry: (toolCallId) => entries.entry(toolCallId),
    subscribe: (listener) => entries.subscribe(listener),
    getSnapshot: () => entries.getSnapshot(),
  };
}

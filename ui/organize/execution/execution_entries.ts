// The execution store's state: each tool call's entry, the snapshot subscribers read, their notification
// (at once, or once per burst of progress), and which terminal outcomes are still to be announced.

import { isTerminalPhase, type ExecutionEntry, type OrganizeExecution } from "./execution_types";

export interface ExecutionStoreSnapshot {
  readonly entries: ReadonlyMap<string, ExecutionEntry>;
}

/** "now" tells subscribers at once; "soon" once per scheduled flush (progress). */
export type Notify = "now" | "soon";

export interface ExecutionEntries {
  entry(toolCallId: string): ExecutionEntry | undefined;
  executionOf(toolCallId: string): OrganizeExecution | undefined;
  /** An entry whose run is under way (an idle entry has no run to follow). */
  isLive(toolCallId: string): boolean;
  update(toolCallId: string, change: (entry: ExecutionEntry) => ExecutionEntry | undefined, notify?: Notify): void;
  setExecution(toolCallId: string, execution: OrganizeExecution, notify?: Notify): void;
  /** A fresh run's terminal outcome is announced anew. */
  forgetTerminal(toolCallId: string): void;
  consumeTerminal(toolCallId: string): boolean;
  subscribe(listener: () => void): () => void;
  getSnapshot(): ExecutionStoreSnapshot;
}

export function createExecutionEntries(scheduleNotification: (flush: () => void) => void): ExecutionEntries {
  let entries = new Map<string, ExecutionEntry>();
  let snapshot: ExecutionStoreSnapshot = { entries };
  const unconsumedTerminal = new Set<string>();
  const listeners = new Set<() => void>();
  let notificationPending = false;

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

  const executionOf = (toolCallId: string) => entries.get(toolCallId)?.execution;
  const isTerminal = (toolCallId: string) => {
    const execution = executionOf(toolCallId);
    return execution !== undefined && isTerminalPhase(execution.phase);
  };

  const update: ExecutionEntries["update"] = (toolCallId, change, notify = "now") => {
    const before = entries.get(toolCallId) ?? {};
    const after = change(before);
    entries = new Map(entries);
    if (after === undefined || Object.keys(after).length === 0) entries.delete(toolCallId);
    else entries.set(toolCallId, after);
    if (notify === "now") changed();
    else changedSoon();
  };

  return {
    entry: (toolCallId) => entries.get(toolCallId),
    executionOf,
    isLive(toolCallId) {
      const execution = executionOf(toolCallId);
      return execution !== undefined && execution.phase !== "idle" && !isTerminalPhase(execution.phase);
    },
    update,
    setExecution(toolCallId, execution, notify = "now") {
      const wasTerminal = isTerminal(toolCallId);
      update(toolCallId, (entry) => ({ ...entry, execution }), notify);
      if (!wasTerminal && isTerminalPhase(execution.phase)) unconsumedTerminal.add(toolCallId);
    },
    forgetTerminal: (toolCallId) => void unconsumedTerminal.delete(toolCallId),
    consumeTerminal: (toolCallId) => unconsumedTerminal.delete(toolCallId),
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    getSnapshot: () => snapshot,
  };
}

import { describe, expect, it, vi } from "vitest";

import type { OrganizeExecuteOperation, PlanExecutionResult, StartOrganizeExecutionResponse, StepResult } from "../../bridge";
import { createOrganizeExecutionStore, EXECUTION_EVENTS, UNKNOWN_START_ERROR } from "./execution_store";
import type { PathUpdate } from "./execution_types";

function harness(scheduleNotification?: (flush: () => void) => void) {
  const handlers = new Map<string, Array<(payload: unknown) => void>>();
  let answer: { resolve(value: StartOrganizeExecutionResponse): void; reject(error: unknown): void } | undefined;
  const starts: unknown[] = [];
  const reports: unknown[] = [];
  let clock = 1000;
  const store = createOrganizeExecutionStore({
    startOrganizeExecution: (request, grantToken) => {
      starts.push({ request, grantToken });
      return new Promise((resolve, reject) => (answer = { resolve, reject }));
    },
    listen: (event, callback) => handlers.set(event, [...(handlers.get(event) ?? []), callback]),
    reportStartFailure: (error) => reports.push(error),
    now: () => clock++,
    ...(scheduleNotification ? { scheduleNotification } : {}),
  });
  const emit = (event: string, payload: unknown) => handlers.get(event)?.forEach((h) => h(payload));
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { store, emit, starts, reports, handlers, flush, answer: () => answer! };
}

const move: OrganizeExecuteOperation = { id: "op-1", operation: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/x/a.pdf" };
const rename: OrganizeExecuteOperation = { id: "op-2", operation: "rename", sourcePath: "/r/b.pdf", destinationPath: "/r/B-2024.pdf" };
const trash: OrganizeExecuteOperation = { id: "op-3", operation: "deleteFile", sourcePath: "/r/c.pdf" };

function step(organizeOperationId: string, status: StepResult["status"], executedToPath?: string): StepResult {
  return { stepId: `s-${organizeOperationId}`, status, organizeOperationId, ...(executedToPath ? { executedToPath } : {}) };
}

function result(steps: StepResult[], overrides: Partial<PlanExecutionResult> = {}): PlanExecutionResult {
  return { planId: "plan-1", stepResults: steps, overallSuccess: true, rolledBack: false, durationMs: 5, wallClockTimeoutExceeded: false, ...overrides };
}

function recorder(bankKey?: string) {
  const received: PathUpdate[][] = [];
  return { received, reconciler: { ...(bankKey !== undefined ? { bankKey } : {}), reconcile: (updates: readonly PathUpdate[]) => void received.push([...updates]) } };
}

/** A reconciler of stored state that answers, per list, the banks it gave it to. */
function storedRecorder(took: (updates: readonly PathUpdate[]) => string[] = () => []) {
  const received: PathUpdate[][] = [];
  return {
    received,
    reconciler: {
      reconcile: (updates: readonly PathUpdate[]) => {
        received.push([...updates]);
        return took(updates);
      },
    },
  };
}

describe("execution store", () => {
  it("installs the four listeners once, however often it is initialised", () => {
    const h = harness();
    h.store.initialize();
    h.store.initialize();
    expect([...h.handlers.keys()].sort()).toEqual(Object.values(EXECUTION_EVENTS).sort());
    expect([...h.handlers.values()].every((list) => list.length === 1)).toBe(true);
  });

  it("goes queued, running with the answer's step count, progress from events, then completed with path updates", async () => {
    const h = harness();
    const { received, reconciler } = recorder();
    h.store.registerFileBankCallbacks(reconciler);
    const started = h.store.startExecution("call-1", [move, rename, trash], "/r", "-", "tok");
    expect(h.store.entry("call-1")?.execution?.phase).toBe("queued");
    expect(h.starts).toEqual([{ request: { pickedRoot: "/r", toolCallId: "call-1", operations: [move, rename, trash], delimiter: "-" }, grantToken: "tok" }]);
    h.answer().resolve({ planId: "plan-1", totalSteps: 4 });
    await started;
    expect(h.store.entry("call-1")?.execution).toMatchObject({ phase: "running", progress: { planId: "plan-1", stepIndex: 0, totalSteps: 4 } });

    h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: "s2", stepIndex: 2, totalSteps: 4, status: "succeeded", toolCallId: "call-1" });
    expect(h.store.entry("call-1")?.execution?.progress).toEqual({ planId: "plan-1", stepIndex: 2, totalSteps: 4, currentStepId: "s2" });

    const final = result([step("op-1", "succeeded", "/r/x/a-1.pdf"), step("op-2", "succeeded"), step("op-3", "succeeded")]);
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: final });
    const execution = h.store.entry("call-1")?.execution;
    expect(execution?.phase).toBe("completed");
    expect(execution?.progress).toBeUndefined();
    expect(execution?.result).toEqual(final);
    expect(execution?.result).not.toBe(final);
    expect(received).toEqual([
      [
        { oldPath: "/r/a.pdf", newPath: "/r/x/a-1.pdf" },
        { oldPath: "/r/b.pdf", newPath: "/r/B-2024.pdf" },
      ],
    ]);
    expect(h.store.consumePostTerminalNotificationIfPending("call-1")).toBe(true);
    expect(h.store.consumePostTerminalNotificationIfPending("call-1")).toBe(false);
  });

  it("keeps the first terminal outcome when the completion event comes before the command's answer", async () => {
    const h = harness();
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded")]) });
    h.answer().resolve({ planId: "plan-1", totalSteps: 1 });
    await started;
    expect(h.store.entry("call-1")?.execution?.phase).toBe("completed");
    expect(h.store.entry("call-1")?.execution?.progress).toBeUndefined();
    h.emit(EXECUTION_EVENTS.failed, { toolCallId: "call-1", message: "late" });
    expect(h.store.entry("call-1")?.execution?.phase).toBe("completed");
  });

  it.each([
    [
      "a rolled-back plan delivers nothing",
      EXECUTION_EVENTS.completed,
      { toolCallId: "call-1", result: result([step("op-1", "rolledBack"), step("op-2", "failed")], { overallSuccess: false, rolledBack: true }) },
      "rolledBack",
      [],
    ],
    [
      "a timed-out plan delivers only the steps whose final status is succeeded",
      EXECUTION_EVENTS.timedOut,
      {
        toolCallId: "call-1",
        planId: "plan-1",
        message: "Organize execution exceeded 600s wall-clock limit",
        result: result([step("op-1", "succeeded", "/r/x/a.pdf"), step("op-2", "rolledBack")], { overallSuccess: false, wallClockTimeoutExceeded: true }),
      },
      "timedOut",
      [[{ oldPath: "/r/a.pdf", newPath: "/r/x/a.pdf" }]],
    ],
    [
      "a completed result without overall success delivers its succeeded steps",
      EXECUTION_EVENTS.completed,
      { toolCallId: "call-1", result: result([step("op-1", "failed"), step("op-2", "succeeded")], { overallSuccess: false }) },
      "completed",
      [[{ oldPath: "/r/b.pdf", newPath: "/r/B-2024.pdf" }]],
    ],
  ])("%s", async (_name, event, payload, phase, delivered) => {
    const h = harness();
    const { received, reconciler } = recorder();
    h.store.registerFileBankCallbacks(reconciler);
    const started = h.store.startExecution("call-1", [move, rename], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 2 });
    await started;
    h.emit(event, payload);
    expect(h.store.entry("call-1")?.execution?.phase).toBe(phase);
    expect(received).toEqual(delivered);
    if (phase === "timedOut") expect(h.store.entry("call-1")?.execution?.message).toBe("Organize execution exceeded 600s wall-clock limit");
  });

  it("a failure event forgets the operations and delivers nothing, even for a later completion", async () => {
    const h = harness();
    const { received, reconciler } = recorder();
    h.store.registerFileBankCallbacks(reconciler);
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 1 });
    await started;
    h.emit(EXECUTION_EVENTS.failed, { toolCallId: "call-1", message: "Picked root does not exist" });
    expect(h.store.entry("call-1")?.execution).toMatchObject({ phase: "failed", message: "Picked root does not exist" });
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded")]) });
    expect(received).toEqual([]);
  });

  it.each([
    ["an Error", new Error("grant token not recognized"), "grant token not recognized"],
    ["a text", "bad delimiter", "bad delimiter"],
    ["an AppError answer", { PlanValidation: "Source file does not exist: /r/a.pdf" }, "Source file does not exist: /r/a.pdf"],
    ["an object with a message", { message: "boom", code: 3 }, "boom"],
    ["nothing usable", { code: 3 }, UNKNOWN_START_ERROR],
  ])("a start failure with %s fails the entry with its text", async (_name, error, message) => {
    const h = harness();
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.answer().reject(error);
    await started;
    expect(h.store.entry("call-1")?.execution).toMatchObject({ phase: "failed", message });
    expect(h.reports).toEqual([error]);
    expect(h.store.consumePostTerminalNotificationIfPending("call-1")).toBe(true);
  });

  it("does not start a second run while one is under way, and starts afresh after a terminal one", async () => {
    const h = harness();
    const first = h.store.startExecution("call-1", [move], "/r", "-", "");
    await h.store.startExecution("call-1", [move], "/r", "-", "");
    expect(h.starts).toHaveLength(1);
    h.answer().resolve({ planId: "plan-1", totalSteps: 1 });
    await first;
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "failed")], { overallSuccess: false, rolledBack: true }) });
    expect(h.store.entry("call-1")?.execution?.phase).toBe("rolledBack");

    const second = h.store.startExecution("call-1", [move], "/r", "-", "");
    expect(h.starts).toHaveLength(2);
    h.answer().resolve({ planId: "plan-2", totalSteps: 1 });
    await second;
    // A late event of the first run does not touch the second.
    h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: "s", stepIndex: 0, totalSteps: 1, status: "failed", toolCallId: "call-1" });
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([], { planId: "plan-1" }) });
    expect(h.store.entry("call-1")?.execution).toMatchObject({ phase: "running", progress: { planId: "plan-2" } });
  });

  it("events without a known entry: completion still delivers pending paths, events without a tool call are ignored", async () => {
    const h = harness();
    const { received, reconciler } = recorder();
    h.emit(EXECUTION_EVENTS.progress, { planId: "p", stepId: "s", stepIndex: 0, totalSteps: 1, status: "pending" });
    h.store.initialize();
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "unknown", result: result([]) });
    expect(h.store.getSnapshot().entries.size).toBe(0);
    // A whole success without pending operations delivers an empty list, queued until a bank registers.
    h.store.registerFileBankCallbacks(reconciler);
    expect(received).toEqual([[]]);
  });

  it("queues updates until a reconciler registers, oldest first, then delivers to every reconciler", async () => {
    const h = harness();
    for (const [id, planId] of [["call-1", "plan-1"], ["call-2", "plan-2"]] as const) {
      const started = h.store.startExecution(id, [{ ...move, sourcePath: `/r/${id}.pdf` }], "/r", "-", "");
      h.answer().resolve({ planId, totalSteps: 1 });
      await started;
      h.emit(EXECUTION_EVENTS.completed, { toolCallId: id, result: result([step("op-1", "succeeded")], { planId }) });
    }
    const chat = recorder();
    const organize = recorder();
    h.store.registerFileBankCallbacks(chat.reconciler);
    expect(chat.received.map((list) => list[0]?.oldPath)).toEqual(["/r/call-1.pdf", "/r/call-2.pdf"]);
    const remove = h.store.registerFileBankCallbacks(organize.reconciler);
    expect(organize.received).toEqual([]);

    const started = h.store.startExecution("call-3", [move], "/r", "-", "");
    h.answer().resolve({ planId: "plan-3", totalSteps: 1 });
    await started;
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-3", result: result([step("op-1", "succeeded")], { planId: "plan-3" }) });
    expect(chat.received.at(-1)).toEqual(organize.received.at(-1));
    expect(organize.received).toHaveLength(1);
    remove();
    expect(chat.received).toHaveLength(3);
  });

  it("gives stored state every list once, as it arrives, while shown banks still wait in the queue", async () => {
    const h = harness();
    const stored = storedRecorder();
    const remove = h.store.registerStoredStateReconciler(stored.reconciler);
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 1 });
    await started;
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded")]) });
    expect(stored.received).toEqual([[{ oldPath: "/r/a.pdf", newPath: "/r/x/a.pdf" }]]);
    // A stored-state reconciler is no shown bank: the list still waits for one, and is not given twice.
    const chat = recorder();
    h.store.registerFileBankCallbacks(chat.reconciler);
    expect(chat.received).toEqual(stored.received);
    expect(stored.received).toHaveLength(1);

    // A failing reconciler of stored state keeps the shown banks served; a removed one gets nothing more.
    h.store.registerStoredStateReconciler({ reconcile: () => { throw new Error("broken"); } });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    remove();
    const again = h.store.startExecution("call-2", [rename], "/r", "-", "");
    h.answer().resolve({ planId: "plan-2", totalSteps: 1 });
    await again;
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-2", result: result([step("op-2", "succeeded")], { planId: "plan-2" }) });
    errors.mockRestore();
    expect(chat.received.at(-1)).toEqual([{ oldPath: "/r/b.pdf", newPath: "/r/B-2024.pdf" }]);
    expect(stored.received).toHaveLength(1);
  });

  it("gives a queued list to a bank shown later only when its stored form did not take it", async () => {
    const h = harness();
    // The stored form of "conv-x" takes the first list only; it was not stored when the second came.
    let storedBanks = ["conv-x"];
    const stored = storedRecorder(() => storedBanks);
    h.store.registerStoredStateReconciler(stored.reconciler);
    for (const [id, op, planId] of [["call-1", move, "plan-1"], ["call-2", rename, "plan-2"]] as const) {
      const started = h.store.startExecution(id, [op], "/r", "-", "");
      h.answer().resolve({ planId, totalSteps: 1 });
      await started;
      h.emit(EXECUTION_EVENTS.completed, { toolCallId: id, result: result([step(op.id, "succeeded")], { planId }) });
      storedBanks = [];
    }
    expect(stored.received).toHaveLength(2);

    const x = recorder("conv-x");
    h.store.registerFileBankCallbacks(x.reconciler);
    expect(x.received).toEqual([[{ oldPath: "/r/b.pdf", newPath: "/r/B-2024.pdf" }]]);

    // Shown at delivery, a bank whose stored form took the list is not given it a second time; others are.
    storedBanks = ["conv-y"];
    const y = recorder("conv-y");
    const keyless = recorder();
    h.store.registerFileBankCallbacks(y.reconciler);
    h.store.registerFileBankCallbacks(keyless.reconciler);
    const third = h.store.startExecution("call-3", [move], "/r", "-", "");
    h.answer().resolve({ planId: "plan-3", totalSteps: 1 });
    await third;
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-3", result: result([step("op-1", "succeeded")], { planId: "plan-3" }) });
    expect(x.received).toHaveLength(2);
    expect(keyless.received).toEqual([[{ oldPath: "/r/a.pdf", newPath: "/r/x/a.pdf" }]]);
    expect(y.received).toEqual([]);
  });

  it("stores reviews and the manual-takeover flag, notifying subscribers with a fresh snapshot", () => {
    const h = harness();
    const listener = vi.fn();
    h.store.subscribe(listener);
    const before = h.store.getSnapshot();
    h.store.setManualTakeoverActive("call-1", true);
    expect(h.store.entry("call-1")).toEqual({ manualTakeoverActive: true });
    h.store.setUserReview("call-1", { acceptedOperations: ["a"], dismissedOperations: [], action: "partial" });
    expect(h.store.entry("call-1")).toEqual({ userReview: { acceptedOperations: ["a"], dismissedOperations: [], action: "partial" } });
    h.store.setManualTakeoverActive("call-1", true);
    h.store.setManualTakeoverActive("call-1", false);
    expect(h.store.entry("call-1")).not.toHaveProperty("manualTakeoverActive");
    expect(listener).toHaveBeenCalledTimes(4);
    expect(h.store.getSnapshot()).not.toBe(before);
  });

  it("tells subscribers of a burst of progress events once per frame, while entries are current at once; an outcome is told at once", async () => {
    const frames: Array<() => void> = [];
    const h = harness((flush) => void frames.push(flush));
    const started = h.store.startExecution("call-1", [move, rename], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 500 });
    await started;
    const listener = vi.fn();
    h.store.subscribe(listener);
    const before = h.store.getSnapshot();

    for (let stepIndex = 1; stepIndex <= 400; stepIndex++) {
      h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: `s${stepIndex}`, stepIndex, totalSteps: 500, status: "succeeded", toolCallId: "call-1" });
    }
    expect(h.store.entry("call-1")?.execution?.progress).toMatchObject({ stepIndex: 400, currentStepId: "s400" });
    expect(listener).not.toHaveBeenCalled();
    expect(h.store.getSnapshot()).toBe(before);
    expect(frames).toHaveLength(1);

    frames.shift()!();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(h.store.getSnapshot().entries.get("call-1")?.execution?.progress).toMatchObject({ stepIndex: 400 });

    // A pending frame is absorbed by an outcome, which subscribers hear of without waiting.
    h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: "s401", stepIndex: 401, totalSteps: 500, status: "succeeded", toolCallId: "call-1" });
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded"), step("op-2", "succeeded")]) });
    expect(listener).toHaveBeenCalledTimes(2);
    expect(h.store.getSnapshot().entries.get("call-1")?.execution?.phase).toBe("completed");
    frames.shift()!();
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("lets go of a finished plan: its entry, its review and its terminal notice", async () => {
    const h = harness();
    const started = h.store.startExecution("call-1", [move, rename], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 2 });
    await started;
    h.store.setUserReview("call-1", { acceptedOperations: ["op-1", "op-2"], dismissedOperations: [], action: "apply" });
    h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded"), step("op-2", "succeeded")]) });
    h.store.setUserReview("call-2", { acceptedOperations: ["op-9"], dismissedOperations: [], action: "apply" });
    const listener = vi.fn();
    h.store.subscribe(listener);

    h.store.forget("call-1");
    expect(h.store.entry("call-1")).toBeUndefined();
    expect([...h.store.getSnapshot().entries.keys()]).toEqual(["call-2"]);
    expect(h.store.consumePostTerminalNotificationIfPending("call-1")).toBe(false);
    expect(listener).toHaveBeenCalledTimes(1);
    // A late event of the forgotten run makes no entry again.
    h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: "s2", stepIndex: 1, totalSteps: 2, status: "succeeded", toolCallId: "call-1" });
    expect(h.store.entry("call-1")).toBeUndefined();
    h.store.forget("call-unknown");
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it.each([
    { end: "completed", delivered: [[{ oldPath: "/r/a.pdf", newPath: "/r/x/a.pdf" }]], emit: (h: ReturnType<typeof harness>) => h.emit(EXECUTION_EVENTS.completed, { toolCallId: "call-1", result: result([step("op-1", "succeeded", "/r/x/a.pdf")]) }) },
    { end: "timed out", delivered: [[{ oldPath: "/r/a.pdf", newPath: "/r/x/a.pdf" }]], emit: (h: ReturnType<typeof harness>) => h.emit(EXECUTION_EVENTS.timedOut, { toolCallId: "call-1", planId: "plan-1", message: "late", result: result([step("op-1", "succeeded", "/r/x/a.pdf")], { overallSuccess: false }) }) },
    { end: "failed", delivered: [], emit: (h: ReturnType<typeof harness>) => h.emit(EXECUTION_EVENTS.failed, { toolCallId: "call-1", message: "disk gone" }) },
  ])("forgets a plan whose run is under way once the run has $end, its moved paths delivered first", async ({ emit, delivered }) => {
    const h = harness();
    const { received, reconciler } = recorder();
    h.store.registerFileBankCallbacks(reconciler);
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.answer().resolve({ planId: "plan-1", totalSteps: 1 });
    await started;

    h.store.forget("call-1");
    expect(h.store.entry("call-1")?.execution?.phase).toBe("running");
    h.emit(EXECUTION_EVENTS.progress, { planId: "plan-1", stepId: "s1", stepIndex: 0, totalSteps: 1, status: "succeeded", toolCallId: "call-1" });
    expect(h.store.entry("call-1")?.execution?.progress?.currentStepId).toBe("s1");

    emit(h);
    expect(h.store.entry("call-1")).toBeUndefined();
    expect(h.store.getSnapshot().entries.size).toBe(0);
    expect(received).toEqual(delivered);
  });

  it("forgets a plan whose start was refused once the refusal is in", async () => {
    const h = harness();
    const started = h.store.startExecution("call-1", [move], "/r", "-", "");
    h.store.forget("call-1");
    expect(h.store.entry("call-1")?.execution?.phase).toBe("queued");
    h.answer().reject(new Error("no grant"));
    await started;
    expect(h.store.entry("call-1")).toBeUndefined();
    expect(h.reports).toHaveLength(1);
  });
});

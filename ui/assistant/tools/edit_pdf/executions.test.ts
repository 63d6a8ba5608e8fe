import { describe, expect, it, vi } from "vitest";

import type { ExecutePdfEditsRequest, PdfEditCompletedEvent } from "../../../bridge/contracts";
import type { PathUpdate } from "../../../file-bank/state";
import { PdfEditExecutions, type PdfEditFileBank } from "./executions";
import type { PdfEditProposal } from "./proposal";

const rotate = (sourcePath: string, outputPath: string) => ({
  operationType: "rotatePages" as const,
  sourcePath,
  pageNumbers: [1],
  rotationDegrees: 90,
  outputPath,
});

const proposal: PdfEditProposal = {
  message: "m",
  pickedRoot: "/r",
  operations: [
    rotate("/r/a.pdf", "/r/a-rot.pdf"),
    rotate("/r/b.pdf", "/r/b-rot.pdf"),
    { operationType: "merge", sourcePaths: ["/r/a-rot.pdf", "/r/b-rot.pdf"], outputPath: "/r/both.pdf" },
  ],
  validation: [
    { index: 0, ok: true },
    { index: 1, ok: true },
    { index: 2, ok: true },
  ],
};

interface Harness {
  store: PdfEditExecutions;
  starts: Array<{ request: ExecutePdfEditsRequest; token: string }>;
  emit(event: PdfEditCompletedEvent): void;
  finishStart(): void;
  failStart(error: unknown): void;
}

/** A store whose native side records each start; a start answers when the test says so. */
function harness(): Harness {
  let completion: ((event: PdfEditCompletedEvent) => void) | undefined;
  const starts: Harness["starts"] = [];
  let answer: { resolve: () => void; reject: (error: unknown) => void } | undefined;
  let clock = 1000;
  const store = new PdfEditExecutions({
    start: (request, token) => {
      starts.push({ request, token });
      return new Promise((resolve, reject) => {
        answer = { resolve: () => resolve({ totalOperations: request.operations.length }), reject };
      });
    },
    listenForCompletion: async (callback) => {
      completion = callback;
    },
    grantToken: (conversationId) => `token-of-${conversationId}`,
    now: () => (clock += 10),
    log: { warn: () => {} },
  });
  return {
    store,
    starts,
    emit: (event) => completion?.(event),
    finishStart: () => answer?.resolve(),
    failStart: (error) => answer?.reject(error),
  };
}

function recordingBank(): PdfEditFileBank & { updates: PathUpdate[][]; added: string[][] } {
  const updates: PathUpdate[][] = [];
  const added: string[][] = [];
  return {
    updates,
    added,
    updateFilePaths: (pathUpdates) => void updates.push([...pathUpdates]),
    addPaths: async (paths) => void added.push([...paths]),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const completedEvent: PdfEditCompletedEvent = {
  toolCallId: "call-1",
  results: [
    { index: 0, ok: true, message: null, outputPaths: [], isIntermediate: true },
    { index: 1, ok: true, message: null, outputPaths: [], isIntermediate: true },
    { index: 2, ok: true, message: null, outputPaths: ["/r/both.pdf", "/r/both.pdf"], isIntermediate: false },
  ],
  shelvedSources: [
    { originalPath: "/r/a.pdf", finalPath: "/r/zz_a.pdf", suffixApplied: false },
    { originalPath: "/r/b.pdf", finalPath: "/r/zz_b.pdf", suffixApplied: false },
    { originalPath: "/r/zz_c.pdf", finalPath: "/r/zz_c.pdf", suffixApplied: false },
  ],
};

describe("applying a PDF edit proposal", () => {
  it("runs the accepted merge with the rotations it reads, producers first, once however often Apply is pressed", async () => {
    const h = harness();
    h.store.recordProposal("call-1", "conv-1", proposal, "_");
    const apply = { acceptedOperationIndices: [2], action: "apply" as const };
    const first = h.store.review("call-1", apply);
    await h.store.review("call-1", apply);
    await settle();
    await h.store.review("call-1", apply);
    expect(h.starts).toHaveLength(1);
    expect(h.starts[0]!.request).toEqual({
      pickedRoot: "/r",
      toolCallId: "call-1",
      operations: [proposal.operations[0], proposal.operations[1], proposal.operations[2]],
      delimiter: "_",
    });
    expect(h.starts[0]!.token).toBe("token-of-conv-1");
    expect(h.store.stateOf("call-1").execution?.phase).toBe("queued");
    h.finishStart();
    await first;
    expect(h.store.stateOf("call-1").execution?.phase).toBe("running");
    // Still running: a further Apply starts nothing.
    await h.store.review("call-1", apply);
    expect(h.starts).toHaveLength(1);
  });

  it("starts nothing for a partial review, a dismissal or an empty Apply", async () => {
    const h = harness();
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    await h.store.review("call-1", { acceptedOperationIndices: [1, 0], action: "partial" });
    expect(h.store.stateOf("call-1").userReview).toEqual({ acceptedOperationIndices: [0, 1], action: "partial" });
    await h.store.review("call-1", { acceptedOperationIndices: [], action: "dismiss_all" });
    await h.store.review("call-1", { acceptedOperationIndices: [], action: "apply" });
    expect(h.starts).toEqual([]);
    expect(h.store.stateOf("call-1").execution).toBeUndefined();
  });

  it("renames shelved sources and adds the new file to a file bank shown now", async () => {
    const h = harness();
    const bank = recordingBank();
    h.store.attachFileBank("conv-1", bank);
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    const started = h.store.review("call-1", { acceptedOperationIndices: [2], action: "apply" });
    await settle();
    h.finishStart();
    await started;
    h.emit(completedEvent);
    expect(bank.updates).toEqual([
      [
        { oldPath: "/r/a.pdf", newPath: "/r/zz_a.pdf" },
        { oldPath: "/r/b.pdf", newPath: "/r/zz_b.pdf" },
      ],
    ]);
    expect(bank.added).toEqual([["/r/both.pdf"]]);
    const execution = h.store.stateOf("call-1").execution!;
    expect(execution.phase).toBe("completed");
    expect(execution.results!.map((row) => [row.index, row.ok, row.isIntermediate])).toEqual([
      [0, true, true],
      [1, true, true],
      [2, true, false],
    ]);
  });

  it("keeps a run that completes while the conversation is hidden for its file bank and card", async () => {
    const h = harness();
    const shownFirst = recordingBank();
    const detach = h.store.attachFileBank("conv-1", shownFirst);
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    const started = h.store.review("call-1", { acceptedOperationIndices: [2], action: "apply" });
    await settle();
    h.finishStart();
    await started;
    detach(); // the tab was switched away

    h.emit(completedEvent);
    expect(shownFirst.updates).toEqual([]);
    expect(h.store.stateOf("call-1").execution?.phase).toBe("completed");

    const shownAgain = recordingBank();
    h.store.attachFileBank("conv-1", shownAgain);
    expect(shownAgain.updates).toHaveLength(1);
    expect(shownAgain.added).toEqual([["/r/both.pdf"]]);
    // Applied once: showing it a third time adds nothing again.
    const third = recordingBank();
    h.store.attachFileBank("conv-1", third);
    expect(third.added).toEqual([]);
  });

  it("numbers results by the proposal's positions when only part of the batch ran", async () => {
    const h = harness();
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    const started = h.store.review("call-1", { acceptedOperationIndices: [1], action: "apply" });
    await settle();
    expect(h.starts[0]!.request.operations).toEqual([proposal.operations[1]]);
    h.emit({ toolCallId: "call-1", results: [{ index: 0, ok: false, message: "disk full", outputPaths: [], isIntermediate: false }], shelvedSources: [] });
    h.finishStart();
    await started;
    // The completion came before the start answered: it stays completed.
    expect(h.store.stateOf("call-1").execution).toMatchObject({ phase: "completed", results: [{ index: 1, ok: false, message: "disk full" }] });
  });

  it("ignores completions of tool calls this page did not start, and repeated ones", async () => {
    const h = harness();
    const bank = recordingBank();
    h.store.attachFileBank("conv-1", bank);
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    await h.store.ensureListening();
    h.emit({ ...completedEvent, toolCallId: "someone-else" });
    h.emit(completedEvent); // proposed, never applied
    expect(h.store.stateOf("call-1").execution).toBeUndefined();

    const started = h.store.review("call-1", { acceptedOperationIndices: [2], action: "apply" });
    await settle();
    h.finishStart();
    await started;
    h.emit(completedEvent);
    h.emit({ ...completedEvent, results: [] });
    expect(bank.added).toEqual([["/r/both.pdf"]]);
    expect(h.store.stateOf("call-1").execution?.results).toHaveLength(3);
  });

  it("marks the card failed with the native side's message when the start is refused, and may be applied again", async () => {
    const h = harness();
    h.store.recordProposal("call-1", "conv-1", proposal, "-");
    const started = h.store.review("call-1", { acceptedOperationIndices: [0], action: "apply" });
    await settle();
    h.failStart({ PathValidation: "Path is outside the granted folders" });
    await started;
    expect(h.store.stateOf("call-1").execution).toMatchObject({ phase: "failed", message: "Path is outside the granted folders" });
    const again = h.store.review("call-1", { acceptedOperationIndices: [0], action: "apply" });
    await settle();
    expect(h.starts).toHaveLength(2);
    h.finishStart();
    await again;
  });

  it("falls back to the card's proposal and input when the store never saw the tool call", async () => {
    const h = harness();
    const listener = vi.fn();
    h.store.subscribe(listener);
    const started = h.store.review(
      "call-9",
      { acceptedOperationIndices: [0], action: "apply" },
      { proposal: { ...proposal, operations: [] }, input: { operations: [rotate("/r/x.pdf", "/r/y.pdf")] }, conversationId: "conv-2" },
    );
    await settle();
    h.finishStart();
    await started;
    expect(h.starts.map((s) => [s.request.pickedRoot, s.request.operations, s.token])).toEqual([["/r", [rotate("/r/x.pdf", "/r/y.pdf")], "token-of-conv-2"]]);
    expect(listener).toHaveBeenCalled();
  });
  it.each([
    ["the model's relative paths resolved against the picked root", { ...rotate("x.pdf", "out/y.pdf"), pageNumbers: ["2"] }, { start: [{ ...rotate("/r/x.pdf", "/r/out/y.pdf"), pageNumbers: [2] }] }],
    ["a blank output path refused before anything starts", rotate("/r/x.pdf", " "), { failed: "Invalid or empty path for rotatePages.outputPath." }],
    ["an unknown operation refused before anything starts", { operationType: "shred", sourcePath: "/r/x.pdf" }, { failed: "Unknown PDF operation type: shred" }],
  ])("sends the native side only typed operations from a card's input: %s", async (_name, operation, expected) => {
    const h = harness();
    const started = h.store.review("call-7", { acceptedOperationIndices: [0], action: "apply" }, { input: { pickedRoot: "/r", operations: [operation] }, conversationId: "conv-3" });
    await settle();
    h.finishStart();
    await started;
    if ("start" in expected) expect(h.starts.map((s) => s.request.operations)).toEqual([expected.start]);
    else {
      expect(h.starts).toEqual([]);
      expect(h.store.stateOf("call-7").execution).toMatchObject({ phase: "failed", message: expected.failed });
    }
  });
});

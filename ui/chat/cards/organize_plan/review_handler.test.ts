import { describe, expect, it } from "vitest";

import type { AgentMessage } from "../../../assistant/messages";
import type { FileBankState } from "../../../file-bank/state";
import { organizeOperationId, type OrganizeExecuteOperation, type OrganizeExecutionStore, type OrganizePlanPayload, type UserReview } from "../../../organize/execution";
import { handleOrganizeReview, type ReviewHandlerDependencies } from "./review_handler";
import type { Proposal } from "./card_model";

function fakeStore() {
  const calls: unknown[][] = [];
  const store = {
    setUserReview: (...args: unknown[]) => void calls.push(["review", ...args]),
    setManualTakeoverActive: (...args: unknown[]) => void calls.push(["takeover", ...args]),
    startExecution: async (...args: unknown[]) => void calls.push(["start", ...args]),
  } as unknown as OrganizeExecutionStore;
  return { store, calls };
}

function deps(store: OrganizeExecutionStore, extra: Partial<ReviewHandlerDependencies> = {}) {
  const warnings: string[] = [];
  const opened: OrganizePlanPayload[] = [];
  const d: ReviewHandlerDependencies = {
    store,
    conversationId: "conv-1",
    messages: () => [],
    fileBankState: () => undefined,
    namingSettings: async () => ({ delimiter: "/", subdelimiter: "_", date_format: "" }),
    grantToken: () => "tok",
    warn: (key) => void warnings.push(key),
    openOrganizeFiles: (payload) => void opened.push(payload),
    hasDraft: () => false,
    ...extra,
  };
  return { d, warnings, opened };
}

const proposal: Proposal = {
  pickedRoot: "/r/",
  operations: [
    { operationType: "move", sourcePath: "a.pdf", destinationPath: "x/a.pdf" },
    { operationType: "rename", sourcePath: "/r/b.pdf", destinationPath: "/r/b:c.pdf" },
    { operationType: "rename", sourcePath: "/r/c.pdf", destinationPath: "/r/c.pdf" },
  ],
};
const ids = proposal.operations.map((op, i) => organizeOperationId("call-1", i, op));
const review = (accepted: string[], action: UserReview["action"] = "partial"): UserReview => ({ acceptedOperations: accepted, dismissedOperations: [], action });

describe("review handler", () => {
  it("starts the accepted operations with the root, a usable delimiter and the grant token, dropping no-op renames", async () => {
    const { store, calls } = fakeStore();
    const { d, warnings } = deps(store);
    await handleOrganizeReview("call-1", review([ids[0]!, ids[2]!]), proposal, d);
    const start = calls.find((c) => c[0] === "start") as [string, string, OrganizeExecuteOperation[], string, string, string];
    expect(start.slice(1)).toEqual(["call-1", [{ id: ids[0], operation: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/x/a.pdf" }], "/r", "-", "tok"]);
    expect(calls[0]?.[0]).toBe("review");
    expect(warnings).toEqual([]);
  });

  it("a rename to its own name whose composed name is incomplete runs as in place: nothing is warned of for it", async () => {
    const { store, calls } = fakeStore();
    const { d, warnings } = deps(store);
    const withBare: Proposal = {
      pickedRoot: "/r",
      operations: [
        proposal.operations[0]!,
        {
          operationType: "rename",
          sourcePath: "/r/scan.pdf",
          destinationPath: "/r/scan.pdf",
          metadataType: "invoice",
          nameBreakdown: { segments: [{ field: "vendor_name", rawValue: "", formattedValue: "", fieldType: "text" }], extension: ".pdf" },
        },
      ],
    };
    const bareIds = withBare.operations.map((op, i) => organizeOperationId("call-1", i, op));
    await handleOrganizeReview("call-1", review(bareIds), withBare, d);
    const start = calls.find((c) => c[0] === "start") as [string, string, OrganizeExecuteOperation[]];
    expect(start[2].map((op) => op.id)).toEqual([bareIds[0]]);
    expect(warnings).toEqual([]);
  });

  it("a plan whose only accepted rename has a colon warns, runs nothing and keeps no review", async () => {
    const { store, calls } = fakeStore();
    const { d, warnings } = deps(store);
    await handleOrganizeReview("call-1", review([ids[1]!]), proposal, d);
    expect(calls).toEqual([]);
    expect(warnings).toEqual(["applyBlockedRenameInvalidFilename"]);
  });

  it("manual takeover hands the plan over with the naming intent of the user's earlier messages", async () => {
    const { store, calls } = fakeStore();
    const messages = [
      { role: "user", content: "Please rename files to vendor name and invoice date", timestamp: 1 },
      { role: "assistant", content: [{ type: "toolCall", id: "call-1", name: "organize_files", arguments: {} }] },
    ] as unknown as AgentMessage[];
    const state: FileBankState = { entries: [], isProcessing: false };
    const { d, opened } = deps(store, { messages: () => messages, fileBankState: () => state });
    await handleOrganizeReview("call-1", review([ids[0]!], "manual_takeover"), proposal, d);
    expect(calls).toEqual([["takeover", "call-1", true]]);
    expect(opened).toHaveLength(1);
    expect(opened[0]).toMatchObject({
      pickedRoot: "/r",
      toolCallId: "call-1",
      grantConversationId: "conv-1",
      initialReview: { acceptedOperations: [ids[0]], dismissedOperations: [] },
      namingFieldSubset: ["invoice_date", "vendor_name"],
    });
  });

  it("a plan with unsaved edits in Organize Files is left to that view, with a notice", async () => {
    const { store, calls } = fakeStore();
    const { d, warnings } = deps(store, { hasDraft: (id) => id === "call-1" });
    await handleOrganizeReview("call-1", review([ids[0]!]), proposal, d);
    expect(calls).toEqual([]);
    expect(warnings).toEqual(["draftInOrganizeFiles"]);
  });

  it("other reviews are only stored", async () => {
    const { store, calls } = fakeStore();
    await handleOrganizeReview("call-1", review([], "dismiss_all"), proposal, deps(store).d);
    expect(calls).toEqual([["review", "call-1", review([], "dismiss_all")]]);
  });
});

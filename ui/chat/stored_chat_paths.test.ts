import { afterEach, describe, expect, it } from "vitest";

import { createInitialFileBankState, fileBankReducer } from "../file-bank/reducer";
import type { FileBankState, StoredFileBank } from "../file-bank/state";
import { createOrganizeExecutionStore, EXECUTION_EVENTS } from "../organize/execution";
import { createChatSnapshotCache, discardChatSnapshot, getChatSnapshot, saveChatSnapshotNow } from "./chat_snapshots";
import { reconcileFileBank } from "../organize/view/organize_reconciler";
import { finishedRenames } from "../test-support/finished_renames";
import { installStoredChatReconciler, reconcileStoredChats, showConversation } from "./stored_chat_paths";

const bank = (entryPath: string, files: Array<[string, string | undefined]>): StoredFileBank => ({
  entries: [
    {
      localPath: entryPath,
      status: "completed",
      files: files.map(([localPath, fileId]) =>
        fileId === undefined ? { localPath, status: "pending" as const, hasSidecar: false } : { localPath, status: "completed" as const, fileId, hasSidecar: true },
      ),
    },
  ],
  isProcessing: false,
});

const pathsOf = (stored: unknown) => (stored as StoredFileBank).entries.flatMap((entry) => [entry.localPath, ...entry.files.map((file) => file.localPath)]);

describe("moved paths in conversations whose chat is not shown", () => {
  it("rewrites every hidden conversation's stored bank and the source paths of its files, each file once", async () => {
    const cache = createChatSnapshotCache<never, StoredFileBank>();
    const shared: Array<[string, string | undefined]> = [["/c/Smith/a.pdf", "f-a"], ["/c/Smith/Inbox/b.pdf", "f-b"]];
    cache.saveChatSnapshotNow("shown", [], bank("/c/Smith", shared), "draft A");
    cache.saveChatSnapshotNow("hidden", [], bank("/c/Smith", [...shared, ["/c/Smith/new.pdf", undefined]]), "draft B");
    cache.saveChatSnapshotNow("folder", [], bank("/c/Smith/Inbox", [["/c/Smith/Inbox/b.pdf", "f-b"]]));
    cache.saveChatSnapshotNow("other", [], bank("/c/Jones", [["/c/Jones/a.pdf", "f-j"]]));
    cache.saveChatSnapshotNow("closed", [], bank("/c/Smith", shared));
    cache.discardChatSnapshot("closed");
    const untouched = { shown: cache.getChatSnapshot("shown"), other: cache.getChatSnapshot("other") };

    const writes: Array<[string, string]> = [];
    reconcileStoredChats(
      {
        rewriteBanks: (rewrite) => cache.rewriteStoredFileBanks(rewrite),
        isShown: (id) => id === "shown",
        writeSourcePath: async (fileId, path) => void writes.push([fileId, path]),
      },
      [
        { oldPath: "/c/Smith/a.pdf", newPath: "/c/Smith/2024/A.pdf" },
        { oldPath: "/c/Smith/Inbox", newPath: "/c/Smith/2024/Inbox" },
      ],
    );

    expect(pathsOf(cache.getChatSnapshot("hidden")?.fileBankState)).toEqual(["/c/Smith", "/c/Smith/2024/A.pdf", "/c/Smith/2024/Inbox/b.pdf", "/c/Smith/new.pdf"]);
    expect(cache.getChatSnapshot("hidden")?.draftInput).toBe("draft B");
    // A picked folder that moved is found at its new place, with its files.
    expect(pathsOf(cache.getChatSnapshot("folder")?.fileBankState)).toEqual(["/c/Smith/2024/Inbox", "/c/Smith/2024/Inbox/b.pdf"]);
    // The shown chat moves its own bank; a bank without moved files is left as it was, object and all.
    expect(cache.getChatSnapshot("shown")).toBe(untouched.shown);
    expect(cache.getChatSnapshot("other")).toBe(untouched.other);
    expect(cache.getChatSnapshot("closed")).toBeUndefined();
    expect(writes.sort()).toEqual([
      ["f-a", "/c/Smith/2024/A.pdf"],
      ["f-b", "/c/Smith/2024/Inbox/b.pdf"],
    ]);
  });

  it("does nothing for an empty list", () => {
    const cache = createChatSnapshotCache<never, StoredFileBank>();
    cache.saveChatSnapshotNow("hidden", [], bank("/r", [["/r/a.pdf", "f"]]));
    const before = cache.getChatSnapshot("hidden");
    const writes: string[] = [];
    reconcileStoredChats({ rewriteBanks: (r) => cache.rewriteStoredFileBanks(r), isShown: () => false, writeSourcePath: async (id) => void writes.push(id) }, []);
    expect(cache.getChatSnapshot("hidden")).toBe(before);
    expect(writes).toEqual([]);
  });
});

describe("the page's stored conversations and the execution store", () => {
  afterEach(() => {
    discardChatSnapshot("conv-applied");
    discardChatSnapshot("conv-background");
  });

  it("a run applied in one conversation moves the paths of a conversation in a background tab", async () => {
    const listeners = new Map<string, (payload: unknown) => void>();
    const store = createOrganizeExecutionStore({
      startOrganizeExecution: async () => ({ planId: "plan-1", totalSteps: 1 }),
      listen: (event, callback) => void listeners.set(event, callback),
      reportStartFailure: () => undefined,
      now: () => 1,
    });
    const writes: Array<[string, string]> = [];
    installStoredChatReconciler(store, async (fileId, path) => void writes.push([fileId, path]));
    installStoredChatReconciler(store, async () => {
      throw new Error("a second install must not register again");
    });
    saveChatSnapshotNow("conv-applied", [], bank("/r", [["/r/a.pdf", "f-1"]]));
    saveChatSnapshotNow("conv-background", [], bank("/r", [["/r/a.pdf", "f-2"]]));

    // The applying conversation is shown (twice, as during a remount); its chat moves its own bank.
    const hideOnce = showConversation("conv-applied");
    const hide = showConversation("conv-applied");
    hideOnce();
    hideOnce();
    const live: unknown[] = [];
    store.registerFileBankCallbacks({ reconcile: (updates) => void live.push(updates) });
    await store.startExecution("call-1", [{ id: "op-1", operation: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/2024/a.pdf" }], "/r", "-", "");
    listeners.get(EXECUTION_EVENTS.completed)?.({
      toolCallId: "call-1",
      result: { planId: "plan-1", stepResults: [{ stepId: "s", status: "succeeded", organizeOperationId: "op-1" }], overallSuccess: true, rolledBack: false, durationMs: 1, wallClockTimeoutExceeded: false },
    });

    expect(live).toEqual([[{ oldPath: "/r/a.pdf", newPath: "/r/2024/a.pdf" }]]);
    expect(pathsOf(getChatSnapshot("conv-background")?.fileBankState)).toEqual(["/r", "/r/2024/a.pdf"]);
    expect(pathsOf(getChatSnapshot("conv-applied")?.fileBankState)).toEqual(["/r", "/r/a.pdf"]);
    expect(writes).toEqual([["f-2", "/r/2024/a.pdf"]]);
    hide();
  });
});

describe("runs that end while no bank is shown", () => {
  afterEach(() => discardChatSnapshot("conv-chain"));

  it("a chain of runs ended while no bank was shown reaches a chat restored later exactly once", async () => {
    const { store, rename } = finishedRenames();
    const writes: Array<[string, string]> = [];
    const writeSourcePath = async (fileId: string, path: string) => void writes.push([fileId, path]);
    installStoredChatReconciler(store, writeSourcePath);
    saveChatSnapshotNow("conv-chain", [], bank("/r", [["/r/A.pdf", "f-a"], ["/r/B.pdf", "f-b"]]));

    // B goes to C, then A takes B's old name; no chat is shown while either run ends.
    await rename("call-bc", "/r/B.pdf", "/r/C.pdf");
    await rename("call-ab", "/r/A.pdf", "/r/B.pdf");
    expect(pathsOf(getChatSnapshot("conv-chain")?.fileBankState)).toEqual(["/r", "/r/B.pdf", "/r/C.pdf"]);

    // The chat opens from its stored bank, as a chat tab does, and registers its bank.
    let state: FileBankState = createInitialFileBankState(getChatSnapshot("conv-chain")?.fileBankState as StoredFileBank);
    const live = {
      get state() {
        return state;
      },
      updateFilePaths: (pathUpdates: readonly { oldPath: string; newPath: string }[]) => {
        state = fileBankReducer(state, { type: "FILE_PATHS_UPDATED", pathUpdates: [...pathUpdates] });
      },
    };
    const hide = showConversation("conv-chain");
    const unregister = store.registerFileBankCallbacks({ bankKey: "conv-chain", reconcile: (updates) => reconcileFileBank(live, updates, writeSourcePath) });

    const byId = Object.fromEntries(state.entries.flatMap((entry) => entry.files.map((file) => ["fileId" in file ? file.fileId : "", file.localPath])));
    expect(byId).toEqual({ "f-a": "/r/B.pdf", "f-b": "/r/C.pdf" });
    expect(writes).toEqual([
      ["f-b", "/r/C.pdf"],
      ["f-a", "/r/B.pdf"],
    ]);
    unregister();
    hide();
  });
});

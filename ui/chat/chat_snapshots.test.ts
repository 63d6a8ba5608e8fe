import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { createChatSnapshotCache } from "./chat_snapshots";
import { STORAGE_TRUNCATION_MARKER } from "./stored_messages";

const user = (text: string) => ({ role: "user", content: text, timestamp: 0 });
const fileBank = { entries: [{ localPath: "/r", files: [], status: "uploading", pending: true }] };

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("saving now", () => {
  it("stores the messages in stored form, the file bank in its stored form and the draft", () => {
    const cache = createChatSnapshotCache({ toStoredFileBank: (state: typeof fileBank) => ({ entries: state.entries.filter((e) => !e.pending) }) });
    cache.saveChatSnapshotNow("c1", [{ role: "assistant", content: [{ type: "thinking" }, { type: "text", text: "hi" }] }], fileBank, "draft");
    expect(cache.getChatSnapshot("c1")).toEqual({
      conversationId: "c1",
      messages: [{ role: "assistant", content: [{ type: "text", text: "hi" }] }],
      fileBankState: { entries: [] },
      draftInput: "draft",
    });
  });

  it("keeps the stored draft without a new one, and drops a stored file bank when none is given", () => {
    const cache = createChatSnapshotCache();
    expect(cache.getChatSnapshot("c1")).toBeUndefined();
    cache.saveChatSnapshotNow("c1", [], fileBank, "typed");
    cache.saveChatSnapshotNow("c1", [user("a")]);
    expect(cache.getChatSnapshot("c1")).toEqual({ conversationId: "c1", messages: [user("a")], draftInput: "typed" });
    cache.saveChatSnapshotNow("c2", []);
    expect(cache.getChatSnapshot("c2")?.draftInput).toBe("");
  });

  it("cuts a long draft", () => {
    const cache = createChatSnapshotCache();
    cache.saveChatSnapshotNow("c1", [], undefined, "y".repeat(50_001));
    expect(cache.getChatSnapshot("c1")?.draftInput).toBe("y".repeat(50_000) + STORAGE_TRUNCATION_MARKER);
  });
});

describe("saving soon", () => {
  it("stores the last arguments 500 ms after the last request", () => {
    const cache = createChatSnapshotCache();
    cache.saveChatSnapshotSoon("c1", [user("first")]);
    vi.advanceTimersByTime(400);
    cache.saveChatSnapshotSoon("c1", [user("first"), user("second")]);
    vi.advanceTimersByTime(499);
    expect(cache.getChatSnapshot("c1")).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(cache.getChatSnapshot("c1")?.messages).toEqual([user("first"), user("second")]);
  });

  it("an immediate save cancels the pending one", () => {
    const cache = createChatSnapshotCache();
    cache.saveChatSnapshotSoon("c1", [user("stale")]);
    cache.saveChatSnapshotNow("c1", [user("fresh")]);
    vi.advanceTimersByTime(1_000);
    expect(cache.getChatSnapshot("c1")?.messages).toEqual([user("fresh")]);
  });

  it("stores a draft 300 ms after the last keystroke, giving a conversation without one an empty snapshot", () => {
    const cache = createChatSnapshotCache();
    cache.saveDraftSoon("c1", "he");
    vi.advanceTimersByTime(200);
    cache.saveDraftSoon("c1", "hello");
    vi.advanceTimersByTime(299);
    expect(cache.getChatSnapshot("c1")).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(cache.getChatSnapshot("c1")).toEqual({ conversationId: "c1", messages: [], draftInput: "hello" });
    cache.saveChatSnapshotNow("c1", [user("m")]);
    cache.saveDraftSoon("c1", "z".repeat(50_001));
    vi.advanceTimersByTime(300);
    expect(cache.getChatSnapshot("c1")).toEqual({ conversationId: "c1", messages: [user("m")], draftInput: "z".repeat(50_000) + STORAGE_TRUNCATION_MARKER });
  });

  it("a message save without a draft keeps the draft still waiting to be stored", () => {
    const cache = createChatSnapshotCache();
    cache.saveDraftSoon("c1", "unsent words");
    cache.saveChatSnapshotNow("c1", [user("m")]);
    vi.advanceTimersByTime(1_000);
    expect(cache.getChatSnapshot("c1")?.draftInput).toBe("unsent words");
  });
});

describe("closed conversations", () => {
  it("never store again, even from timers set before the close", () => {
    const cache = createChatSnapshotCache();
    cache.saveChatSnapshotNow("c1", [user("a")]);
    cache.saveChatSnapshotSoon("c1", [user("b")]);
    cache.saveDraftSoon("c1", "draft");
    cache.discardChatSnapshot("c1");
    expect(cache.getChatSnapshot("c1")).toBeUndefined();
    vi.advanceTimersByTime(1_000);
    cache.saveChatSnapshotNow("c1", [user("c")]);
    cache.saveChatSnapshotSoon("c1", [user("d")]);
    cache.saveDraftSoon("c1", "more");
    vi.advanceTimersByTime(1_000);
    expect(cache.getChatSnapshot("c1")).toBeUndefined();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("retaining keeps only the listed conversations", () => {
    const cache = createChatSnapshotCache();
    for (const id of ["a", "b", "c"]) cache.saveChatSnapshotNow(id, []);
    cache.retainChatSnapshots(new Set(["b"]));
    expect(["a", "b", "c"].map((id) => cache.getChatSnapshot(id) !== undefined)).toEqual([false, true, false]);
    cache.saveChatSnapshotNow("a", [user("back")]);
    expect(cache.getChatSnapshot("a")?.messages).toEqual([user("back")]);
  });
});

describe("plan card rows", () => {
  const accepted = { basis: "b1", statuses: { "op-1": "accepted" as const }, holding: true };
  const dismissed = { basis: "b2", statuses: { "op-9": "dismissed" as const }, holding: false };

  it("outlast the saves of messages, drafts and file banks, and are counted while they hold accepted rows", () => {
    const cache = createChatSnapshotCache();
    cache.keepPlanSelection("c1", "call-1", accepted);
    cache.keepPlanSelection("c1", "call-2", dismissed);
    cache.saveChatSnapshotNow("c1", [user("m")], fileBank, "draft");
    cache.saveDraftSoon("c1", "more");
    vi.advanceTimersByTime(300);
    cache.rewriteStoredFileBanks(() => ({ entries: [] }));
    expect(cache.getChatSnapshot("c1")?.messages).toEqual([user("m")]);
    expect(cache.getPlanSelection("c1", "call-1")).toEqual(accepted);
    expect(cache.getPlanSelection("c1", "call-2")).toEqual(dismissed);
    expect(cache.heldPlanCount()).toBe(1);
    cache.keepPlanSelection("c1", "call-1", undefined);
    expect(cache.getPlanSelection("c1", "call-1")).toBeUndefined();
    expect(cache.heldPlanCount()).toBe(0);
  });

  it("go with their conversation, and a closed one keeps none", () => {
    const cache = createChatSnapshotCache();
    cache.keepPlanSelection("a", "call-1", accepted);
    cache.keepPlanSelection("b", "call-2", accepted);
    expect(cache.heldPlanCount()).toBe(2);
    cache.retainChatSnapshots(new Set(["b"]));
    expect(cache.heldPlanCount()).toBe(1);
    cache.discardChatSnapshot("b");
    cache.keepPlanSelection("b", "call-2", accepted);
    expect(cache.getPlanSelection("b", "call-2")).toBeUndefined();
    expect(cache.heldPlanCount()).toBe(0);
  });
});

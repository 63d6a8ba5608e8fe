// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { installBridgeHandler } from "../test-support/bridge_doubles";
import { getChatSnapshot, saveChatSnapshotNow } from "./chat_snapshots";
import { createChatTabStore, resetOrphanCleanupForTests } from "./chat_tabs";
import { ChatWorkspaceView, type ChatWorkspaceProps } from "./ChatWorkspace";

let calls: Array<{ key: string; args: unknown }>;
let failWith: unknown;

beforeEach(() => {
  failWith = undefined;
  calls = installBridgeHandler(() => {
    if (failWith !== undefined) throw failWith;
    return null;
  });
  window.sessionStorage.clear();
  resetOrphanCleanupForTests();
});

afterEach(() => {
  cleanup();
  delete window.webkit;
});

type ViewProps = ChatWorkspaceProps & { orgId?: string | null; orgKnown?: boolean };

function workspace(props: ViewProps = {}) {
  const store = props.store ?? createChatTabStore();
  const utils = render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ChatWorkspaceView orgId={props.orgId ?? "org-1"} orgKnown={props.orgKnown ?? true} {...props} store={store} />
    </MessageProvider>,
  );
  return { store, ...utils };
}

const tabNames = () => screen.getAllByRole("tab").map((tab) => tab.textContent);
const panelConversation = () => document.querySelector("[data-conversation-id]")?.getAttribute("data-conversation-id");
const flush = () => act(async () => {});

describe("chat tabs", () => {
  it("starts with one unlabelled tab that cannot be closed, and shows its conversation", async () => {
    const { store } = workspace();
    await flush();
    expect(tabNames()).toEqual(["New chat"]);
    expect(screen.queryByRole("button", { name: /^Close/ })).toBeNull();
    expect(panelConversation()).toBe(store.getSnapshot().tabs[0]?.id);
    expect(store.getSnapshot().tabs[0]?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("stops at 100 tabs with the capacity tooltip", async () => {
    const { store } = workspace();
    const newTab = screen.getByRole("button", { name: "New" }) as HTMLButtonElement;
    for (let i = 1; i < 100; i++) fireEvent.click(newTab);
    expect(store.getSnapshot().tabs).toHaveLength(100);
    expect(newTab.disabled).toBe(true);
    expect(newTab.title).toBe("Close a tab to free up memory.");
    expect(store.createDefaultTabAndActivate()).toEqual({ ok: false, reason: "tab-cap" });
    await flush();
  });

  it("labels a tab from its first message only, and rebuilds the panel on a switch", async () => {
    const seen: string[] = [];
    const { store } = workspace({
      renderChat: ({ conversationId, onFirstMessage }) => {
        seen.push(conversationId);
        return (
          <button type="button" onClick={() => onFirstMessage("   Please sort the 2024 receipts for Smith & Co   ")}>
            send in {conversationId}
          </button>
        );
      },
    });
    const first = store.getSnapshot().tabs[0]!.id;
    fireEvent.click(screen.getByRole("button", { name: `send in ${first}` }));
    expect(tabNames()).toEqual(["Please sort the 2024 receipts …"]);
    fireEvent.click(screen.getByRole("button", { name: `send in ${first}` }));
    expect(store.getSnapshot().tabs[0]?.label).toBe("Please sort the 2024 receipts …");
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    const second = store.getSnapshot().tabs[1]!.id;
    expect(screen.getByRole("button", { name: `send in ${second}` })).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Please sort the 2024 receipts …" }));
    expect(seen.at(-1)).toBe(first);
    await flush();
  });

  it("closing a conversation hands it to the background manager and discards its snapshot", async () => {
    const onConversationClosed = vi.fn();
    const { store } = workspace({ onConversationClosed });
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    const [a, b, c] = store.getSnapshot().tabs.map((tab) => tab.id);
    saveChatSnapshotNow(b!, [{ role: "user", content: "hi" }]);
    fireEvent.click(screen.getAllByRole("tab")[1]!);
    fireEvent.click(screen.getAllByTitle("Close New chat")[1]!);
    expect(onConversationClosed).toHaveBeenCalledWith(b);
    expect(getChatSnapshot(b!)).toBeUndefined();
    saveChatSnapshotNow(b!, [{ role: "user", content: "late" }]);
    expect(getChatSnapshot(b!)).toBeUndefined();
    expect(store.getSnapshot().tabs.map((tab) => tab.id)).toEqual([a, c]);
    expect(panelConversation()).toBe(c);
    await flush();
    expect(calls.filter((call) => call.key === "revoke_file_bank_grants")).toEqual([]);
  });

  it("without a background manager revokes the closed conversation's grant at once", async () => {
    const { store } = workspace();
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    const last = store.getSnapshot().tabs[1]!.id;
    window.sessionStorage.setItem(`ondrel:fb-grant-token:${last}`, "tok");
    fireEvent.click(screen.getAllByTitle("Close New chat")[1]!);
    await flush();
    expect(calls).toContainEqual({ key: "revoke_file_bank_grants", args: { conversationId: last } });
    expect(window.sessionStorage.getItem(`ondrel:fb-grant-token:${last}`)).toBeNull();
  });
});

describe("grant clean-up at the first mount of a page load", () => {
  it("revokes every grant but those of the chat tabs, the report tabs and the organise view, once", async () => {
    window.sessionStorage.setItem("ondrel:fb-grant-token:old-conversation", "t1");
    window.sessionStorage.setItem("ondrel:fb-grant-token:organize:org-1", "t2");
    window.sessionStorage.setItem("unrelated", "kept");
    const { store, unmount } = workspace({ reportTabIds: () => ["r1"] });
    await flush();
    const chatId = store.getSnapshot().tabs[0]!.id;
    expect(calls.filter((call) => call.key === "revoke_orphaned_file_bank_grants")).toEqual([
      { key: "revoke_orphaned_file_bank_grants", args: { knownConversationIds: [chatId, "tdr:org-1:r1", "organize:org-1"] } },
    ]);
    expect(window.sessionStorage.getItem("ondrel:fb-grant-token:old-conversation")).toBeNull();
    expect(window.sessionStorage.getItem("ondrel:fb-grant-token:organize:org-1")).toBe("t2");
    expect(window.sessionStorage.getItem("unrelated")).toBe("kept");
    unmount();
    workspace({ store });
    await flush();
    expect(calls.filter((call) => call.key === "revoke_orphaned_file_bank_grants")).toHaveLength(1);
  });

  it("waits for the organisation, keeps only chat scopes without one, and ignores a failure", async () => {
    failWith = { Io: "registry busy" };
    const store = createChatTabStore();
    const { rerender } = render(
      <MessageProvider locale="en" messages={messagesOf("en")}>
        <ChatWorkspaceView orgId={null} orgKnown={false} store={store} />
      </MessageProvider>,
    );
    await flush();
    expect(calls).toEqual([]);
    rerender(
      <MessageProvider locale="en" messages={messagesOf("en")}>
        <ChatWorkspaceView orgId={null} orgKnown store={store} />
      </MessageProvider>,
    );
    await flush();
    expect(calls).toEqual([{ key: "revoke_orphaned_file_bank_grants", args: { knownConversationIds: [store.getSnapshot().tabs[0]!.id] } }]);
    expect(tabNames()).toEqual(["New chat"]);
  });
});

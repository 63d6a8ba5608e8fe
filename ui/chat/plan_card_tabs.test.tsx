// @vitest-environment jsdom
// A plan card in a chat tab: the rows set on it come back after a switch to another tab, count as not
// applied while their tab is in the back, and go with the tab when it closes.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { DestructiveConfirmHost } from "../organize/confirm/DestructiveConfirmDialog";
import { installBridgeHandler } from "../test-support/bridge_doubles";
import { CardScopeProvider } from "./cards/card_scope";
import { OrganizePlanCard } from "./cards/organize_plan";
import { heldPlanCount } from "./chat_snapshots";
import { createChatTabStore, resetOrphanCleanupForTests } from "./chat_tabs";
import { ChatWorkspaceView, type ChatPanelProps } from "./ChatWorkspace";
import { conversationPlanSelections } from "./conversation_snapshots";

const renames = [
  { operationType: "rename", sourcePath: "/r/a.pdf", destinationPath: "/r/Invoice_A.pdf" },
  { operationType: "rename", sourcePath: "/r/b.pdf", destinationPath: "/r/Invoice_B.pdf" },
  { operationType: "rename", sourcePath: "/r/c.pdf", destinationPath: "/r/Invoice_C.pdf" },
];
const result = { results: renames.map((op) => ({ ...op, status: "ok" })), message: "Prepared.", pickedRoot: "/r", reviewOperations: renames, preflight: { ready: true, issues: [] } };

beforeEach(() => {
  installBridgeHandler(() => null);
  resetOrphanCleanupForTests();
});

afterEach(() => {
  cleanup();
  delete window.webkit;
  window.sessionStorage.clear();
});

// The first conversation shows one plan card, as its chat would; any other shows nothing.
function PlanChat({ conversationId, first, output }: ChatPanelProps & { first: () => string; output: unknown }) {
  if (conversationId !== first()) return <p>empty chat</p>;
  return (
    <CardScopeProvider grantScope={conversationId} selections={conversationPlanSelections(conversationId)}>
      <OrganizePlanCard
        toolCallId="call-tabs"
        name="organize_files"
        input={{ operations: renames }}
        output={output}
        state="completed"
        isStreaming={false}
        inputStreaming={false}
        onInteraction={() => {}}
      />
    </CardScopeProvider>
  );
}

function workspace(output: unknown = result) {
  const store = createChatTabStore();
  const first = () => store.getSnapshot().tabs[0]!.id;
  const view = (card: unknown) => (
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <DestructiveConfirmHost>
        <ChatWorkspaceView orgId="org-1" orgKnown store={store} renderChat={(props) => <PlanChat {...props} first={first} output={card} />} />
      </DestructiveConfirmHost>
    </MessageProvider>
  );
  const utils = render(view(output));
  return { store, rerenderWith: (card: unknown) => utils.rerender(view(card)) };
}

const rowStatuses = () => screen.getAllByRole("listitem").map((row) => row.className.replace("organize-card-row organize-card-row-", ""));
const apply = () => screen.getByRole("button", { name: /^Apply/ }).textContent;
const flush = () => act(async () => {});

describe("rows set on a chat tab's plan card", () => {
  it("are the same after a switch to another tab and back, and count as not applied meanwhile", async () => {
    const { store } = workspace();
    await flush();
    const [a, b] = screen.getAllByRole("listitem");
    fireEvent.click(within(a!).getByRole("button", { name: "Accept" }));
    fireEvent.click(within(b!).getByRole("button", { name: "Dismiss" }));
    expect(rowStatuses()).toEqual(["accepted", "dismissed", "pending"]);
    expect(apply()).toBe("Apply (1)");

    fireEvent.click(screen.getByRole("button", { name: "New" }));
    expect(screen.getByText("empty chat")).toBeTruthy();
    expect(screen.queryByRole("listitem")).toBeNull();
    expect(heldPlanCount()).toBe(1);

    fireEvent.click(screen.getAllByRole("tab")[0]!);
    expect(rowStatuses()).toEqual(["accepted", "dismissed", "pending"]);
    expect(apply()).toBe("Apply (1)");
    expect(screen.getByText("1 accepted · 1 dismissed · 1 pending")).toBeTruthy();

    // Closing the tab takes its rows along.
    fireEvent.click(screen.getAllByRole("tab")[1]!);
    fireEvent.click(screen.getAllByTitle("Close New chat")[0]!);
    expect(store.getSnapshot().tabs).toHaveLength(1);
    expect(heldPlanCount()).toBe(0);
    await flush();
  });

  it("count no longer once none is accepted, and start afresh once the plan is reviewed", async () => {
    const { rerenderWith } = workspace();
    await flush();
    const [a] = screen.getAllByRole("listitem");
    fireEvent.click(within(a!).getByRole("button", { name: "Accept" }));
    expect(heldPlanCount()).toBe(1);
    fireEvent.click(within(a!).getByRole("button", { name: "Undo" }));
    expect(heldPlanCount()).toBe(0);
    fireEvent.click(within(a!).getByRole("button", { name: "Accept" }));
    expect(heldPlanCount()).toBe(1);

    // The review reported: the card sums it up and keeps nothing of the rows set before it.
    const reviewed = { toolResult: result, userReview: { acceptedOperations: ["x"], dismissedOperations: [], action: "partial" } };
    rerenderWith(reviewed);
    expect(screen.getByText("File organization plan reviewed")).toBeTruthy();
    expect(heldPlanCount()).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "New" }));
    fireEvent.click(screen.getAllByRole("tab")[0]!);
    expect(heldPlanCount()).toBe(0);

    // Taken over into Organize Files and back in the chat's hands: the rows start from that review.
    rerenderWith({ toolResult: result, userReview: { acceptedOperations: [], dismissedOperations: [], action: "manual_takeover" } });
    expect(rowStatuses()).toEqual(["pending", "pending", "pending"]);
    await flush();
  });
});

// @vitest-environment jsdom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../core/languages";
import { ConfirmDialogHost } from "../../core/ui/confirm_dialog";
import { createMarkdownTabStore, saveMarkdownContent } from "../../markdown/markdown_tabs";
import { createOrganizeTabStore, openPlanTab, writeDraft } from "../../organize/view/organize_tabs";
import { unsavedWorkOf, type UnsavedWorkSources } from "./unsaved_work";
import { useUnsavedWorkGuard } from "./use_unsaved_work_guard";

afterEach(() => {
  cleanup();
  delete window.__ONDREL_CLOSE_REQUESTED__;
});

const draft = (status: "accepted" | "dismissed" | "pending") => ({ statusByOperationId: { "op-1": status }, initialAccepted: [], initialDismissed: [] });

function sources(options: { note?: string; plan?: "accepted" | "dismissed" | "pending"; initiallyAccepted?: boolean; phase?: string; cards?: number } = {}): UnsavedWorkSources {
  const notes = createMarkdownTabStore();
  const noteId = notes.getSnapshot().tabs[0]?.id;
  if (options.note !== undefined && noteId !== undefined) saveMarkdownContent(notes, noteId, options.note);
  const plans = createOrganizeTabStore(() => 1);
  if (options.plan !== undefined || options.initiallyAccepted) {
    openPlanTab(plans, {
      input: { operations: [{ operationType: "rename", sourcePath: "/r/a.pdf", destinationPath: "/r/b.pdf" }], pickedRoot: "/r" },
      pickedRoot: "/r",
      toolCallId: "call-1",
      ...(options.initiallyAccepted ? { initialReview: { acceptedOperations: ["op-1"], dismissedOperations: [] } } : {}),
    });
    if (options.plan !== undefined) writeDraft(plans, "call-1", draft(options.plan));
  }
  return { notes, plans, phaseOf: () => options.phase, ...(options.cards !== undefined ? { cardPlans: () => options.cards ?? 0 } : {}) };
}

describe("work that leaving would discard", () => {
  it.each([
    ["nothing", {}, { notes: 0, plans: 0 }],
    ["a blank note", { note: "  \n" }, { notes: 0, plans: 0 }],
    ["a note with text", { note: "# Smith call" }, { notes: 1, plans: 0 }],
    ["a plan with an accepted row", { plan: "accepted" }, { notes: 0, plans: 1 }],
    ["a plan whose rows were only dismissed", { plan: "dismissed" }, { notes: 0, plans: 0 }],
    ["a plan accepted in the chat and taken over", { initiallyAccepted: true }, { notes: 0, plans: 1 }],
    ["a plan that was applied", { plan: "accepted", phase: "completed" }, { notes: 0, plans: 0 }],
    ["a plan whose run is under way", { plan: "accepted", phase: "running" }, { notes: 0, plans: 0 }],
    ["accepted rows held only in a chat card", { cards: 1 }, { notes: 0, plans: 1 }],
    ["chat cards with nothing accepted", { cards: 0 }, { notes: 0, plans: 0 }],
    ["a plan tab and two chat cards", { plan: "accepted", cards: 2 }, { notes: 0, plans: 3 }],
  ] as const)("%s", (_case, options, expected) => {
    expect(unsavedWorkOf(sources(options))).toEqual(expected);
  });
});

function Leaver({ work, exits, signOuts }: { work: UnsavedWorkSources; exits: string[]; signOuts: string[] }) {
  const guard = useUnsavedWorkGuard(work, async () => void exits.push("exit"));
  return (
    <button type="button" onClick={() => void guard.mayLeave("signOut").then((leave) => leave && signOuts.push("signed out"))}>
      Sign Out
    </button>
  );
}

function renderGuard(work: UnsavedWorkSources) {
  const exits: string[] = [];
  const signOuts: string[] = [];
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ConfirmDialogHost>
        <Leaver work={work} exits={exits} signOuts={signOuts} />
      </ConfirmDialogHost>
    </MessageProvider>,
  );
  return { exits, signOuts };
}

describe("signing out and closing the window", () => {
  it("close at once when nothing would be lost", async () => {
    const user = userEvent.setup();
    const h = renderGuard(sources({ note: "" }));
    expect(window.__ONDREL_CLOSE_REQUESTED__?.()).toBe("close");
    await user.click(screen.getByRole("button", { name: "Sign Out" }));
    expect(h.signOuts).toEqual(["signed out"]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("count a note still held back by its editor: what is pending is stored before the count", async () => {
    const user = userEvent.setup();
    const work = sources();
    const noteId = work.notes.getSnapshot().tabs[0]!.id;
    const h = renderGuard({ ...work, storePending: () => saveMarkdownContent(work.notes, noteId, "typed within the pause") });
    await user.click(screen.getByRole("button", { name: "Sign Out" }));
    expect(screen.getByRole("alertdialog", { name: "Discard unsaved changes?" })).toBeTruthy();
    expect(h.signOuts).toEqual([]);
  });

  it("ask with the unsaved-changes question before signing out discards a note and an accepted plan", async () => {
    const user = userEvent.setup();
    const h = renderGuard(sources({ note: "# Smith call", plan: "accepted" }));
    await user.click(screen.getByRole("button", { name: "Sign Out" }));
    const dialog = screen.getByRole("alertdialog", { name: "Discard unsaved changes?" });
    expect(within(dialog).getByText("Signing out discards what is not saved: 1 note(s) and 1 plan(s) with accepted changes not applied.")).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Stay" }));
    expect(h.signOuts).toEqual([]);
    await user.click(screen.getByRole("button", { name: "Sign Out" }));
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Discard" }));
    expect(h.signOuts).toEqual(["signed out"]);
  });

  it("ask before the window's close discards rows accepted only in a chat card", async () => {
    const user = userEvent.setup();
    const h = renderGuard(sources({ cards: 1 }));
    let answer: string | undefined;
    act(() => void (answer = window.__ONDREL_CLOSE_REQUESTED__?.()));
    expect(answer).toBe("asking");
    const dialog = screen.getByRole("alertdialog", { name: "Discard unsaved changes?" });
    expect(within(dialog).getByText("Closing the window discards what is not saved: 1 plan(s) with accepted changes not applied.")).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: "Stay" }));
    expect(h.exits).toEqual([]);
  });

  it("answer the window's close with a question, keep it open on Stay and end the program on Discard", async () => {
    const user = userEvent.setup();
    const h = renderGuard(sources({ note: "# Smith call\n\nCall back Friday" }));
    let answer: string | undefined;
    act(() => void (answer = window.__ONDREL_CLOSE_REQUESTED__?.()));
    expect(answer).toBe("asking");
    const dialog = screen.getByRole("alertdialog", { name: "Discard unsaved changes?" });
    expect(within(dialog).getByText("Closing the window discards what is not saved: 1 note(s).")).toBeTruthy();
    // A second close while it asks is still the same question.
    expect(window.__ONDREL_CLOSE_REQUESTED__?.()).toBe("asking");
    expect(screen.getAllByRole("alertdialog")).toHaveLength(1);
    await user.click(within(dialog).getByRole("button", { name: "Stay" }));
    expect(h.exits).toEqual([]);
    act(() => void window.__ONDREL_CLOSE_REQUESTED__?.());
    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Discard" }));
    expect(h.exits).toEqual(["exit"]);
  });
});

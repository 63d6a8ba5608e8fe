// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { messagesOf } from "../languages";
import { stubBrowserGaps } from "../../test-support/page_providers";
import { ConfirmDialogHost, useConfirm } from "./confirm_dialog";

const en = messagesOf("en");
const discardRequest = {
  title: en["app.organizeFiles.unsavedChanges.title"]!,
  description: en["app.organizeFiles.unsavedChanges.message"]!,
  confirmLabel: en["app.organizeFiles.unsavedChanges.discard"]!,
  cancelLabel: en["app.organizeFiles.unsavedChanges.stay"]!,
};

function Asker({ onAnswer }: { onAnswer(answer: boolean): void }) {
  const confirm = useConfirm();
  const [asked, setAsked] = useState(0);
  return (
    <>
      <button type="button" onClick={() => void confirm(discardRequest).then(onAnswer).then(() => setAsked((n) => n + 1))}>
        Leave
      </button>
      <input aria-label="Behind the dialog" />
      <output>{asked}</output>
    </>
  );
}

function open(onAnswer: (answer: boolean) => void = () => {}) {
  const user = userEvent.setup();
  render(
    <ConfirmDialogHost>
      <Asker onAnswer={onAnswer} />
    </ConfirmDialogHost>,
  );
  return { user, leave: screen.getByRole("button", { name: "Leave" }) };
}

beforeEach(stubBrowserGaps);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the confirmation dialog", () => {
  it("is an alert dialog named by its title and described by its text, with the focus on the safe answer", async () => {
    const { user, leave } = open();
    await user.click(leave);
    const dialog = screen.getByRole("alertdialog", { name: "Discard unsaved changes?" });
    expect(dialog.getAttribute("aria-describedby")).not.toBeNull();
    expect(document.getElementById(dialog.getAttribute("aria-describedby")!)?.textContent).toBe(
      "You have unsaved edits to this plan. Leaving will discard them.",
    );
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Stay" }));
  });

  it("keeps the focus inside while it is open, both ways round", async () => {
    const { user, leave } = open();
    await user.click(leave);
    const stay = screen.getByRole("button", { name: "Stay" });
    const discard = screen.getByRole("button", { name: "Discard" });
    const seen: Array<Element | null> = [];
    for (const key of ["{Tab}", "{Tab}", "{Tab}", "{Shift>}{Tab}{/Shift}", "{Shift>}{Tab}{/Shift}"]) {
      await user.keyboard(key);
      seen.push(document.activeElement);
    }
    expect(seen).toEqual([discard, stay, discard, stay, discard]);
  });

  it.each([
    ["Escape", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}"), false],
    ["Enter on the focused Stay", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Enter}"), false],
    ["Stay clicked", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Stay" })), false],
    ["Tab to Discard and Enter", async (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Tab}{Enter}"), true],
    ["Discard clicked", async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Discard" })), true],
  ] as const)("answers %s, closes and gives the focus back", async (_case, act_, expected) => {
    const answers: boolean[] = [];
    const { user, leave } = open((answer) => answers.push(answer));
    await user.click(leave);
    await act_(user);
    await act(async () => {});
    expect(answers).toEqual([expected]);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(document.activeElement).toBe(leave);
  });

  it("leaves what is behind it out of reach while open", async () => {
    const { user, leave } = open();
    await user.click(leave);
    const behind = screen.getByLabelText("Behind the dialog");
    expect(behind.closest("[aria-hidden='true']")).not.toBeNull();
    await user.keyboard("{Tab}{Tab}{Tab}");
    expect(document.activeElement).not.toBe(behind);
  });
});

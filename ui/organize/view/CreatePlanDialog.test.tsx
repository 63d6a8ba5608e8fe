// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf, type Locale } from "../../core/languages";
import type { UseFileBankSessionResult } from "../../file-bank";
import type { FileBankState } from "../../file-bank/state";
import { CreatePlanDialog } from "./CreatePlanDialog";

afterEach(cleanup);

const state: FileBankState = {
  entries: [],
  isProcessing: false,
  pendingScan: {
    localPath: "/clients/mendez",
    includedFiles: [],
    analysis: { includedCountByExtension: { pdf: 3 }, excludedCountByExtension: {}, symlinkCount: 0, subdirectoryCount: 0, totalIncluded: 3, totalExcluded: 0 },
    includeSubfolders: false,
  },
};

function renderDialog(locale: Locale = "en") {
  const calls: string[] = [];
  const bank = {
    state,
    getLatestState: () => state,
    fileBankEnabled: true,
    confirmScan: async () => void calls.push("confirmScan"),
    cancelScan: () => void calls.push("cancelScan"),
    toggleSubfolders: async () => undefined,
    cancelOutstanding: async () => undefined,
  } as unknown as UseFileBankSessionResult;
  render(
    <MessageProvider locale={locale} messages={messagesOf(locale)}>
      <CreatePlanDialog open bank={bank} settings={undefined} scope="organize:org" onClose={() => undefined} onCreated={() => true} />
    </MessageProvider>,
  );
  return calls;
}

describe("the create-plan dialog's folder review", () => {
  it.each([
    ["en", "Review folder before creating the plan", "Add files", "Cancel"],
    ["es", messagesOf("es")["app.organizeFiles.createPlan.folderReview.title"], messagesOf("es")["app.organizeFiles.createPlan.folderReview.process"], messagesOf("es")["app.organizeFiles.createPlan.cancel"]],
  ] as const)("speaks of the plan in %s, not of the chat", async (locale, title, process, cancel) => {
    const user = userEvent.setup();
    const calls = renderDialog(locale);
    const dialog = screen.getByRole("dialog", { name: title! });
    expect(within(dialog).queryByRole("button", { name: messagesOf(locale)["folderScan.process"]! })).toBeNull();
    expect(within(dialog).getByRole("button", { name: cancel! })).toBeTruthy();
    await user.click(within(dialog).getByRole("button", { name: process! }));
    expect(calls).toEqual(["confirmScan"]);
  });
});

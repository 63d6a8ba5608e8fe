// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../../app/languages";
import { DestructiveConfirmHost } from "../../../organize/confirm/DestructiveConfirmDialog";
import { isDeleteConfirmed } from "../../../organize/confirm/delete_token";
import type { ToolCardProps } from "../registry";
import { OrganizePlanCard } from "./OrganizePlanCard";

afterEach(cleanup);

const operations = [
  { operationType: "createDirectory", destinationPath: "/r/Invoices" },
  { operationType: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/Invoices/a.pdf" },
  { operationType: "deleteFile", sourcePath: "/r/old.pdf", destinationPath: "/r/other.pdf" },
];

const result = { results: operations.map((op) => ({ ...op, status: "dismissed" })), message: "Prepared.", pickedRoot: "/r", reviewOperations: operations, preflight: { ready: true, issues: [] } };

function renderCard(overrides: Partial<ToolCardProps> = {}) {
  const reported: unknown[] = [];
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <DestructiveConfirmHost>
        <OrganizePlanCard
          toolCallId="call-1"
          name="organize_files"
          input={{ operations }}
          output={result}
          state="completed"
          isStreaming={false}
          inputStreaming={false}
          onInteraction={(_id, _name, data) => reported.push(data)}
          {...overrides}
        />
      </DestructiveConfirmHost>
    </MessageProvider>,
  );
  return reported;
}

describe("the typed confirmation", () => {
  it.each([
    ["delete", true],
    ["Delete", true],
    [" delete ", true],
    ["DELETE\t", true],
    ["delet", false],
    ["deletes", false],
    ["", false],
  ])("%j confirms: %s", (typed, confirmed) => {
    expect(isDeleteConfirmed(typed)).toBe(confirmed);
  });
});

describe("organise plan card", () => {
  it("applies all rows only after the deletion is confirmed by typing delete, trashing the path it shows", async () => {
    const reported = renderCard();
    expect(screen.getByText("3 operations proposed")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Accept All" }));
    fireEvent.click(screen.getByRole("button", { name: "Apply (3)" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Apply deletions?")).toBeTruthy();
    const confirm = within(dialog).getByRole("button", { name: "Delete" }) as HTMLButtonElement;
    const input = within(dialog).getByLabelText("Confirmation");
    fireEvent.change(input, { target: { value: "delet" } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(input, { target: { value: " Delete " } });
    expect(confirm.disabled).toBe(false);
    fireEvent.click(confirm);
    await screen.findByRole("button", { name: "Apply (3)" });
    await new Promise((r) => setTimeout(r, 0));
    expect(reported).toHaveLength(1);
    const { review } = reported[0] as { review: { action: string; acceptedOperations: string[] } };
    expect(review.action).toBe("apply");
    expect(review.acceptedOperations).toHaveLength(3);

    // The deletion row names the source it trashes, not the destination the model attached.
    fireEvent.click(screen.getByRole("button", { name: "/" }));
    expect(screen.getByRole("listitem", { name: "Delete old.pdf" })).toBeTruthy();
  });

  it("cancelling the confirmation applies nothing", async () => {
    const reported = renderCard();
    fireEvent.click(screen.getByRole("button", { name: "Accept All" }));
    fireEvent.click(screen.getByRole("button", { name: "Apply (3)" }));
    const dialog = await screen.findByRole("alertdialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    await new Promise((r) => setTimeout(r, 0));
    expect(reported).toEqual([]);
  });

  it.each([
    ["queued", { phase: "queued" }, "Queued…"],
    ["running with progress", { phase: "running", progress: { planId: "p", stepIndex: 1, totalSteps: 4 } }, "Step 2 of 4"],
    ["completed", { phase: "completed", result: { overallSuccess: true } }, "Changes applied successfully"],
    ["completed without overall success", { phase: "completed", result: { overallSuccess: false } }, "Failed to apply changes"],
    ["rolled back", { phase: "rolledBack" }, "Operations rolled back after a failure"],
    ["timed out", { phase: "timedOut", message: "Organize execution exceeded 600s wall-clock limit" }, "Timed out"],
  ])("a reviewed plan that is %s shows its status", (_name, execution, text) => {
    renderCard({
      output: { toolResult: result, userReview: { acceptedOperations: ["a", "b"], dismissedOperations: ["c"], action: "partial" }, execution },
    });
    expect(screen.getByText("File organization plan reviewed")).toBeTruthy();
    expect(screen.getByText("2 operations accepted, 1 dismissed")).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe(text);
    if (execution.phase === "timedOut") expect(screen.getByText("Organize execution exceeded 600s wall-clock limit")).toBeTruthy();
  });

  it.each([
    ["noPickedRoot", "File organization cannot proceed"],
    ["duplicateSource", "Plan validation failed"],
  ])("a not-ready preflight whose first issue is %s is titled %s", (code, title) => {
    renderCard({ output: { ...result, preflight: { ready: false, issues: [{ code, message: "the issue" }] } } });
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText("the issue")).toBeTruthy();
  });
});

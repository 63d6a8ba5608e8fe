// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../../core/languages";
import { grantTokenKey } from "../../../bridge/grant_tokens";
import { installBridgeHandler } from "../../../test-support/bridge_doubles";
import { DestructiveConfirmHost } from "../../../organize/confirm/DestructiveConfirmDialog";
import { isDeleteConfirmed } from "../../../organize/confirm/delete_token";
import { organizeOperationId } from "../../../organize/execution";
import { CardScopeProvider } from "../card_scope";
import type { ToolCardProps } from "../../../assistant/cards/registry";
import { createCardHolds, type CardHolds } from "./card_holds";
import { OrganizePlanCard } from "./OrganizePlanCard";

afterEach(() => {
  cleanup();
  delete window.webkit;
  window.sessionStorage.clear();
});

const operations = [
  { operationType: "createDirectory", destinationPath: "/r/Invoices" },
  { operationType: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/Invoices/a.pdf" },
  { operationType: "deleteFile", sourcePath: "/r/old.pdf", destinationPath: "/r/other.pdf" },
];

const result = { results: operations.map((op) => ({ ...op, status: "dismissed" })), message: "Prepared.", pickedRoot: "/r", reviewOperations: operations, preflight: { ready: true, issues: [] } };

function renderCard(overrides: Partial<ToolCardProps> & { holds?: CardHolds } = {}, grantScope?: string) {
  const reported: unknown[] = [];
  const card = (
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
  );
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <DestructiveConfirmHost>{grantScope === undefined ? card : <CardScopeProvider grantScope={grantScope}>{card}</CardScopeProvider>}</DestructiveConfirmHost>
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

  it("moves the focus on to Apply after Enter on Accept All, which disables itself", async () => {
    const user = userEvent.setup();
    renderCard();
    screen.getByRole("button", { name: "Accept All" }).focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(document.activeElement?.textContent).toMatch(/^Apply/));
    expect((screen.getByRole("button", { name: "Accept All" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("says what a finished run did to the disk, by the type of each operation its steps carried out", () => {
    const [create, move, trash] = operations.map((op, i) => organizeOperationId("call-1", i, op));
    const stepResults = [
      { stepId: "create-dir-Invoices", status: "succeeded", organizeOperationId: create },
      { stepId: "step-0", status: "succeeded", organizeOperationId: move, executedToPath: "/r/Invoices/a.pdf" },
      { stepId: "delete-file-1", status: "succeeded", organizeOperationId: trash },
    ];
    renderCard({
      output: {
        toolResult: result,
        userReview: { acceptedOperations: [create, move, trash], dismissedOperations: [], action: "apply" },
        execution: { phase: "completed", result: { planId: "p", stepResults, overallSuccess: true, rolledBack: false, durationMs: 3, wallClockTimeoutExceeded: false } },
      },
    });
    expect(screen.getByRole("status").textContent).toBe("Changes applied successfully");
    expect(document.querySelector(".organize-card-applied")?.textContent).toBe("Moved: 1 · Moved to the trash: 1 · Folders created: 1");
  });

  describe("a rename onto a name files cannot use", () => {
    const renames = [
      { operationType: "rename", sourcePath: "/r/harbor.pdf", destinationPath: "/r/Customer:-Harbor-Bakery-LLC_2025-02-28_412.77.pdf" },
      { operationType: "rename", sourcePath: "/r/mill.pdf", destinationPath: "/r/Millstone-Flour-Co_2025-03-14_88.10.pdf" },
      { operationType: "rename", sourcePath: "/r/lease.pdf", destinationPath: "/r/Lease_2025.pdf" },
    ];
    const renameResult = { ...result, results: renames.map((op) => ({ ...op, status: "dismissed" })), reviewOperations: renames };
    const ids = renames.map((op, i) => organizeOperationId("call-1", i, op));
    const review = { acceptedOperations: ids, dismissedOperations: [], action: "apply" };
    const run = (stepResults: object[], overallSuccess: boolean, rolledBack: boolean, phase: string) => ({
      phase,
      result: { planId: "p", stepResults, overallSuccess, rolledBack, durationMs: 3, wallClockTimeoutExceeded: false },
    });

    it("is marked on its row before Apply with the warning Apply gives, and only that row is", async () => {
      const user = userEvent.setup();
      renderCard({ input: { operations: renames }, output: renameResult });
      const [harbor, mill] = screen.getAllByRole("listitem");
      await user.click(within(harbor!).getByRole("button", { name: "Accept" }));
      expect(within(harbor!).getByRole("note").textContent).toBe(
        "⚠ One or more accepted renames contain characters that cannot be used in filenames. Edit those destination names before applying.",
      );
      expect(within(mill!).queryByRole("note")).toBeNull();
    });

    it.each([
      ["a name files cannot use", renames[0]!, "One or more accepted renames contain characters that cannot be used in filenames. Edit those destination names before applying."],
      [
        "an incomplete composed name",
        {
          operationType: "rename",
          sourcePath: "/r/acme.pdf",
          destinationPath: "/r/Acme-Corp.pdf",
          metadataType: "invoice",
          nameBreakdown: { segments: [{ field: "vendor_name", rawValue: "Acme Corp", formattedValue: "Acme-Corp", fieldType: "text" }], extension: ".pdf" },
        },
        "One or more accepted renames still need complete filenames or metadata. Fix them before applying.",
      ],
    ])("with %s is marked before Apply and left out of its count", async (_case, leftOut, warning) => {
      const user = userEvent.setup();
      const ops = [leftOut, renames[1]!, renames[2]!];
      renderCard({ input: { operations: ops }, output: { ...renameResult, results: ops.map((op) => ({ ...op, status: "dismissed" })), reviewOperations: ops } });
      const rows = screen.getAllByRole("listitem");
      expect(rows.map((row) => within(row).queryByRole("note")?.textContent ?? null)).toEqual([`⚠ ${warning}`, null, null]);
      await user.click(screen.getByRole("button", { name: "Accept All" }));
      expect(screen.getByRole("button", { name: "Apply (2)" })).toBeTruthy();
    });

    it("alone accepted leaves Apply with nothing to run", async () => {
      const user = userEvent.setup();
      renderCard({ input: { operations: renames }, output: renameResult });
      await user.click(within(screen.getAllByRole("listitem")[0]!).getByRole("button", { name: "Accept" }));
      expect((screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement).disabled).toBe(true);
    });

    it("never reads as a whole success when it was left out: the status counts it and the card names it with its reason", () => {
      const steps = [
        { stepId: "s1", status: "succeeded", organizeOperationId: ids[1] },
        { stepId: "s2", status: "succeeded", organizeOperationId: ids[2] },
      ];
      renderCard({ input: { operations: renames }, output: { toolResult: renameResult, userReview: review, execution: run(steps, true, false, "completed") } });
      expect(screen.getByRole("status").textContent).toBe("Applied, except 1 left out");
      expect(screen.getByRole("region", { name: "File organization plan reviewed" }).className).not.toContain("organize-card-success");
      expect(document.querySelector(".organize-card-applied")?.textContent).toBe("Renamed: 2");
      expect(within(screen.getByRole("list", { name: "What happened to each file" })).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
        "harbor.pdf was left out: its new name Customer:-Harbor-Bakery-LLC_2025-02-28_412.77.pdf holds characters that files cannot use.",
      ]);
    });

    it("names the file and the reason of a step that failed and was rolled back", () => {
      const steps = [
        { stepId: "s1", status: "rolledBack", organizeOperationId: ids[1] },
        { stepId: "s2", status: "failed", organizeOperationId: ids[2], error: "Operation not permitted" },
      ];
      renderCard({ input: { operations: renames }, output: { toolResult: renameResult, userReview: review, execution: run(steps, false, true, "rolledBack") } });
      expect(screen.getByRole("status").textContent).toBe("Operations rolled back after a failure");
      expect(within(screen.getByRole("list", { name: "What happened to each file" })).getAllByRole("listitem").map((li) => li.textContent)).toEqual([
        "harbor.pdf was left out: its new name Customer:-Harbor-Bakery-LLC_2025-02-28_412.77.pdf holds characters that files cannot use.",
        "lease.pdf failed: Operation not permitted",
      ]);
    });

    it("names a failed step's files in its reason relative to the added folder", () => {
      const steps = [
        { stepId: "s1", status: "succeeded", organizeOperationId: ids[1] },
        { stepId: "s2", status: "failed", organizeOperationId: ids[2], error: "Failed to move /r/lease.pdf to trash: Operation not permitted" },
      ];
      renderCard({ input: { operations: renames }, output: { toolResult: renameResult, userReview: review, execution: run(steps, false, false, "completed") } });
      expect(within(screen.getByRole("list", { name: "What happened to each file" })).getAllByRole("listitem").map((li) => li.textContent)).toContain(
        "lease.pdf failed: Failed to move lease.pdf to trash: Operation not permitted",
      );
    });
  });

  describe("a rename or move to the file's own name", () => {
    const real = { operationType: "rename", sourcePath: "/r/mill.pdf", destinationPath: "/r/Millstone-Flour-Co_2025-03-14_88.10.pdf" };
    const nothingToDo = "Nothing to apply: every accepted file already has this name and place.";

    it.each([
      ["a rename", { operationType: "rename", sourcePath: "/r/notes.pdf", destinationPath: "/r/notes.pdf" }],
      ["a move", { operationType: "move", sourcePath: "/r/a.pdf", destinationPath: "/r/a.pdf" }],
      ["a rename whose source is named relative to the folder", { operationType: "rename", sourcePath: "notes.pdf", destinationPath: "/r/notes.pdf" }],
      ["a rename written with backslashes", { operationType: "rename", sourcePath: "\\r\\notes.pdf", destinationPath: "/r/notes.pdf" }],
      [
        "a rename of a file without metadata for its composed name",
        {
          operationType: "rename",
          sourcePath: "/r/scan.pdf",
          destinationPath: "/r/scan.pdf",
          metadataType: "invoice",
          nameBreakdown: { segments: [{ field: "vendor_name", rawValue: "", formattedValue: "", fieldType: "text" }], extension: ".pdf" },
        },
      ],
    ])("%s shows as already in place, is not counted, and alone says Apply has nothing to do", async (_case, same) => {
      const user = userEvent.setup();
      const ops = [same, real];
      const reported = renderCard({ input: { operations: ops }, output: { ...result, results: ops.map((op) => ({ ...op, status: "dismissed" })), reviewOperations: ops } });
      // Rows are shown in name order: find them by name.
      const other = screen.getByRole("listitem", { name: /Millstone/ });
      const inPlace = screen.getAllByRole("listitem").find((row) => row !== other);
      expect(within(inPlace!).getByText("Already in place")).toBeTruthy();
      expect(within(other).queryByText("Already in place")).toBeNull();
      // Nothing is left out either: the row bears no warning.
      expect(within(inPlace!).queryByRole("note")).toBeNull();

      await user.click(within(inPlace!).getByRole("button", { name: "Accept" }));
      const apply = screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement;
      expect(apply.disabled).toBe(true);
      expect(screen.getByRole("status").textContent).toBe(nothingToDo);
      expect(apply.getAttribute("aria-describedby")).toBe(screen.getByRole("status").id);

      await user.click(within(other).getByRole("button", { name: "Accept" }));
      expect(screen.queryByText(nothingToDo)).toBeNull();
      await user.click(screen.getByRole("button", { name: "Apply (1)" }));
      expect(reported).toHaveLength(1);
    });

    it("beside a row left out for its name, says nothing the other row's warning does not", async () => {
      const user = userEvent.setup();
      const bad = { operationType: "rename", sourcePath: "/r/harbor.pdf", destinationPath: "/r/Customer:-Harbor.pdf" };
      const ops = [{ operationType: "rename", sourcePath: "/r/notes.pdf", destinationPath: "/r/notes.pdf" }, bad];
      renderCard({ input: { operations: ops }, output: { ...result, results: ops.map((op) => ({ ...op, status: "dismissed" })), reviewOperations: ops } });
      await user.click(screen.getByRole("button", { name: "Accept All" }));
      expect((screen.getByRole("button", { name: "Apply" }) as HTMLButtonElement).disabled).toBe(true);
      expect(screen.queryByText(nothingToDo)).toBeNull();
      expect(screen.getAllByRole("note").map((note) => note.textContent)).toEqual([
        "⚠ One or more accepted renames contain characters that cannot be used in filenames. Edit those destination names before applying.",
      ]);
    });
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

describe("accepted rows held only in the card", () => {
  const renames = [
    { operationType: "rename", sourcePath: "/r/a.pdf", destinationPath: "/r/Invoice_A.pdf" },
    { operationType: "rename", sourcePath: "/r/b.pdf", destinationPath: "/r/Invoice_B.pdf" },
  ];
  const renameResult = { ...result, results: renames.map((op) => ({ ...op, status: "dismissed" })), reviewOperations: renames };

  it("are counted for leaving while a row is accepted, and no longer once none is or the card is gone", async () => {
    const user = userEvent.setup();
    const holds = createCardHolds();
    renderCard({ input: { operations: renames }, output: renameResult, holds });
    expect(holds.count()).toBe(0);
    const [first, second] = screen.getAllByRole("listitem");
    await user.click(within(first!).getByRole("button", { name: "Accept" }));
    await user.click(within(second!).getByRole("button", { name: "Accept" }));
    expect(holds.count()).toBe(1);
    await user.click(within(first!).getByRole("button", { name: "Undo" }));
    expect(holds.count()).toBe(1);
    await user.click(within(second!).getByRole("button", { name: "Undo" }));
    expect(holds.count()).toBe(0);
    await user.click(screen.getByRole("button", { name: "Accept All" }));
    expect(holds.count()).toBe(1);
    cleanup();
    expect(holds.count()).toBe(0);
  });

  it.each([
    ["reviewed", { userReview: { acceptedOperations: ["x"], dismissedOperations: [], action: "apply" } }],
    ["taken over into Organize Files", { manualTakeoverActive: true }],
  ])("are not the card's once the plan is %s", async (_case, extra) => {
    const holds = createCardHolds();
    renderCard({ input: { operations: renames }, output: { toolResult: renameResult, ...extra }, holds });
    if ("manualTakeoverActive" in extra) fireEvent.click(screen.getByRole("button", { name: "Accept All" }));
    expect(holds.count()).toBe(0);
  });
});

describe("the plan card's folder tree", () => {
  const nested = [
    { operationType: "rename", sourcePath: "/r/2024/Bank/stmt.pdf", destinationPath: "/r/2024/Bank/Statement.pdf" },
    { operationType: "move", sourcePath: "/r/2024/w2.pdf", destinationPath: "/r/Forms/w2.pdf" },
    { operationType: "deleteFile", sourcePath: "/r/2024/Bank/dup.pdf" },
    { operationType: "createDirectory", destinationPath: "/r/Forms" },
    { operationType: "rename", sourcePath: "/r/notes.txt", destinationPath: "/r/Notes.txt" },
  ];
  const nestedResult = { ...result, results: nested.map((op) => ({ ...op, status: "ok" })), reviewOperations: nested };
  const renderNested = () => renderCard({ input: { operations: nested }, output: nestedResult });
  const folder = (name: string) => screen.getByRole("group", { name });
  const toggle = (name: string) => within(folder(name)).getAllByRole("button")[0] as HTMLButtonElement;
  const counter = (name: string) => folder(name).querySelector(".organize-card-counter") as HTMLElement;

  it("shows the top level with its folders collapsed and opens them one level at a time", () => {
    renderNested();
    // Folders first, then files; the created folder carries its own operation with accept and dismiss.
    const top = [...document.querySelectorAll(".organize-tree-top > li")].map((li) => li.querySelector(".organize-card-group-toggle, .organize-card-name")?.textContent?.trim());
    // A folder with nothing below it has no toggle.
    expect(top).toEqual(["▸ 2024", "▪ Forms", "Notes.txt"]);
    expect(within(folder("Forms")).queryByRole("button", { name: /Forms/ })).toBeNull();
    expect(within(folder("Forms")).getByText("Create")).toBeTruthy();
    expect(within(folder("Forms")).getByRole("button", { name: "Accept" })).toBeTruthy();
    // A folder that holds only its own operation has no bulk buttons; one with more below it does.
    expect(within(folder("Forms")).queryByRole("button", { name: "Accept all in folder" })).toBeNull();
    expect(counter("2024").textContent).toBe("0/3");
    expect(screen.queryByRole("group", { name: "Bank" })).toBeNull();

    fireEvent.click(toggle("2024"));
    expect(toggle("2024").getAttribute("aria-expanded")).toBe("true");
    expect(within(folder("2024")).getByRole("listitem", { name: "Move w2.pdf" })).toBeTruthy();
    expect(counter("Bank").textContent).toBe("0/2");
    expect(within(folder("2024")).queryByRole("listitem", { name: "Rename Statement.pdf" })).toBeNull();
    fireEvent.click(toggle("Bank"));
    expect(within(folder("Bank")).getByRole("listitem", { name: "Rename Statement.pdf" })).toBeTruthy();
    fireEvent.click(toggle("2024"));
    expect(screen.queryByRole("group", { name: "Bank" })).toBeNull();
  });

  it("accepts everything in a folder after the typed confirmation of its deletion, and counts it", async () => {
    renderNested();
    fireEvent.click(within(folder("2024")).getByRole("button", { name: "Accept all in folder" }));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Approve file deletion?")).toBeTruthy();
    fireEvent.change(within(dialog).getByLabelText("Confirmation"), { target: { value: "delete" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Delete" }));
    await screen.findByText("3/3");
    expect(counter("2024").className).toContain("all");
    expect(counter("2024").className).toContain("muted");
    expect(screen.getByText("3 accepted · 2 pending")).toBeTruthy();

    fireEvent.click(within(folder("Forms")).getByRole("button", { name: "Dismiss" }));
    expect(within(folder("Forms")).getByRole("button", { name: "Undo" })).toBeTruthy();
    expect(counter("Forms").textContent).toBe("0/1");
    expect(counter("Forms").className).toContain("muted");
  });

  it("opens, closes and moves between folders with the arrow keys", () => {
    renderNested();
    toggle("2024").focus();
    fireEvent.keyDown(toggle("2024"), { key: "ArrowRight" });
    expect(toggle("2024").getAttribute("aria-expanded")).toBe("true");
    // Right on an open folder goes to its first entry, the folder Bank.
    fireEvent.keyDown(toggle("2024"), { key: "ArrowRight" });
    expect(document.activeElement).toBe(toggle("Bank"));
    // Left on a closed folder goes up to its parent; Left on the open parent closes it.
    fireEvent.keyDown(toggle("Bank"), { key: "ArrowLeft" });
    expect(document.activeElement).toBe(toggle("2024"));
    // Left in a row goes to its folder.
    const accept = within(within(folder("2024")).getByRole("listitem", { name: "Move w2.pdf" })).getByRole("button", { name: "Accept" });
    accept.focus();
    fireEvent.keyDown(accept, { key: "ArrowLeft" });
    expect(document.activeElement).toBe(toggle("2024"));
    fireEvent.keyDown(toggle("2024"), { key: "ArrowLeft" });
    expect(toggle("2024").getAttribute("aria-expanded")).toBe("false");
  });
});

describe("the plan card's display root", () => {
  it("is a link that opens the folder under the conversation's grant", async () => {
    const calls = installBridgeHandler();
    window.sessionStorage.setItem(grantTokenKey("conv-1"), "token-1");
    renderCard({}, "conv-1");
    const link = screen.getByRole("button", { name: "Open /r" });
    expect(link.textContent).toBe("r");
    expect(link.getAttribute("title")).toBe("/r");
    await act(async () => {
      fireEvent.click(link);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(calls).toEqual([{ key: "open_granted_path", args: { path: "/r", grantToken: "token-1" } }]);
  });

  it("opens nothing without the conversation's token, and is plain text outside a conversation", async () => {
    const calls = installBridgeHandler();
    renderCard({}, "conv-2");
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Open /r" }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(calls).toEqual([]);
    cleanup();
    renderCard();
    expect(screen.queryByRole("button", { name: "Open /r" })).toBeNull();
    expect(screen.getByTitle("/r").textContent).toBe("r");
  });
});

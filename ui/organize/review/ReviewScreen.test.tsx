// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../../core/languages";
import { stubBrowserGaps } from "../../test-support/page_providers";
import type { OrganizeExecuteOperation, PlanExecutionResult } from "../../bridge";
import { grantTokenKey } from "../../bridge/grant_tokens";
import { takeNativeEventBatch } from "../../bridge/events";
import { installBridgeHandler } from "../../test-support/bridge_doubles";
import { createManualTimers } from "../../test-support/manual_timers";
import { createOrganizeExecutionStore, organizeOperationId } from "../execution";
import { DEFAULT_NAMING_SETTINGS } from "../../domain/naming";
import { executionPortOf } from "../view/OrganizeFilesView";
import type { DeletionScope } from "./review_actions";
import type { DraftReview, OrganizeReviewOperation } from "./review_types";
import { ReviewScreen } from "./ReviewScreen";
import { eventually } from "../../test-support/eventually";
import { invoicePlan, renameProposal } from "../../test-support/review_plans";
import { graveAxeViolations } from "../../test-support/axe";

afterEach(() => {
  cleanup();
  delete window.webkit;
  delete window.__ONDREL_EVENT__;
  window.sessionStorage.clear();
  vi.unstubAllGlobals();
});

/** The reason a disabled button gives, as its wrapper describes it to assistive technology. */
function disabledReason(button: HTMLElement): string | null {
  const id = button.closest(".reason-tooltip-anchor")?.getAttribute("aria-describedby");
  return id ? (document.getElementById(id)?.textContent ?? null) : null;
}

const ROOT = "/clients/mendez";
const TOOL = "manual-1";

function harness(
  operations: OrganizeReviewOperation[],
  options: { confirm?: boolean; openGrantedPath?: (path: string) => Promise<void>; discard?: boolean; scheduleNotification?: (flush: () => void) => void } = {},
) {
  const started: { operations: readonly OrganizeExecuteOperation[]; delimiter: string; token: string }[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const store = createOrganizeExecutionStore({
    startOrganizeExecution: async (request, grantToken) => {
      started.push({ operations: request.operations, delimiter: request.delimiter ?? "", token: grantToken });
      return { planId: "plan-1", totalSteps: request.operations.length };
    },
    listen: (event, callback) => void listeners.set(event, callback),
    reportStartFailure: () => undefined,
    now: () => 1,
    ...(options.scheduleNotification ? { scheduleNotification: options.scheduleNotification } : {}),
  });
  const timers = createManualTimers();
  const drafts: (DraftReview | undefined)[] = [];
  const warnings: string[] = [];
  const outcomes: string[] = [];
  const summaries: (string | undefined)[] = [];
  const confirmations: [DeletionScope, number][] = [];
  const openFailures: string[] = [];
  let discardQuestions = 0;
  let dismissQuestions = 0;
  let finished = 0;
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ReviewScreen
        toolCallId={TOOL}
        operations={operations}
        pickedRoot={ROOT}
        settings={{ ...DEFAULT_NAMING_SETTINGS, delimiter: "/" }}
        execution={executionPortOf(store)}
        grantScope="organize:org"
        grantToken={() => "grant-token"}
        confirmDeletion={async (scope, count) => {
          confirmations.push([scope, count]);
          return options.confirm ?? true;
        }}
        openGrantedPath={options.openGrantedPath ?? (async () => undefined)}
        onDraftChange={(draft) => drafts.push(draft)}
        onFinished={() => (finished += 1)}
        onWarning={(message) => warnings.push(message)}
        onOutcome={(_toast, message, _execution, summary) => {
          outcomes.push(message);
          summaries.push(summary);
        }}
        onOpenFailed={(message) => openFailures.push(message)}
        confirmDiscardEdits={async () => {
          discardQuestions += 1;
          return options.discard ?? true;
        }}
        confirmDismissAll={async () => {
          dismissQuestions += 1;
          return options.discard ?? true;
        }}
        timers={timers}
      />
    </MessageProvider>,
  );
  const list = screen.getByRole("list", { name: "Operations" });
  const key = (key: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(list, { key, ...extra });
  const rowNames = () => screen.getAllByTestId("organize-row-name").map((e) => e.textContent);
  const statuses = () => screen.getAllByTestId("organize-row").map((e) => e.className.match(/review-row-(pending|accepted|dismissed)/)?.[1]);
  return { store, started, listeners, timers, drafts, warnings, outcomes, summaries, confirmations, openFailures, discardQuestions: () => discardQuestions, dismissQuestions: () => dismissQuestions, finished: () => finished, list, key, rowNames, statuses };
}

const acme = renameProposal(`${ROOT}/scan-1.pdf`, "invoice", { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5 });
const beta = renameProposal(`${ROOT}/scan-2.pdf`, "invoice", { vendor_name: "Beta LLC", invoice_date: "2024-04-01", invoice_number: "B-77", total_amount: 99 });
const noDate = renameProposal(`${ROOT}/scan-3.pdf`, "invoice", { vendor_name: "Gamma" });
const deletion: OrganizeReviewOperation = { operationType: "deleteFile", sourcePath: `${ROOT}/old.pdf`, destinationPath: `${ROOT}/not-this.pdf` };

describe("the plan review screen", () => {
  it.each([
    [
      "a program, a script or a desktop entry",
      { PathValidation: "Could not open path: tidy.sh is a program or a script; only documents and folders are opened" },
      "This file is a program, a script or a desktop entry. Only documents and folders are opened from here.",
    ],
    ["a file that is gone", { FileSystem: "Could not open path: No such file or directory (os error 2)" }, "Couldn't open the file. It may have been moved, renamed, or deleted."],
  ])("says why O O opened nothing when the file is %s", async (_case, refusal, shown) => {
    const tried: string[] = [];
    const h = harness([acme], {
      openGrantedPath: async (path) => {
        tried.push(path);
        throw path.endsWith("scan-1.pdf") ? refusal : { FileSystem: "Could not open path: No such file or directory (os error 2)" };
      },
    });
    h.key("j");
    h.key("o");
    await act(async () => h.key("o"));
    expect(tried[0]).toBe(`${ROOT}/scan-1.pdf`);
    expect(h.openFailures).toEqual([shown]);
  });

  it.each([
    ["nothing accepted or edited: dismissed at once", false, undefined, 0, 1],
    ["accepted rows, the user agrees: dismissed", true, true, 1, 1],
    ["accepted rows, the user keeps them: nothing dismissed", true, false, 1, 0],
  ])("Dismiss All with %s", async (_case, acceptFirst, discard, questions, finishes) => {
    const h = harness([acme, beta], discard === undefined ? {} : { discard });
    if (acceptFirst) {
      h.key("j");
      await act(async () => h.key("y"));
    }
    await act(async () => fireEvent.click(screen.getByText("Dismiss All")));
    // Dismiss All asks its own question: the user is not leaving, so not the unsaved-changes one.
    expect(h.dismissQuestions()).toBe(questions);
    expect(h.discardQuestions()).toBe(0);
    expect(h.finished()).toBe(finishes);
    expect(h.statuses()).toEqual(finishes === 1 ? (acceptFirst ? ["accepted", "dismissed"] : ["dismissed", "dismissed"]) : ["accepted", "pending"]);
  });

  it("moves through rows with j/k, selects with x and accepts the selection with y; a slash delimiter never joins names", async () => {
    const h = harness([acme, beta, noDate]);
    expect(h.rowNames()).toEqual(["Acme_Corp-2024_03_05-INV_001-1234.50.pdf", "Beta_LLC-2024_04_01-B_77-99.00.pdf", "Gamma.pdf"]);
    h.key("j");
    h.key("x");
    h.key("j");
    h.key("x");
    await act(async () => h.key("y"));
    expect(h.statuses()).toEqual(["accepted", "accepted", "pending"]);
    // The blocked row: y on it does nothing, Accept All refuses with its warning, n dismisses it.
    h.key("Escape");
    h.key("j");
    await act(async () => h.key("y"));
    expect(h.statuses()[2]).toBe("pending");
    await act(async () => h.key("A", { ctrlKey: true, shiftKey: true }));
    expect(h.warnings).toEqual(["Some pending renames need complete filenames or metadata. Fix them before accepting all."]);
    h.key("n");
    expect(h.statuses()).toEqual(["accepted", "accepted", "dismissed"]);
  });

  describe("a blocked Accept", () => {
    it("tells why in a tooltip on hover and on keyboard focus, and names it as its description", async () => {
      stubBrowserGaps();
      const user = userEvent.setup();
      harness([acme, noDate]);
      const reason = "Fill every checked filename field first.";
      const [open, blocked] = screen.getAllByRole("button", { name: "Accept" });
      expect(blocked).toHaveProperty("disabled", true);
      expect(disabledReason(blocked!)).toBe(reason);
      expect(disabledReason(open!)).toBeNull();
      await user.hover(blocked!.closest(".reason-tooltip-anchor")!);
      expect((await eventually(() => screen.getByRole("tooltip"))).textContent).toBe(reason);
      await user.unhover(blocked!.closest(".reason-tooltip-anchor")!);
      await user.keyboard("{Escape}");
      await eventually(() => expect(screen.queryByRole("tooltip")).toBeNull());
      act(() => (blocked!.closest(".reason-tooltip-anchor") as HTMLElement).focus());
      expect((await eventually(() => screen.getByRole("tooltip"))).textContent).toBe(reason);
    });
  });

  it("applies with Ctrl+Enter once nothing is pending, through the shared store, and finishes on success", async () => {
    const h = harness([acme, beta]);
    const apply = screen.getByTestId("organize-apply");
    expect(disabledReason(apply)).toBe("Review all operations before applying (2 pending)");
    await act(async () => fireEvent.click(screen.getByText("Accept All")));
    expect(apply.textContent).toBe("Apply (2)");
    await act(async () => h.key("Enter", { ctrlKey: true }));
    expect(h.started).toHaveLength(1);
    expect(h.started[0]!.delimiter).toBe("-");
    expect(h.started[0]!.token).toBe("grant-token");
    expect(h.started[0]!.operations.map((o) => o.destinationPath)).toEqual([
      `${ROOT}/Acme_Corp-2024_03_05-INV_001-1234.50.pdf`,
      `${ROOT}/Beta_LLC-2024_04_01-B_77-99.00.pdf`,
    ]);
    expect(h.store.entry(TOOL)?.userReview?.action).toBe("apply");
    const result: PlanExecutionResult = {
      planId: "plan-1",
      stepResults: h.started[0]!.operations.map((o, i) => ({
        stepId: `s${i}`,
        status: "succeeded",
        executedToPath: o.destinationPath,
        organizeOperationId: o.id,
      })) as unknown as PlanExecutionResult["stepResults"],
      overallSuccess: true,
      rolledBack: false,
      durationMs: 5,
      wallClockTimeoutExceeded: false,
    };
    await act(async () => h.listeners.get("organize-execution-completed")!({ toolCallId: TOOL, result }));
    expect(h.outcomes).toEqual(["2 file operations applied successfully."]);
    expect(h.summaries).toEqual(["Renamed: 2"]);
    expect(h.finished()).toBe(1);
    expect(h.drafts.at(-1)).toBeUndefined();
  });

  it("shows the step of each batch of a run's events, painted before the shell may send the next, then the outcome", async () => {
    // One queue of frames for the store's progress notices and the batches' answers, in the order asked.
    const frames: (() => void)[] = [];
    const requestFrame = (callback: () => void) => void frames.push(callback);
    const paint = () => frames.splice(0).forEach((callback) => callback());
    const h = harness([acme, beta], { scheduleNotification: requestFrame });
    window.__ONDREL_EVENT__ = (event, payload) => h.listeners.get(event)?.(payload);
    const progressRow = () => document.querySelector(".review-progress")?.textContent;
    await act(async () => fireEvent.click(screen.getByText("Accept All")));
    await act(async () => fireEvent.click(screen.getByTestId("organize-apply")));
    expect(progressRow()).toBe("Applying... Step 1 of 2");

    const step = (stepIndex: number, status: string) => ["fs-plan-step-progress", { planId: "plan-1", stepId: `s${stepIndex}`, stepIndex, totalSteps: 2, status, error: null, toolCallId: TOOL }];
    const take = (records: unknown[]) => {
      const answer = { taken: false };
      void takeNativeEventBatch(JSON.stringify(records), { timers: h.timers, requestFrame }).then(() => (answer.taken = true));
      return answer;
    };
    let first = { taken: false };
    await act(async () => {
      first = take([step(0, "pending"), step(0, "succeeded"), step(1, "pending")]);
    });
    // The events are in the store; the row and the answer wait for the frame.
    expect(progressRow()).toBe("Applying... Step 1 of 2");
    expect(first.taken).toBe(false);
    await act(async () => paint());
    expect(progressRow()).toBe("Applying... Step 2 of 2");
    expect(first.taken).toBe(true);

    const [one, two] = h.started[0]!.operations;
    const result = {
      planId: "plan-1",
      stepResults: [one!, two!].map((o, i) => ({ stepId: `s${i}`, status: "succeeded", executedToPath: o.destinationPath, organizeOperationId: o.id })),
      overallSuccess: true,
      rolledBack: false,
      durationMs: 5,
      wallClockTimeoutExceeded: false,
    } as unknown as PlanExecutionResult;
    await act(async () => void take([step(1, "succeeded"), ["organize-execution-completed", { toolCallId: TOOL, result }]]));
    expect(h.outcomes).toEqual(["2 file operations applied successfully."]);
  });

  it("says how many of the plan's steps failed and what the others did, and keeps the plan open", async () => {
    const h = harness([acme, beta]);
    await act(async () => fireEvent.click(screen.getByText("Accept All")));
    await act(async () => fireEvent.click(screen.getByTestId("organize-apply")));
    const [first, second] = h.started[0]!.operations;
    const result = {
      planId: "plan-1",
      stepResults: [
        { stepId: "s0", status: "succeeded", executedToPath: first!.destinationPath, organizeOperationId: first!.id },
        { stepId: "s1", status: "failed", error: "locked", organizeOperationId: second!.id },
      ],
      overallSuccess: false,
      rolledBack: false,
      durationMs: 5,
      wallClockTimeoutExceeded: false,
    } as unknown as PlanExecutionResult;
    await act(async () => h.listeners.get("organize-execution-completed")!({ toolCallId: TOOL, result }));
    expect(h.outcomes).toEqual(["1 of 2 operations completed. 1 failed."]);
    expect(h.summaries).toEqual(["Renamed: 1 · Failed: 1\nscan-2.pdf failed: locked"]);
    expect(h.finished()).toBe(0);
  });

  it("names the file and the reason of the step a rolled-back run failed on", async () => {
    const user = userEvent.setup();
    const h = harness([acme, beta]);
    await user.click(screen.getByText("Accept All"));
    await user.click(screen.getByTestId("organize-apply"));
    const [first, second] = h.started[0]!.operations;
    const result = {
      planId: "plan-1",
      stepResults: [
        { stepId: "s0", status: "rolledBack", organizeOperationId: first!.id },
        { stepId: "s1", status: "failed", organizeOperationId: second!.id, fsResult: { success: false, message: "Operation not permitted" } },
      ],
      overallSuccess: false,
      rolledBack: true,
      durationMs: 5,
      wallClockTimeoutExceeded: false,
    } as unknown as PlanExecutionResult;
    await act(async () => h.listeners.get("organize-execution-completed")!({ toolCallId: TOOL, result }));
    expect(h.outcomes).toEqual(["Changes were rolled back after a failure."]);
    expect(h.summaries).toEqual(["Failed: 1 · Not applied: 1\nscan-2.pdf failed: Operation not permitted"]);
  });

  it("asks the typed deletion confirmation before accepting a deletion, and shows the path it trashes", async () => {
    const h = harness([deletion], { confirm: false });
    expect(h.rowNames()).toEqual(["old.pdf"]);
    await act(async () => fireEvent.click(screen.getByText("Accept")));
    expect(h.confirmations).toEqual([["acceptOne", 1]]);
    expect(h.statuses()).toEqual(["pending"]);
    await act(async () => fireEvent.click(screen.getByTestId("organize-row")));
    expect(screen.getByTestId("organize-delete-path").textContent).toBe(`${ROOT}/old.pdf`);
  });

  it("writes the draft at once and again 300 ms after the last change", async () => {
    const h = harness([acme, beta]);
    h.key("j");
    h.key("n");
    expect(h.drafts).toHaveLength(1);
    const id = organizeOperationId(TOOL, 0, acme);
    expect(h.drafts[0]?.statusByOperationId[id]).toBe("dismissed");
    await act(async () => h.timers.advance(300));
    expect(h.drafts).toHaveLength(2);
  });

  it("offers its rows to assistive technology without a fault: a list whose rows hold their buttons", async () => {
    const { list } = harness([acme, beta, deletion]);
    expect(within(list).getAllByRole("listitem")).toHaveLength(3);
    expect(within(list).getAllByRole("button", { name: "Accept" }).length).toBeGreaterThan(0);
    expect(await graveAxeViolations()).toEqual([]);
  });

  it("edits a destination inline with the extension locked", async () => {
    harness([acme]);
    fireEvent.click(screen.getByLabelText("Edit destination"));
    const input = screen.getByTestId("organize-inline-destination") as HTMLInputElement;
    expect(input.value).toBe("Acme_Corp-2024_03_05-INV_001-1234.50");
    // The editor takes the row: nothing else of it stands beside the input to be crowded over.
    const row = screen.getByTestId("organize-row");
    expect([...row.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Save", "Cancel"]);
    expect(row.querySelectorAll(".badge, .review-row-sub")).toHaveLength(0);
    fireEvent.change(input, { target: { value: "Acme final" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getAllByTestId("organize-row-name").map((e) => e.textContent)).toEqual(["Acme final.pdf"]);
    expect(screen.getByText("Edited")).toBeTruthy();
  });

  it("shows a move's folders as two trees whose unchanged folders open under the plan's grant", async () => {
    const calls = installBridgeHandler();
    window.sessionStorage.setItem(grantTokenKey("organize:org"), "token-9");
    const move: OrganizeReviewOperation = { operationType: "move", sourcePath: `${ROOT}/Clients/Inbox/a.pdf`, destinationPath: `${ROOT}/Clients/2024/a.pdf` };
    harness([move, acme]);
    await act(async () => fireEvent.click(screen.getAllByTestId("organize-row")[0]!));
    const source = screen.getByRole("group", { name: "Source" });
    const destination = screen.getByRole("group", { name: "Destination" });
    const folders = (tree: HTMLElement) => [...tree.querySelectorAll("[data-testid=path-tree-folder]")].map((li) => [li.textContent?.replace(/[▾▸]/g, "").trim(), li.className]);
    expect(folders(source)).toEqual([["Clients", ""], ["Inbox", "path-changed"]]);
    expect(folders(destination)).toEqual([["Clients", ""], ["2024", "path-changed"]]);
    // A changed folder is marked, not a link; an unchanged one opens that folder.
    expect(source.querySelector(".path-changed button.file-path-link")).toBeNull();
    await act(async () => {
      fireEvent.click(within(source).getByRole("button", { name: `Open ${ROOT}/Clients` }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(calls).toEqual([{ key: "open_granted_path", args: { path: `${ROOT}/Clients`, grantToken: "token-9" } }]);
    // Folders start open; closing one hides what lies below it.
    expect(within(source).getByText("a.pdf")).toBeTruthy();
    fireEvent.click(within(source).getByRole("button", { name: "Clients" }));
    expect(folders(source)).toEqual([["Clients", ""]]);
    expect(within(source).queryByText("a.pdf")).toBeNull();
    fireEvent.click(within(source).getByRole("button", { name: "Clients" }));
    expect(folders(source)).toHaveLength(2);
  });

  it("counts a typed complete name: a K-1 proposed as ?..pdf is accepted once its name is typed", async () => {
    const user = userEvent.setup();
    const k1 = renameProposal(`${ROOT}/k1.pdf`, "tax_form", {});
    const h = harness([k1]);
    expect(h.rowNames()).toEqual(["?..pdf"]);
    expect(screen.getByRole("button", { name: "Accept" })).toHaveProperty("disabled", true);
    await user.click(screen.getByLabelText("Edit destination"));
    const input = screen.getByTestId("organize-inline-destination");
    await user.clear(input);
    await user.type(input, "K-1 Harbor Partners 2024{Enter}");
    expect(h.rowNames()).toEqual(["K-1 Harbor Partners 2024.pdf"]);
    expect(screen.queryByRole("img", { name: "Filename is missing checked fields. Edit metadata to fix." })).toBeNull();
    const accept = screen.getByRole("button", { name: "Accept" });
    expect(accept).toHaveProperty("disabled", false);
    await user.click(accept);
    expect(h.statuses()).toEqual(["accepted"]);
    await user.click(screen.getByTestId("organize-apply"));
    expect(h.started[0]!.operations.map((o) => o.destinationPath)).toEqual([`${ROOT}/K-1 Harbor Partners 2024.pdf`]);
  });

  it("still refuses a typed name that files cannot use", async () => {
    const user = userEvent.setup();
    harness([renameProposal(`${ROOT}/k1.pdf`, "tax_form", {})]);
    await user.click(screen.getByLabelText("Edit destination"));
    const input = screen.getByTestId("organize-inline-destination");
    await user.clear(input);
    await user.type(input, "K-1: 2024{Enter}");
    expect(screen.getByRole("button", { name: "Accept" })).toHaveProperty("disabled", true);
  });

  it("shows a rename to the file's own name as already in place, leaves it out of Apply's count and says Apply has nothing to do", async () => {
    const user = userEvent.setup();
    const same: OrganizeReviewOperation = { operationType: "rename", sourcePath: `${ROOT}/notes.pdf`, destinationPath: `${ROOT}/notes.pdf` };
    const h = harness([same, acme]);
    const rows = screen.getAllByTestId("organize-row");
    expect(within(rows[0]!).getByTestId("organize-row-in-place").textContent).toBe("Already in place");
    expect(within(rows[1]!).queryByTestId("organize-row-in-place")).toBeNull();
    await user.click(within(rows[0]!).getByRole("button", { name: "Accept" }));
    await user.click(within(rows[1]!).getByRole("button", { name: "Dismiss" }));
    const apply = screen.getByTestId("organize-apply");
    expect(apply.textContent).toBe("Apply");
    await user.click(apply);
    expect(h.started).toEqual([]);
    expect(h.warnings).toEqual(["Nothing to apply: every accepted file already has this name and place."]);
    // With a real change accepted beside it, only that one is counted and sent.
    await user.click(within(screen.getAllByTestId("organize-row")[1]!).getByRole("button", { name: "Undo" }));
    await user.click(within(screen.getAllByTestId("organize-row")[1]!).getByRole("button", { name: "Accept" }));
    expect(apply.textContent).toBe("Apply (1)");
    await user.click(apply);
    expect(h.started[0]!.operations.map((o) => o.sourcePath)).toEqual([`${ROOT}/scan-1.pdf`]);
  });

  // 300 key presses, each a render of the list: work that a loaded two-core machine does slowly, not a wait.
  it("keeps a long plan's DOM to the rows near the view, and j, x and k still reach, focus and select every row", async () => {
    // jsdom has no layout: the list reports a viewport of ten rows and scrolls where it is told.
    Object.defineProperty(HTMLElement.prototype, "clientHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("review-list") ? 460 : 0;
      },
    });
    // Its scrollable height is the height the list gives its rows.
    Object.defineProperty(HTMLElement.prototype, "scrollHeight", {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains("review-list") ? parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? "") || 0 : 0;
      },
    });
    const scrollTo = function (this: HTMLElement, options: ScrollToOptions) {
      this.scrollTop = options.top ?? this.scrollTop;
      this.dispatchEvent(new Event("scroll"));
    };
    (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo = scrollTo;
    try {
      const plan = invoicePlan(ROOT, 150);
      const h = harness(plan);
      // A key, and the frame in which the list draws the rows it scrolled to.
      const press = (key: string) =>
        act(async () => {
          h.key(key);
          await new Promise((resolve) => requestAnimationFrame(resolve));
        });
      const names = plan.map((operation) => operation.destinationPath!.slice(ROOT.length + 1));
      const rendered = () => screen.getAllByTestId("organize-row").length;
      expect(rendered()).toBeLessThan(60);
      const currentName = () => h.list.querySelector(".review-row-current [data-testid=organize-row-name]")?.textContent;
      // A click focuses the row it makes current, as in the window.
      const first = screen.getAllByTestId("organize-row")[0]!;
      first.focus();
      await act(async () => fireEvent.click(first));
      const reached = [currentName()];
      for (let i = 1; i < plan.length; i += 1) {
        await press("j");
        reached.push(currentName());
        expect([i, document.activeElement?.className]).toEqual([i, expect.stringContaining("review-row-current")]);
        if (i === 120) h.key("x");
      }
      expect(reached).toEqual(names);
      expect(rendered()).toBeLessThan(60);
      expect(screen.getByText("1 selected")).toBeTruthy();
      // Back to the top: the row selected far below stays selected while it is out of the DOM.
      for (let i = 1; i < plan.length; i += 1) await press("k");
      expect(currentName()).toBe(names[0]);
      expect(h.rowNames()).not.toContain(names[120]);
      await act(async () => h.key("y"));
      expect(h.drafts.at(-1)?.statusByOperationId[organizeOperationId(TOOL, 120, plan[120]!)]).toBe("accepted");
      expect(h.drafts.at(-1)?.statusByOperationId[organizeOperationId(TOOL, 0, plan[0]!)]).toBe("pending");
      // The name filter works on every row, not on those in the DOM.
      fireEvent.change(screen.getByLabelText("Filter by name"), { target: { value: "Vendor_149-" } });
      expect(h.rowNames()).toEqual([names[149]]);
    } finally {
      delete (HTMLElement.prototype as { clientHeight?: unknown }).clientHeight;
      delete (HTMLElement.prototype as { scrollHeight?: unknown }).scrollHeight;
      delete (HTMLElement.prototype as { scrollTo?: unknown }).scrollTo;
    }
  }, 120_000);
});

import { describe, expect, it } from "vitest";

import { createManualTimers } from "../../test-support/manual_timers";
import { DEFAULT_NAMING_SETTINGS } from "../../domain/naming";
import { NO_FILTERS, visibleRows } from "./filters";
import { createDoublePress, listKeyAction } from "./key_map";
import { buildExecutionRequest, organizeOperationId } from "../execution";
import { pathSafeNamingSettings } from "../plan";
import { displayRootOf, folderChainOf } from "./plan_paths";
import { nativeDelimiter, planAcceptAll, planAcceptOne, planAcceptSelected, planApply } from "./review_actions";
import {
  createDraftWriter,
  draftHasChanges,
  draftOf,
  restoredState,
  reviewDiffers,
  seedReview,
  type ReviewState,
} from "./review_state";
import type { DraftReview, EditedDestination, OperationRow, OrganizeReviewOperation, ReviewStatus } from "./review_types";
import { batchConflicts, createRowDeriver, deriveRows, displayedPathOf } from "./rows";
import { invoiceMetadata, invoicePlan, renameProposal } from "../../test-support/review_plans";
import { outcomeToast } from "./outcome";

const ROOT = "/clients/smith";
const TOOL = "call_1";

function rowsOf(
  operations: readonly OrganizeReviewOperation[],
  statuses: Record<number, ReviewStatus> = {},
  edits: Record<number, EditedDestination> = {},
  orders: Record<string, readonly string[]> = {},
): OperationRow[] {
  const id = (i: number) => organizeOperationId(TOOL, i, operations[i]!);
  return deriveRows({
    toolCallId: TOOL,
    operations,
    settings: DEFAULT_NAMING_SETTINGS,
    statusById: new Map(Object.entries(statuses).map(([i, s]) => [id(Number(i)), s])),
    editedDestinations: new Map(Object.entries(edits).map(([i, e]) => [id(Number(i)), e])),
    fieldOrderByKind: new Map(Object.entries(orders)),
    fallbackSettings: DEFAULT_NAMING_SETTINGS,
  });
}

const invoice = renameProposal(`${ROOT}/scan.pdf`, "invoice", { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5 });
const invoiceNoDate = renameProposal(`${ROOT}/nodate.pdf`, "invoice", { vendor_name: "Acme Corp", invoice_number: "INV-002" });
const vendorQuestion = renameProposal(`${ROOT}/q.pdf`, "invoice", { vendor_name: "Who?", invoice_date: "2024-01-01" });
const deletion = { operationType: "deleteFile", sourcePath: `${ROOT}/old.pdf`, destinationPath: `${ROOT}/other.pdf` } as const;
const move = { operationType: "move", sourcePath: `${ROOT}/a.pdf`, destinationPath: `${ROOT}/2024/a.pdf` } as const;

describe("rows of a plan", () => {
  it.each([
    ["a complete invoice", invoice, false, [] as string[], `${ROOT}/Acme_Corp-2024_03_05-INV_001-1234.50.pdf`],
    ["an invoice without its required date", invoiceNoDate, true, ["missing_metadata_for_rename"], undefined],
    ["a vendor name with a question mark", vendorQuestion, true, ["invalid_filename_characters"], undefined],
    ["a move into a new folder", move, false, [], `${ROOT}/2024/a.pdf`],
    ["a move to a name with a colon", { ...move, destinationPath: `${ROOT}/a:b.pdf` }, true, ["invalid_filename_characters"], undefined],
    ["a deletion", deletion, false, [], undefined],
  ])("%s", (_name, operation, blocked, codes, destination) => {
    const [row] = rowsOf([operation as OrganizeReviewOperation]);
    expect(row!.blocked).toBe(blocked);
    expect(row!.issues.map((issue) => issue.code)).toEqual(expect.arrayContaining(codes));
    if (destination !== undefined) expect(row!.destinationPath).toBe(destination);
  });

  it("shows a deletion by the path it trashes: the edited path, else the source, never the proposal's destination", () => {
    expect(displayedPathOf(rowsOf([deletion])[0]!)).toBe(`${ROOT}/old.pdf`);
    expect(displayedPathOf(rowsOf([deletion], {}, { 0: { path: `${ROOT}/edited.pdf` } })[0]!)).toBe(`${ROOT}/edited.pdf`);
  });

  it("applies one kind's field order to every operation of that kind", () => {
    const plan = invoicePlan(ROOT, 3);
    const rows = rowsOf(plan, {}, {}, { invoice: ["invoice_number", "vendor_name", "invoice_date", "total_amount"] });
    expect(rows.map((row) => row.editedDestinationPath)).toEqual([
      `${ROOT}/INV_0-Vendor_0-2024_03_05-100.00.pdf`,
      `${ROOT}/INV_1-Vendor_1-2024_03_05-101.00.pdf`,
      `${ROOT}/INV_2-Vendor_2-2024_03_05-102.00.pdf`,
    ]);
    expect(rows.every((row) => row.isEdited)).toBe(true);
    // The order the proposal already has changes nothing.
    const same = rowsOf(plan, {}, {}, { invoice: ["vendor_name", "invoice_date", "invoice_number", "total_amount"] });
    expect(same.some((row) => row.isEdited)).toBe(false);
  });

  it("composes a tax form again when its stored prefix went unresolved but the form is known", () => {
    const stale = renameProposal(`${ROOT}/w2.pdf`, "tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Acme", taxpayer_name: "Pat Doe" });
    const breakdown = stale.nameBreakdown!;
    const unresolved = {
      ...stale,
      nameBreakdown: {
        ...breakdown,
        segments: breakdown.segments.map((s) => (s.field === "schedule_prefix" ? { ...s, formattedValue: "?." } : s)),
      },
    };
    const [row] = rowsOf([unresolved]);
    expect(row!.blocked).toBe(false);
    expect(row!.destinationPath).toBe(`${ROOT}/1. 2024-W2-Acme-Pat_Doe.pdf`);
  });

  it("derived again after a change, hands back the untouched rows themselves and the changed ones as made afresh", () => {
    const plan = [...invoicePlan(ROOT, 3), invoiceNoDate];
    const id = (i: number) => organizeOperationId(TOOL, i, plan[i]!);
    const inputs = (statuses: [number, ReviewStatus][], edits: [number, EditedDestination][], orders: Record<string, readonly string[]>) => ({
      toolCallId: TOOL,
      operations: plan,
      settings: DEFAULT_NAMING_SETTINGS,
      statusById: new Map(statuses.map(([i, s]) => [id(i), s])),
      editedDestinations: new Map(edits.map(([i, e]) => [id(i), e])),
      fieldOrderByKind: new Map(Object.entries(orders)),
      fallbackSettings: DEFAULT_NAMING_SETTINGS,
    });
    const derive = createRowDeriver();
    const steps = [
      inputs([], [], {}),
      inputs([[1, "accepted"]], [], {}),
      inputs([[1, "accepted"]], [[2, { path: `${ROOT}/mine.pdf` }]], {}),
      inputs([[1, "dismissed"]], [[2, { path: `${ROOT}/mine.pdf` }]], { invoice: ["invoice_number", "vendor_name", "invoice_date", "total_amount"] }),
    ];
    const made = steps.map((step) => derive(step));
    // Each answer is the one a fresh derivation gives.
    steps.forEach((step, i) => expect(made[i]).toEqual(deriveRows(step)));
    const kept = (before: OperationRow[], after: OperationRow[]) => after.map((row, i) => row === before[i]);
    expect(kept(made[0]!, made[1]!)).toEqual([true, false, true, true]);
    expect(made[1]![1]!.status).toBe("accepted");
    expect(kept(made[1]!, made[2]!)).toEqual([true, true, false, true]);
    // A kind's field order touches every row of the kind.
    expect(kept(made[2]!, made[3]!)).toEqual([false, false, false, false]);
    expect(made[3]![3]!.blocked).toBe(true);
    // New settings make the proposals again.
    const other = derive({ ...steps[3]!, settings: { ...DEFAULT_NAMING_SETTINGS, delimiter: "_" } });
    expect(other[0]!.destinationPath).toBe(`${ROOT}/Vendor_0_2024_03_05_INV-0_100.00.pdf`);
  });
});

describe("batch conflicts over accepted moves and renames", () => {
  it.each([
    ["two accepted changes of one source (case and separator differ)", [move, { ...move, sourcePath: `${ROOT}\\A.pdf`, destinationPath: `${ROOT}/b/a.pdf` }], "duplicateSource"],
    ["A to B, then B to C", [move, { ...move, sourcePath: `${ROOT}/2024/a.pdf`, destinationPath: `${ROOT}/2025/a.pdf` }], "chainRename"],
    ["B to C, then A to B (not detected)", [{ ...move, sourcePath: `${ROOT}/2024/a.pdf`, destinationPath: `${ROOT}/2025/a.pdf` }, move], undefined],
  ])("%s", (_name, operations, code) => {
    const rows = rowsOf(operations as OrganizeReviewOperation[], { 0: "accepted", 1: "accepted" });
    const conflicts = batchConflicts(rows, ROOT);
    expect(conflicts.code).toBe(code);
    if (code) expect(conflicts.byRow.get(rows[0]!.id)).toContain(code);
    const plan = planApply({ rows, conflicts, disabled: false, toolCallId: TOOL, pickedRoot: ROOT });
    expect(plan.kind).toBe(code ? "warning" : "apply");
    if (code && plan.kind === "warning") expect(plan.warning).toBe(code === "chainRename" ? "applyBlockedChainRename" : "applyBlockedDuplicateSource");
  });

  it("ignores pending and dismissed rows", () => {
    const rows = rowsOf([move, move], { 0: "accepted", 1: "dismissed" });
    expect(batchConflicts(rows, ROOT).code).toBeUndefined();
  });
});

describe("accepting", () => {
  const plan = [invoice, invoiceNoDate, deletion, { ...deletion, sourcePath: `${ROOT}/old2.pdf` }] as OrganizeReviewOperation[];
  it.each([
    ["one blocked rename", () => planAcceptOne(rowsOf(plan)[1]!), { kind: "warning", warning: "acceptBlocked" }],
    ["one pending deletion", () => planAcceptOne(rowsOf(plan)[2]!), { kind: "accept", confirm: { scope: "acceptOne", count: 1 } }],
    ["a selection of only blocked rows", () => planAcceptSelected([rowsOf(plan)[1]!]), { kind: "warning", warning: "acceptSelectedBlocked" }],
    ["a selection with two deletions", () => planAcceptSelected(rowsOf(plan)), { kind: "accept", confirm: { scope: "acceptMany", count: 2 } }],
    ["all with a pending blocked rename", () => planAcceptAll(rowsOf(plan)), { kind: "warning", warning: "acceptAllBlocked" }],
    ["all once the blocked one is dismissed", () => planAcceptAll(rowsOf(plan, { 1: "dismissed" })), { kind: "accept", confirm: { scope: "acceptMany", count: 2 } }],
  ])("%s", (_name, run, expected) => {
    expect(run()).toMatchObject(expected);
  });

  it("accepts only the unblocked pending rows of a selection, and all keeps decided rows as they are", () => {
    const selected = planAcceptSelected(rowsOf(plan));
    expect(selected.kind === "accept" && selected.ids.length).toBe(3);
    const all = planAcceptAll(rowsOf(plan, { 1: "dismissed", 0: "accepted" }));
    expect(all.kind === "accept" && all.ids).toEqual(rowsOf(plan).slice(2).map((row) => row.id));
  });
});

describe("applying", () => {
  it("waits while any row is pending and refuses an accepted blocked row", () => {
    const pending = rowsOf([invoice, move], { 0: "accepted" });
    expect(planApply({ rows: pending, conflicts: batchConflicts(pending, ROOT), disabled: false, toolCallId: TOOL, pickedRoot: ROOT }).kind).toBe("nothing");
    const blocked = rowsOf([invoiceNoDate], { 0: "accepted" });
    expect(planApply({ rows: blocked, conflicts: batchConflicts(blocked, ROOT), disabled: false, toolCallId: TOOL, pickedRoot: ROOT })).toEqual({
      kind: "warning",
      warning: "applyBlocked",
    });
  });

  it("builds the request: resolved paths, the deletion's shown path, no-op renames dropped, the review as partial", () => {
    const noOp = { operationType: "rename", sourcePath: "same.pdf", destinationPath: "same.pdf" };
    const relativeMove = { operationType: "move", sourcePath: "a.pdf", destinationPath: "2024/a.pdf" };
    const rows = rowsOf([invoice, deletion, noOp, relativeMove, move], { 0: "accepted", 1: "accepted", 2: "accepted", 3: "accepted", 4: "dismissed" });
    const plan = planApply({ rows, conflicts: batchConflicts(rows, ROOT), disabled: false, toolCallId: TOOL, pickedRoot: ROOT });
    expect(plan.kind).toBe("apply");
    if (plan.kind !== "apply") return;
    expect(plan.operations).toEqual([
      { id: rows[0]!.id, operation: "rename", sourcePath: `${ROOT}/scan.pdf`, destinationPath: `${ROOT}/Acme_Corp-2024_03_05-INV_001-1234.50.pdf` },
      { id: rows[1]!.id, operation: "deleteFile", sourcePath: `${ROOT}/old.pdf` },
      { id: rows[3]!.id, operation: "move", sourcePath: `${ROOT}/a.pdf`, destinationPath: `${ROOT}/2024/a.pdf` },
    ]);
    expect(plan.confirmDeletions).toBe(true);
    expect(plan.review).toEqual({ acceptedOperations: rows.slice(0, 4).map((r) => r.id), dismissedOperations: [rows[4]!.id], action: "partial" });
  });

  it.each([
    ["only renames", [0], "applyBlockedRenameInvalidFilename"],
    ["only moves", [1], "applyBlockedMoveInvalidFilename"],
    ["both", [0, 1], "applyBlockedInvalidDestinationFilename"],
  ])("skips invalid destination names (%s)", (_name, bad, warning) => {
    const renameRows = rowsOf([{ operationType: "rename", sourcePath: `${ROOT}/r.pdf` }, move]).map((row, i) =>
      bad.includes(i) ? { ...row, status: "accepted" as const, editedDestinationPath: `${ROOT}/x:y.pdf` } : { ...row, status: "accepted" as const },
    );
    const build = buildExecutionRequest(renameRows, ROOT);
    expect(build.skippedRenames.length + build.skippedMoves.length).toBe(bad.length);
    const plan = planApply({ rows: renameRows, conflicts: { code: undefined, byRow: new Map() }, disabled: false, toolCallId: TOOL, pickedRoot: ROOT });
    expect(plan).toMatchObject({ warning });
  });

  it.each([
    [{ delimiter: "/", subdelimiter: "_", date_format: "" }, "-"],
    [{ delimiter: "\\", subdelimiter: "_", date_format: "" }, "-"],
    [{ delimiter: "", subdelimiter: "_", date_format: "" }, "-"],
    [{ delimiter: ".", subdelimiter: "_", date_format: "" }, "."],
  ])("hands the native side a usable delimiter (%o → %s)", (settings, expected) => {
    expect(nativeDelimiter(pathSafeNamingSettings(settings))).toBe(expected);
    expect(pathSafeNamingSettings({ ...settings, subdelimiter: "/" }).subdelimiter).toBe("_");
  });
});

describe("outcome toasts count final statuses", () => {
  const steps = (...statuses: string[]) => statuses.map((status) => ({ status }));
  it.each([
    ["success", { phase: "completed", result: { stepResults: steps("succeeded", "succeeded"), overallSuccess: true, rolledBack: false } }, "toastSuccess", { count: 2 }],
    ["partial", { phase: "completed", result: { stepResults: steps("succeeded", "succeeded", "failed"), overallSuccess: false, rolledBack: false } }, "toastPartialFailure", { succeeded: 2, total: 3, failed: 1 }],
    ["rolled back", { phase: "rolledBack", result: { stepResults: steps("rolledBack", "failed"), overallSuccess: false, rolledBack: true } }, "toastRolledBack", undefined],
    ["failed", { phase: "failed", message: "boom" }, "toastFailureGeneric", undefined],
    ["timed out after one step", { phase: "timedOut", result: { stepResults: steps("succeeded", "notAttempted"), overallSuccess: false, rolledBack: false } }, "toastTimedOutPartial", { succeeded: 1, total: 2 }],
    ["timed out, undone", { phase: "timedOut", result: { stepResults: steps("rolledBack", "notAttempted"), overallSuccess: false, rolledBack: true } }, "toastTimedOut", undefined],
  ])("%s", (_name, execution, key, values) => {
    const toast = outcomeToast(execution);
    expect(toast?.key).toBe(key);
    if (values) expect(toast).toMatchObject({ values });
  });
});

describe("the list's keyboard map", () => {
  it.each([
    [{ key: "j" }, { type: "move", by: 1, extend: false }],
    [{ key: "ArrowDown", shiftKey: true }, { type: "move", by: 1, extend: true }],
    [{ key: "k" }, { type: "move", by: -1, extend: false }],
    [{ key: "K", shiftKey: true }, { type: "move", by: -1, extend: true }],
    [{ key: "x" }, { type: "toggleSelection" }],
    [{ key: "Enter" }, { type: "toggleSelection" }],
    [{ key: "X", shiftKey: true }, { type: "clearSelection" }],
    [{ key: "Escape" }, { type: "clearSelection" }],
    [{ key: "a", ctrlKey: true }, { type: "selectAll" }],
    [{ key: "a", metaKey: true }, { type: "selectAll" }],
    [{ key: "A", shiftKey: true }, { type: "selectAll" }],
    [{ key: "A", ctrlKey: true, shiftKey: true }, { type: "acceptAll" }],
    [{ key: "Enter", ctrlKey: true }, { type: "apply" }],
    [{ key: "Enter", metaKey: true }, { type: "apply" }],
    [{ key: "y" }, { type: "accept" }],
    [{ key: "n" }, { type: "dismiss" }],
    [{ key: "u" }, { type: "undo" }],
    [{ key: "e" }, { type: "edit" }],
    [{ key: "o" }, { type: "openPress" }],
    [{ key: "a" }, undefined],
    [{ key: "q" }, undefined],
    [{ key: "j", altKey: true }, undefined],
  ])("%o", (input, action) => {
    expect(listKeyAction(input)).toEqual(action);
  });

  it("opens on a second O within 500 ms only", () => {
    const press = createDoublePress();
    expect([press(0), press(400), press(1000), press(1600), press(1700)]).toEqual([false, true, false, false, true]);
  });
});

describe("filters", () => {
  const rows = rowsOf([invoice, invoiceNoDate, move, deletion], { 2: "accepted" }, { 0: { path: `${ROOT}/zeta.pdf` } });
  it.each([
    ["name, case-insensitive, of the effective name", { name: "ZETA" }, [0]],
    ["type", { operationType: "move" as const }, [2]],
    ["blocked only", { blockedOnly: true }, [1]],
    ["edited only", { editedOnly: true }, [0]],
    ["pending only", { pendingOnly: true }, [0, 1, 3]],
    ["sort by name descending", { sort: "name" as const, descending: true }, [0, 3, 1, 2]],
    ["sort by status", { sort: "status" as const }, [0, 1, 3, 2]],
  ])("%s", (_name, filters, indices) => {
    expect(visibleRows(rows, { ...NO_FILTERS, ...filters }).map((row) => row.index)).toEqual(indices);
  });
});

describe("the plan's display root", () => {
  it.each([
    [[{ sourcePath: "/a/b/c.pdf", destinationPath: "/a/b/d/c.pdf" }], undefined, "/a/b"],
    [[{ sourcePath: "/a/b/c.pdf" }], undefined, "/a/b"],
    [[{ sourcePath: "C:\\A\\x.pdf", destinationPath: "C:\\A\\y.pdf" }], undefined, "C:/A"],
    [[{ sourcePath: "x/a.pdf", destinationPath: "x/b.pdf" }], undefined, "/x"],
    [[], "/root", ""],
  ])("%o", (operations, root, expected) => {
    expect(displayRootOf(operations, root)).toBe(expected);
  });
});

describe("the folders of a path shown as a tree", () => {
  it.each<[string, string, string, Array<[string, string]>]>([
    ["below the display root", "/c/Smith/2024/Bank/a.pdf", "/c/Smith", [["2024", "/c/Smith/2024"], ["Bank", "/c/Smith/2024/Bank"]]],
    ["directly in the display root", "/c/Smith/a.pdf", "/c/Smith", []],
    ["a display root with a trailing separator", "/A/B/c.pdf", "/A/", [["B", "/A/B"]]],
    ["outside the display root: every folder from the top", "/elsewhere/x/a.pdf", "/c/Smith", [["elsewhere", "/elsewhere"], ["x", "/elsewhere/x"]]],
    ["the file system's root as display root", "/a/b.pdf", "/", [["a", "/a"]]],
    ["no display root", "/r/s/a.pdf", "", [["r", "/r"], ["s", "/r/s"]]],
  ])("%s", (_name, path, root, expected) => {
    expect(folderChainOf(path, root).map((folder) => [folder.name, folder.path])).toEqual(expected);
  });
});

describe("drafts", () => {
  const plan = invoicePlan(ROOT, 3);
  const ids = plan.map((op, i) => organizeOperationId(TOOL, i, op));
  const stateWith = (statuses: Record<string, ReviewStatus>, edits: Record<string, EditedDestination> = {}): ReviewState => ({
    statusById: new Map(Object.entries(statuses)),
    changedLocally: new Set(Object.keys(statuses)),
    editedDestinations: new Map(Object.entries(edits)),
    fieldOrderByKind: new Map(),
  });

  it("seeds from the draft, else the tab's initial review, else the stored review", () => {
    const draft: DraftReview = { statusByOperationId: {}, initialAccepted: ["d"], initialDismissed: [] };
    const initial = { acceptedOperations: ["i"], dismissedOperations: [] };
    const stored = { acceptedOperations: ["s"], dismissedOperations: [] };
    expect(seedReview(draft, initial, stored).acceptedOperations).toEqual(["d"]);
    expect(seedReview(undefined, initial, stored).acceptedOperations).toEqual(["i"]);
    expect(seedReview(undefined, { acceptedOperations: [], dismissedOperations: [] }, stored).acceptedOperations).toEqual(["s"]);
  });

  it("round-trips statuses and edits through a draft and knows when it differs from its start", () => {
    const seed = { acceptedOperations: [ids[0]!], dismissedOperations: [] };
    const state = stateWith({ [ids[0]!]: "accepted", [ids[1]!]: "dismissed" }, { [ids[2]!]: { path: `${ROOT}/new.pdf` } });
    expect(reviewDiffers(state, seed, plan)).toBe(true);
    const draft = draftOf(state, seed, ids);
    expect(draftHasChanges(draft)).toBe(true);
    const restored = restoredState(JSON.parse(JSON.stringify(draft)) as DraftReview, seedReview(draft, undefined, undefined), plan);
    expect(Object.fromEntries(restored.statusById)).toEqual({ [ids[0]!]: "accepted", [ids[1]!]: "dismissed" });
    expect(restored.editedDestinations.get(ids[2]!)).toEqual({ path: `${ROOT}/new.pdf` });
    expect(reviewDiffers(stateWith({ [ids[0]!]: "accepted" }), seed, plan)).toBe(false);
    expect(draftHasChanges(draftOf(stateWith({ [ids[0]!]: "accepted" }), seed, ids))).toBe(false);
  });

  it("writes at once, again 300 ms after the last change, and on flush; stop drops what waits", async () => {
    const timers = createManualTimers();
    const written: number[] = [];
    const writer = createDraftWriter((draft) => written.push(Object.keys(draft.statusByOperationId).length), timers);
    const draft = (n: number): DraftReview => ({ statusByOperationId: Object.fromEntries(ids.slice(0, n).map((id) => [id, "accepted"])), initialAccepted: [], initialDismissed: [] });
    writer.change(draft(1));
    await timers.advance(200);
    writer.change(draft(2));
    await timers.advance(299);
    expect(written).toEqual([1, 2]);
    await timers.advance(1);
    expect(written).toEqual([1, 2, 2]);
    writer.change(draft(3));
    writer.flush();
    expect(written).toEqual([1, 2, 2, 3, 3]);
    await timers.advance(1000);
    writer.change(draft(1));
    writer.stop();
    await timers.advance(1000);
    expect(written).toEqual([1, 2, 2, 3, 3, 1]);
  });
});

it("uses one plan of invoices for every row's composed name", () => {
  expect(rowsOf([renameProposal(`${ROOT}/s.pdf`, "invoice", invoiceMetadata(7))])[0]!.destinationPath).toBe(`${ROOT}/Vendor_7-2024_03_05-INV_7-107.00.pdf`);
});

import { describe, expect, it } from "vitest";

import type { FileBankState } from "../../file-bank/state";
import { buildReviewOperations } from "../proposals/rename_proposals";
import { DEFAULT_NAMING_SETTINGS } from "../../domain/naming";
import { pathSafeNamingSettings } from "../plan";
import type { DraftReview } from "../review/review_types";
import { addToSelection, createRenamePlan, fallbackRoot, isShelvedName, selectionModel } from "./create_plan";
import { finishedRenames } from "../../test-support/finished_renames";
import { installStoredPlanTabReconciler, movedFileIds, planTabBankKey, reconcileFileBank, reconcileStoredPlanTabs } from "./organize_reconciler";
import { MAX_ORGANIZE_TABS, createOrganizeTabStore, openPlanTab, writeDraft, type OrganizePlanTabPayload } from "./organize_tabs";

const plan = (toolCallId: string, count = 2): OrganizePlanTabPayload => ({
  input: { operations: Array.from({ length: count }, (_, i) => ({ operationType: "rename", sourcePath: `/c/f${i}.pdf` })), pickedRoot: "/c" },
  pickedRoot: "/c",
  toolCallId,
});
const draft: DraftReview = { statusByOperationId: { a: "accepted" }, initialAccepted: [], initialDismissed: [] };

describe("plan tabs", () => {
  it("numbers plans from 1, counts their operations and updates a plan opened again instead of adding a tab", () => {
    const store = createOrganizeTabStore(() => 42);
    expect(openPlanTab(store, plan("call_a", 3))).toEqual({ ok: true });
    expect(openPlanTab(store, plan("call_b"))).toEqual({ ok: true });
    expect(store.getSnapshot().tabs).toEqual([
      { id: "call_a", planNumber: 1, opsCount: 3, createdAt: 42 },
      { id: "call_b", planNumber: 2, opsCount: 2, createdAt: 42 },
    ]);
    writeDraft(store, "call_a", draft);
    openPlanTab(store, plan("call_a", 5));
    expect(store.getSnapshot().tabs.map((tab) => [tab.id, tab.planNumber, tab.opsCount])).toEqual([
      ["call_a", 1, 5],
      ["call_b", 2, 2],
    ]);
    expect(store.getSnapshot().activeTabId).toBe("call_a");
    expect(store.loadPayload("call_a")?.draftReview).toEqual(draft);
    expect(store.getSnapshot().extra.nextPlanNumber).toBe(3);
  });

  it("refuses the 101st plan and opens nothing", () => {
    const store = createOrganizeTabStore();
    for (let i = 0; i < MAX_ORGANIZE_TABS; i++) expect(openPlanTab(store, plan(`call_${i}`, 1)).ok).toBe(true);
    expect(openPlanTab(store, plan("one_more", 1))).toEqual({ ok: false, reason: "tab-cap" });
    expect(store.getSnapshot().tabs).toHaveLength(MAX_ORGANIZE_TABS);
    expect(store.loadPayload("one_more")).toBeUndefined();
  });

  it("writes and removes a draft without touching the rest of the payload", () => {
    const store = createOrganizeTabStore();
    openPlanTab(store, { ...plan("call_a"), namingFieldSubset: ["vendor_name"] });
    writeDraft(store, "call_a", draft);
    expect(store.loadPayload("call_a")).toMatchObject({ draftReview: draft, namingFieldSubset: ["vendor_name"] });
    writeDraft(store, "call_a", undefined);
    expect(store.loadPayload("call_a")).not.toHaveProperty("draftReview");
    expect(store.loadPayload("call_a")?.namingFieldSubset).toEqual(["vendor_name"]);
  });
});

const completed = (path: string, fileId: string) => ({ localPath: path, status: "completed" as const, fileId, hasSidecar: false });
const bankOf = (...files: FileBankState["entries"][number]["files"]): FileBankState => ({
  entries: [{ localPath: "/c", files, status: "completed" }],
  isProcessing: false,
});

describe("the create-plan selection", () => {
  const bank = bankOf(
    completed("/c/a.pdf", "1"),
    completed("/c/b.pdf", "2"),
    completed("/c/zz_old.pdf", "3"),
    { localPath: "/c/bad.pdf", status: "failed", error: "x", hasSidecar: false },
    { localPath: "/c/busy.pdf", status: "processing", fileId: "5", hasSidecar: false },
  );
  it.each([
    ["a folder of three with one shelved file", ["/c/a.pdf", "/c/b.pdf", "/c/zz_old.pdf"], false, { included: 2, shelved: 1, failed: 0, waiting: false }],
    ["the same with shelved files included", ["/c/a.pdf", "/c/b.pdf", "/c/zz_old.pdf"], true, { included: 3, shelved: 0, failed: 0, waiting: false }],
    ["a failed file never takes part", ["/c/a.pdf", "/c/bad.pdf"], true, { included: 1, shelved: 0, failed: 1, waiting: false }],
    ["a file still processing holds creation back", ["/c/a.pdf", "/c/busy.pdf"], false, { included: 2, shelved: 0, failed: 0, waiting: true }],
  ])("%s", (_name, selection, includeShelved, expected) => {
    const model = selectionModel(selection, bank, includeShelved);
    expect({ included: model.included.length, shelved: model.shelvedExcluded, failed: model.failedExcluded, waiting: model.waiting }).toEqual(expected);
  });

  it.each([
    ["zz_old.pdf", true],
    ["/c/z_done.pdf", true],
    ["/c/zz_x.pdf", true],
    ["/c/a\\zz_x.pdf", false],
    ["/c/lazy_z.pdf", false],
    ["/zz_dir/a.pdf", false],
  ])("%s is shelved: %s", (path, shelved) => {
    expect(isShelvedName(path)).toBe(shelved);
  });

  it("keeps each picked path once, in picking order, and falls back to the first file's folder", () => {
    expect(addToSelection(["/c/b.pdf"], ["/c/a.pdf", "/c/b.pdf", "/c/a.pdf"])).toEqual(["/c/b.pdf", "/c/a.pdf"]);
    expect([fallbackRoot("/c/d/a.pdf"), fallbackRoot("/c/d\\a.pdf"), fallbackRoot("/a.pdf"), fallbackRoot("a.pdf")]).toEqual(["/c/d", "/c", "/", undefined]);
  });

  it("creates one rename per file under a manual tool call id, with the bank slice of the selected files", async () => {
    const payload = await createRenamePlan(["/c/a.pdf", "/c/b.pdf"], bank, {
      buildReviewOperations: async (operations) => operations.map((op) => ({ ...op, destinationPath: `${op.sourcePath}.new` })),
      newId: () => "0f8fad5b-d9cb-469f-a165-70867728950e",
    });
    expect(payload.toolCallId).toBe("manual-0f8fad5b-d9cb-469f-a165-70867728950e");
    expect(payload.pickedRoot).toBe("/c");
    expect(payload.input.operations).toEqual([
      { operationType: "rename", sourcePath: "/c/a.pdf", destinationPath: "/c/a.pdf.new" },
      { operationType: "rename", sourcePath: "/c/b.pdf", destinationPath: "/c/b.pdf.new" },
    ]);
    expect(payload.fileBankState?.entries[0]?.files.map((f) => f.localPath)).toEqual(["/c/a.pdf", "/c/b.pdf"]);
  });
});

describe("a plan from files that share one backend record", () => {
  it("holds exactly the files the dialog counts, in picking order, when the shelved copy's record settled first", async () => {
    // invoice-acme.pdf has the bytes of zz_invoice-old.pdf, which was hashed first: the backend holds one
    // document for both, named after the shelved copy, and the Acme file settles as its duplicate.
    const state = bankOf(
      completed("/c/zz_invoice-old.pdf", "rec-old"),
      { localPath: "/c/invoice-acme.pdf", status: "duplicate", fileId: "rec-old", canonicalFilename: "zz_invoice-old.pdf", hasSidecar: false },
      completed("/c/invoice-beta.pdf", "rec-beta"),
    );
    const selection = ["/c/invoice-acme.pdf", "/c/invoice-beta.pdf", "/c/zz_invoice-old.pdf"];
    const model = selectionModel(selection, state, false);
    expect([model.included, model.shelvedExcluded, model.waiting]).toEqual([["/c/invoice-acme.pdf", "/c/invoice-beta.pdf"], 1, false]);

    const extracted: Record<string, Record<string, unknown>> = {
      "rec-old": { vendor_name: "Old Vendor", invoice_date: "2023-01-01" },
      "rec-beta": { vendor_name: "Beta LLC", invoice_date: "2024-04-01", invoice_number: "B-77", total_amount: 99 },
    };
    const asked: string[][] = [];
    const naming = pathSafeNamingSettings(DEFAULT_NAMING_SETTINGS);
    const payload = await createRenamePlan(model.included, state, {
      buildReviewOperations: (operations, slice) =>
        buildReviewOperations(operations, slice, naming, async (files) => {
          asked.push(files.map((file) => file.fileId));
          return new Map(files.map((file) => [file.fileId, { version: 1 as const, classification: "invoice", metadata: { metadataType: "invoice", data: extracted[file.fileId] } }]));
        }),
      newId: () => "0f8fad5b-d9cb-469f-a165-70867728950e",
    });

    expect(payload.input.operations.map((op) => op.sourcePath)).toEqual(["/c/invoice-acme.pdf", "/c/invoice-beta.pdf"]);
    expect(asked).toEqual([["rec-old", "rec-beta"]]);
    expect(payload.fileBankState?.entries[0]?.files.map((file) => file.localPath)).toEqual(["/c/invoice-acme.pdf", "/c/invoice-beta.pdf"]);
    // One document, one extraction: the Acme file is named from the record it shares, never left out.
    expect(payload.input.operations.map((op) => op.destinationPath)).toEqual(["/c/Old_Vendor-2023_01_01.pdf", "/c/Beta_LLC-2024_04_01-B_77-99.00.pdf"]);
  });
});

describe("path reconciliation of the organize view", () => {
  it("moves the bank's paths, every open tab's stored bank and the backend's source paths", async () => {
    const tabs = createOrganizeTabStore();
    openPlanTab(tabs, { ...plan("call_a"), fileBankState: { entries: [{ localPath: "/c", files: [completed("/c/t.pdf", "tab-file")], status: "completed" }], isProcessing: false } });
    const bankUpdates: unknown[] = [];
    const written: [string, string][] = [];
    const write = async (fileId: string, path: string) => void written.push([fileId, path]);
    const updates = [
      { oldPath: "/c/a.pdf", newPath: "/c/2024/a.pdf" },
      { oldPath: "/c/t.pdf", newPath: "/c/T.pdf" },
    ];
    reconcileFileBank({ state: bankOf(completed("/c/a.pdf", "1"), completed("/c/b.pdf", "2")), updateFilePaths: (u) => bankUpdates.push(u) }, updates, write);
    expect(reconcileStoredPlanTabs(tabs, updates, write)).toEqual([planTabBankKey("call_a")]);
    await Promise.resolve();
    expect(bankUpdates).toHaveLength(1);
    expect(tabs.loadPayload("call_a")?.fileBankState?.entries[0]?.files[0]?.localPath).toBe("/c/T.pdf");
    expect(written.sort()).toEqual([
      ["1", "/c/2024/a.pdf"],
      ["tab-file", "/c/T.pdf"],
    ]);
  });
});

describe("path reconciliation of a shown file bank", () => {
  const state: FileBankState = {
    isProcessing: false,
    entries: [
      {
        localPath: "/r",
        status: "completed",
        files: [
          { localPath: "/r/a.pdf", fileId: "f1", status: "completed", hasSidecar: true },
          { localPath: "/r/sub/b.pdf", fileId: "f2", status: "completed", hasSidecar: true },
          { localPath: "/r/c.pdf", status: "pending", hasSidecar: false },
        ],
      },
    ],
  };

  it("moves the bank's paths and writes each moved file's source path", async () => {
    const updates = [{ oldPath: "/r/a.pdf", newPath: "/r/x/a-1.pdf" }, { oldPath: "/r/sub", newPath: "/r/2024" }, { oldPath: "/r/c.pdf", newPath: "/r/d.pdf" }];
    expect([...movedFileIds(state, updates)]).toEqual([["f1", "/r/x/a-1.pdf"], ["f2", "/r/2024/b.pdf"]]);
    const given: unknown[] = [];
    const written: unknown[] = [];
    reconcileFileBank({ state, updateFilePaths: (u) => void given.push(u) }, updates, async (id, path) => void written.push([id, path]));
    expect(given).toEqual([updates]);
    expect(written).toEqual([["f1", "/r/x/a-1.pdf"], ["f2", "/r/2024/b.pdf"]]);
  });
});

describe("plan tabs' stored banks and the execution store", () => {
  it("follow runs that end while the view is not mounted, each list once, with the backend's source paths", async () => {
    const { store, rename } = finishedRenames();
    const tabs = createOrganizeTabStore();
    const stored = { entries: [{ localPath: "/c", files: [completed("/c/A.pdf", "f-a"), completed("/c/B.pdf", "f-b")], status: "completed" as const }], isProcessing: false };
    openPlanTab(tabs, { ...plan("call_a"), fileBankState: stored });
    openPlanTab(tabs, plan("call_without_bank"));
    const written: [string, string][] = [];
    const write = async (fileId: string, path: string) => void written.push([fileId, path]);
    // Installed when the view first mounts; mounting again adds nothing.
    installStoredPlanTabReconciler(store, tabs, write);
    installStoredPlanTabReconciler(store, tabs, write);

    await rename("call-bc", "/c/B.pdf", "/c/C.pdf");
    await rename("call-ab", "/c/A.pdf", "/c/B.pdf");
    const tabPaths = () => tabs.loadPayload("call_a")?.fileBankState?.entries[0]?.files.map((file) => [file.localPath, "fileId" in file ? file.fileId : undefined]);
    expect(tabPaths()).toEqual([["/c/B.pdf", "f-a"], ["/c/C.pdf", "f-b"]]);
    expect(tabs.loadPayload("call_without_bank")).not.toHaveProperty("fileBankState");

    // The view mounts and its own bank takes the waiting lists; the tabs do not take them a second time.
    const bankUpdates: unknown[] = [];
    store.registerFileBankCallbacks({ bankKey: "organize:org-1", reconcile: (updates) => reconcileFileBank({ state: bankOf(), updateFilePaths: (u) => bankUpdates.push(u) }, updates, write) });
    expect(tabPaths()).toEqual([["/c/B.pdf", "f-a"], ["/c/C.pdf", "f-b"]]);
    expect(written).toEqual([
      ["f-b", "/c/C.pdf"],
      ["f-a", "/c/B.pdf"],
    ]);
    expect(bankUpdates).toEqual([]);
  });
});

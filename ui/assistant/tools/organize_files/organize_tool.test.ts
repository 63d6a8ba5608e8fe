import { describe, expect, it } from "vitest";

import type { FsPlan, GenerateFsPlanRequest } from "../../../bridge";
import type { FileBankState } from "../../../file-bank/state";
import type { NamingSettings } from "../../../domain/naming";
import type { OrganizeOperationInput } from "../../../organize/plan";
import { NO_PICKED_ROOT_MESSAGE, runOrganizeFiles, type OrganizeToolDependencies, type OrganizeToolSubaction } from "./organize_tool";
import type { SidecarEnvelope } from "../../../organize/proposals/sidecar_envelopes";
import { isReadyOrganizeResult, summarizeOrganizeResult } from "./tool_result";

const ROOT = "/clients/smith";

function bank(files: Array<{ path: string; fileId: string }>, root = ROOT): FileBankState {
  return {
    isProcessing: false,
    entries: [{ localPath: root, status: "completed", files: files.map((f) => ({ localPath: f.path, fileId: f.fileId, status: "completed", hasSidecar: true })) }],
  };
}

const invoice = { metadataType: "invoice", data: { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5 } };

function harness(options: { state?: FileBankState; envelopes?: Record<string, SidecarEnvelope>; plan?: (r: GenerateFsPlanRequest) => Promise<FsPlan>; settings?: NamingSettings } = {}) {
  const planRequests: GenerateFsPlanRequest[] = [];
  const envelopeCalls: string[][] = [];
  const reports: Array<[unknown, OrganizeToolSubaction]> = [];
  const deps: OrganizeToolDependencies = {
    conversationId: "conv-1",
    fileBankState: () => options.state,
    getOrgSettings: async () => options.settings,
    generateFsPlan: async (request) => {
      planRequests.push(request);
      return options.plan ? options.plan(request) : { id: "plan-1", steps: request.changes.map((c, i) => ({ id: `s${i}`, operation: "move", fromPath: c.fromPath, toPath: c.toPath, description: "" })), pickedRoot: request.pickedRoot, createdAt: "" };
    },
    fetchSidecarEnvelopes: async (files) => {
      envelopeCalls.push(files.map((f) => f.fileId));
      return new Map(files.map((f) => [f.fileId, options.envelopes?.[f.fileId]]));
    },
    report: (error, subaction) => void reports.push([error, subaction]),
  };
  return { run: (ops: OrganizeOperationInput[]) => runOrganizeFiles(ops, deps), planRequests, envelopeCalls, reports };
}

describe("organize_files", () => {
  it("an empty list returns only its message", async () => {
    expect(await harness().run([])).toEqual({ results: [], message: "No file organization changes were proposed." });
  });

  it.each([
    [
      "operations without any path and no file bank entries",
      [{}, {}],
      { results: [], message: "", preflight: { ready: false, issues: [{ code: "validation", message: "Cannot infer operation type: both sourcePath and destinationPath are missing" }] } },
      "prepare-no-root",
    ],
    [
      "a single rename of one file",
      [{ operationType: "rename", sourcePath: "/clients/smith/a.pdf" }],
      {
        results: [{ operationType: "rename", status: "dismissed", sourcePath: "/clients/smith/a.pdf" }],
        message: "",
        preflight: { ready: false, issues: [{ code: "noPickedRoot", message: NO_PICKED_ROOT_MESSAGE }] },
      },
      undefined,
    ],
  ] as const)("no picked root: %s", async (_name, ops, expected, reported) => {
    const h = harness({ state: { entries: [], isProcessing: false } });
    expect(await h.run(ops as unknown as OrganizeOperationInput[])).toEqual(expected);
    expect(h.reports.map(([, subaction]) => subaction)).toEqual(reported ? [reported] : []);
    expect(h.planRequests).toEqual([]);
  });

  it("refuses a nameBreakdown sent by the model before anything else", async () => {
    const result = await harness({ state: bank([]) }).run([{ operationType: "rename", sourcePath: "a.pdf", nameBreakdown: { segments: [] } } as never]);
    expect(result.preflight?.ready).toBe(false);
    expect(result.preflight?.issues).toEqual([
      {
        code: "validation",
        message:
          "operation[0]: nameBreakdown is not supported. Do not send nameBreakdown — the app derives naming segments from sidecar metadata. Use operationType rename with sourcePath only, then Manual takeover in chat.",
      },
    ]);
    expect(result.pickedRoot).toBe(ROOT);
  });

  it("two renames of the same file, differing in case and separators, are a duplicate source and no plan is asked for", async () => {
    const h = harness({ state: bank([]) });
    const result = await h.run([
      { operationType: "rename", sourcePath: "/clients/smith/A.pdf", destinationPath: "/clients/smith/x.pdf" },
      { operationType: "rename", sourcePath: "\\clients\\smith\\a.pdf", destinationPath: "/clients/smith/y.pdf" },
    ]);
    expect(result.preflight?.ready).toBe(false);
    expect(result.preflight?.issues.map((i) => i.code)).toEqual(["duplicateSource"]);
    expect(h.planRequests).toEqual([]);
  });

  it("a move A→B then B→C is one chain; two moves to one destination stay ready and are planned", async () => {
    const chain = await harness({ state: bank([]) }).run([
      { sourcePath: "a/one.pdf", destinationPath: "b/one.pdf" },
      { sourcePath: "b/one.pdf", destinationPath: "c/one.pdf" },
    ]);
    expect(chain.preflight).toEqual({
      ready: false,
      issues: [{ code: "chainRename", message: "Rename chain detected (e.g. A→B then B→C); use one operation with the final destination path" }],
    });

    const h = harness({ state: bank([]) });
    const shared = await h.run([
      { sourcePath: "a/one.pdf", destinationPath: "x/one.pdf" },
      { sourcePath: "b/one.pdf", destinationPath: "x/one.pdf" },
    ]);
    expect(shared.preflight?.ready).toBe(true);
    expect(shared.preflight?.issues.map((i) => i.code)).toEqual(["duplicateDestination"]);
    expect(h.planRequests).toHaveLength(1);
    expect(shared.planId).toBe("plan-1");
    expect(shared.planStepCount).toBe(2);
  });

  it("a move's destination name follows the conventions in results and plan, while the review keeps the model's", async () => {
    const h = harness({ state: bank([]) });
    const result = await h.run([
      { sourcePath: "/clients/smith/inbox/scan1.pdf", destinationPath: "/clients/smith/2024/Invoice March 2024.pdf" },
      { destinationPath: "2024 Tax Docs" },
    ]);
    expect(result.results).toEqual([
      { operationType: "move", status: "dismissed", sourcePath: "/clients/smith/inbox/scan1.pdf", destinationPath: "/clients/smith/2024/Invoice-March-2024.pdf" },
      { operationType: "createDirectory", status: "dismissed", destinationPath: "/clients/smith/2024-Tax-Docs" },
    ]);
    expect(h.planRequests).toEqual([
      { changes: [{ fromPath: "/clients/smith/inbox/scan1.pdf", toPath: "/clients/smith/2024/Invoice-March-2024.pdf" }], pickedRoot: ROOT },
    ]);
    expect(result.reviewOperations?.[0]?.destinationPath).toBe("/clients/smith/2024/Invoice March 2024.pdf");
    expect(result.message).toBe("Prepared file organization proposals. Planned moves were validated. No file changes have been applied.");
    expect(isReadyOrganizeResult(result)).toBe(true);
    expect(summarizeOrganizeResult(result)).toBe("organize_files: 2 operations queued for human review (ready)");
  });

  it("composes a rename from the matched file's sidecar; a same-folder move becomes a rename", async () => {
    const h = harness({
      state: bank([{ path: "/clients/smith/scan1.PDF", fileId: "f1" }, { path: "/clients/smith/inbox/scan2.pdf", fileId: "f2" }]),
      envelopes: { f1: { version: 1, classification: "invoice", confidence: 0.95, metadata: JSON.stringify(invoice) } },
    });
    const result = await h.run([{ operationType: "rename", sourcePath: "scan1.PDF" }, { sourcePath: "inbox/scan2.pdf", destinationPath: "inbox/other.pdf" }]);
    expect(h.envelopeCalls).toEqual([["f1", "f2"]]);
    const [composed, inferred] = result.reviewOperations ?? [];
    expect(composed).toMatchObject({ operationType: "rename", sourcePath: "scan1.PDF", destinationPath: "Acme_Corp-2024_03_05-INV_001-1234.50.pdf", metadataType: "invoice" });
    expect(composed?.nameBreakdown?.extension).toBe(".pdf");
    expect(composed?.nameBreakdown?.availableSegments?.length).toBeGreaterThan(0);
    expect(composed).not.toHaveProperty("proposeNameStatus");
    // No envelope: a rename to its own destination.
    expect(inferred).toEqual({ operationType: "rename", sourcePath: "inbox/scan2.pdf", destinationPath: "inbox/other.pdf" });
    expect(result.results.map((r) => r.operationType)).toEqual(["rename", "rename"]);
    expect(result.message).toBe(
      "Prepared rename proposals from sidecar metadata. No file changes have been applied — the user should click Manual takeover in chat to edit names and apply.",
    );
    expect(h.planRequests).toEqual([]);
  });

  it.each([
    ["multiform_pdf", { version: 1, classification: "multiform_pdf", metadata: { data: {} } }, "multiform_pdf"],
    ["a kind without template", { version: 1, classification: "check", metadata: { data: {} } }, "no_template"],
    ["metadata that is no JSON", { version: 1, classification: "nonsense_kind", metadata: "{not json" }, "no_template"],
  ] as const)("%s stays a rename to its own path with its status", async (_name, envelope, status) => {
    const h = harness({ state: bank([{ path: "/clients/smith/a.pdf", fileId: "f1" }]), envelopes: { f1: envelope as SidecarEnvelope } });
    const result = await h.run([{ operationType: "rename", sourcePath: "/clients/smith/a.pdf" }]);
    expect(result.reviewOperations?.[0]).toMatchObject({ destinationPath: "/clients/smith/a.pdf", proposeNameStatus: status });
  });

  it("a tax form carries its completeness snapshot and an unresolved prefix keeps its own path", async () => {
    const h = harness({
      state: bank([{ path: "/clients/smith/k.pdf", fileId: "f1" }]),
      envelopes: { f1: { version: 1, classification: "tax_form", confidence: 0.9, metadata: { data: { form_name: "1098", tax_year: 2024, issuer_name: "Big Bank" } } } },
    });
    const [review] = (await h.run([{ operationType: "rename", sourcePath: "/clients/smith/k.pdf" }])).reviewOperations ?? [];
    expect(review?.proposeNameStatus).toBe("unresolved_schedule_prefix");
    expect(review?.destinationPath).toBe("/clients/smith/k.pdf");
    expect(review?.renameCompletenessSnapshot?.form_name).toBe("1098");
    expect(review?.renameCompletenessSnapshot?.fieldPresent?.["issuer_name"]).toBe(true);
  });

  it("renamePreferences with an unknown key on an invoice are refused, naming the key and kind", async () => {
    const h = harness({ state: bank([{ path: "/clients/smith/a.pdf", fileId: "f1" }]), envelopes: { f1: { version: 1, classification: "invoice", metadata: invoice } } });
    const result = await h.run([{ operationType: "rename", sourcePath: "/clients/smith/a.pdf", renamePreferences: { segmentFieldOrder: ["vendor_name", "colour"] } }]);
    expect(result.preflight).toEqual({
      ready: false,
      issues: [{ code: "validation", message: "operation[0]: renamePreferences references unknown field keys for metadata type 'invoice': colour" }],
    });
    expect(result.reviewOperations).toBeUndefined();
  });

  it("a native plan error becomes one validation issue with its message and is reported", async () => {
    const h = harness({ state: bank([]), plan: () => Promise.reject({ PlanValidation: "Source file does not exist: /clients/smith/gone.pdf" }) });
    const result = await h.run([{ sourcePath: "gone.pdf", destinationPath: "x/gone.pdf" }]);
    expect(result.preflight).toEqual({ ready: false, issues: [{ code: "validation", message: "Source file does not exist: /clients/smith/gone.pdf" }] });
    expect(result.results).toHaveLength(1);
    expect(result.pickedRoot).toBe(ROOT);
    expect(h.reports.map(([, s]) => s)).toEqual(["generate-fs-plan"]);
    expect(summarizeOrganizeResult(result)).toBe("organize_files: 1 operations queued for human review (not-ready (1 issues))");
  });

  it("a slash delimiter in the settings never splits names into folders", async () => {
    const h = harness({ state: bank([]), settings: { delimiter: "/", subdelimiter: "_", date_format: "{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}" } });
    const result = await h.run([{ sourcePath: "a.pdf", destinationPath: "x/Invoice March 2024.pdf" }]);
    expect(result.results[0]?.destinationPath).toBe("/clients/smith/x/Invoice-March-2024.pdf");
  });
});

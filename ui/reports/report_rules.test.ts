import { describe, expect, it } from "vitest";

import type { FileBankFile, FileBankState } from "../file-bank/state";
import { blockedReason, reportFlags, slotFigures, type ReportRuleInput, type SlotFigures } from "./report_rules";

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

function figures(usable: number, extra: Partial<SlotFigures> = {}): SlotFigures {
  const files = Array.from({ length: usable }, (_, i) => ({ localPath: `/f/${i}.pdf`, fileId: id(i), hasSidecar: false }));
  return { inBank: true, total: usable, processed: usable, failed: 0, inProgress: 0, usable: files, ...extra };
}

const ready: ReportRuleInput = {
  priorFolder: "/c/A 2023",
  currentFolder: "/c/A 2024",
  prior: figures(2),
  current: figures(3),
  processing: false,
  yearOrderMessage: null,
  phase: "idle",
  report: null,
};

describe("the blocked reason", () => {
  it.each([
    ["none when both folders are processed", {}, null],
    ["the year order first", { yearOrderMessage: "swapped", prior: figures(0, { failed: 1 }) }, { key: "yearOrder", text: "swapped" }],
    ["one failed file in either folder", { current: figures(3, { failed: 1 }) }, { key: "blockedFailedFiles", count: 1 }],
    ["failed files counted over both folders", { prior: figures(1, { failed: 2 }), current: figures(1, { failed: 1 }) }, { key: "blockedFailedFiles", count: 3 }],
    ["no usable file in one folder", { prior: figures(0) }, { key: "blockedNoFileIds" }],
    ["201 usable files in one folder", { current: figures(201) }, { key: "blockedTooManyFiles", max: 200 }],
    ["200 usable files are allowed", { prior: figures(200), current: figures(200) }, null],
    ["processing last", { processing: true }, { key: "processingFiles" }],
  ] as const)("%s", (_what, change, reason) => expect(blockedReason({ ...ready, ...change })).toEqual(reason));
});

describe("the flags", () => {
  it.each([
    ["ready and idle: Generate in the header", {}, { generateReportDisabled: false, showHeaderGenerate: true, showReportActions: false, showStartOver: true }],
    ["a folder missing", { currentFolder: null, current: figures(0, { inBank: false }) }, { generateReportDisabled: true, retryReportDisabled: true, showHeaderGenerate: false, showStartOver: true }],
    ["nothing chosen", { priorFolder: null, currentFolder: null, prior: figures(0, { inBank: false }), current: figures(0, { inBank: false }) }, { showStartOver: false, showHeaderActions: false }],
    ["generating", { phase: "generating" }, { generateReportDisabled: true, retryReportDisabled: false, showHeaderGenerate: false }],
    ["a report with every file ready", { phase: "report", report: {} as never }, { showReportActions: true, showHeaderGenerate: false, showHeaderActions: true }],
    ["a report while a file is not ready", { phase: "report", report: {} as never, current: figures(3, { total: 4 }) }, { showReportActions: false }],
    ["blocked by failed files", { phase: "error", prior: figures(2, { failed: 1, total: 3 }) }, { generateReportDisabled: true, retryReportDisabled: true }],
  ] as const)("%s", (_what, change, expected) => expect(reportFlags({ ...ready, ...change })).toMatchObject(expected));
});

describe("slot figures", () => {
  const files: FileBankFile[] = [
    { localPath: "/c/A 2024/a.pdf", status: "completed", fileId: id(1), hasSidecar: false },
    { localPath: "/c/A 2024/b.pdf", status: "duplicate", fileId: id(2), canonicalFilename: "a.pdf", hasSidecar: false },
    { localPath: "/c/A 2024/c.pdf", status: "processing", fileId: id(3), hasSidecar: true },
    { localPath: "/c/A 2024/d.pdf", status: "failed", error: "x", hasSidecar: false },
    { localPath: "/c/A 2024/e.pdf", status: "uploading", hasSidecar: false },
  ];
  const state: FileBankState = { entries: [{ localPath: "/c/A 2024", files, status: "processing" }], isProcessing: true };

  it("count the folder's files by status; a file with a sidecar is usable while processing", () => {
    const f = slotFigures(state, "/c/A 2024/");
    expect({ ...f, usable: f.usable.map((u) => u.fileId) }).toEqual({
      inBank: true,
      total: 5,
      processed: 2,
      failed: 1,
      inProgress: 2,
      usable: [id(1), id(2), id(3)],
    });
    expect(slotFigures(state, "/c/B 2024")).toMatchObject({ inBank: false, total: 0, usable: [] });
  });
});

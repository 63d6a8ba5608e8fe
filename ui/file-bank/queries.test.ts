import { describe, expect, it } from "vitest";

import {
  accessibleFileIds,
  failedPaths,
  fileIdToPath,
  hasActiveWork,
  isFileAccessible,
  isFileFailed,
  isFileInFlight,
  isSidecarCurrent,
  subsetForPaths,
  toStoredFileBank,
  unavailablePaths,
} from "./queries";
import type { FileBankFile, FileBankState } from "./state";

const files: Record<string, FileBankFile> = {
  pending: { localPath: "/d/pending.pdf", hasSidecar: true, status: "pending" },
  uploading: { localPath: "/d/uploading.pdf", hasSidecar: false, status: "uploading" },
  processing: { localPath: "/d/processing.pdf", hasSidecar: false, status: "processing", fileId: "f-proc" },
  processingWithSidecar: { localPath: "/d/proc-sidecar.pdf", hasSidecar: true, status: "processing", fileId: "f-proc-sc" },
  completed: { localPath: "/d/completed.pdf", hasSidecar: false, status: "completed", fileId: "f-done" },
  duplicate: { localPath: "/d/duplicate.pdf", hasSidecar: false, status: "duplicate", fileId: "f-dup", canonicalFilename: "o.pdf" },
  failed: { localPath: "/d/failed.pdf", hasSidecar: false, status: "failed", error: "boom" },
  failedWithSidecar: { localPath: "/d/failed-sc.pdf", hasSidecar: true, status: "failed", error: "x", fileId: "f-failed-sc" },
};

describe("file tests", () => {
  it.each([
    ["pending", true, false],
    ["uploading", true, false],
    ["processing", true, false],
    ["processingWithSidecar", true, true],
    ["completed", false, true],
    ["duplicate", false, true],
    ["failed", false, false],
    // Reconnected with a local sidecar, but its processing failed: not offered to the assistant.
    ["failedWithSidecar", false, false],
  ])("%s: in flight %s, accessible %s", (name, inFlight, accessible) => {
    const file = files[name]!;
    expect(isFileInFlight(file)).toBe(inFlight);
    expect(isFileAccessible(file)).toBe(accessible);
  });

  it("a pending file with a sidecar but no id is not accessible", () => {
    expect(isFileAccessible(files["pending"]!)).toBe(false);
  });
});

describe("isSidecarCurrent", () => {
  it.each([
    [true, "invoice", "v1", true],
    [false, "invoice", "v1", false],
    [true, "invoice", "v0", false],
    [true, "invoice", undefined, false],
    [true, "not_a_kind", "v1", false],
    [true, null, "v1", false],
    [true, "constructor", "v1", false],
  ])("sidecar %s, kind %s, version %s: %s", (hasSidecar, kind, version, current) => {
    expect(isSidecarCurrent(hasSidecar, kind, version)).toBe(current);
  });
});

const state: FileBankState = {
  entries: [
    { localPath: "/d", files: [files["completed"]!, files["failed"]!, files["processingWithSidecar"]!], status: "processing" },
    { localPath: "/e.pdf", files: [{ localPath: "/e.pdf", hasSidecar: false, status: "duplicate", fileId: "f-e", canonicalFilename: "e0.pdf" }], status: "completed" },
    { localPath: "/g", files: [files["pending"]!], status: "processing" },
  ],
  isProcessing: true,
};

describe("queries over a file bank", () => {
  it("accessibleFileIds maps each given accessible path to its id", () => {
    expect(accessibleFileIds(state, ["/d/completed.pdf", "/d/failed.pdf", "/d/proc-sidecar.pdf", "/e.pdf", "/d/pending.pdf", "/nope"])).toEqual(
      new Map([
        ["/d/completed.pdf", "f-done"],
        ["/d/proc-sidecar.pdf", "f-proc-sc"],
        ["/e.pdf", "f-e"],
      ]),
    );
  });

  it("isFileFailed and failedPaths, with paths trimmed and blanks left out", () => {
    expect(isFileFailed("/d/failed.pdf", state)).toBe(true);
    expect(isFileFailed("/d/completed.pdf", state)).toBe(false);
    expect(failedPaths(["  /d/failed.pdf ", "", "   ", "/d/completed.pdf", "/nope"], state)).toEqual(["/d/failed.pdf"]);
  });

  it("unavailablePaths lists the given paths without an accessible file", () => {
    expect(unavailablePaths([" /d/completed.pdf", "/d/failed.pdf", "", "/d/pending.pdf", "/nope"], state)).toEqual([
      "/d/failed.pdf",
      "/d/pending.pdf",
      "/nope",
    ]);
  });

  it("subsetForPaths keeps the given files, drops entries left empty and recomputes the flag", () => {
    expect(subsetForPaths(state, ["/d/completed.pdf", "/e.pdf"])).toEqual({
      entries: [
        { localPath: "/d", files: [files["completed"]], status: "processing" },
        state.entries[1],
      ],
      isProcessing: false,
    });
    expect(subsetForPaths(state, ["/d/pending.pdf"]).isProcessing).toBe(true);
    expect(subsetForPaths(state, [])).toEqual({ entries: [], isProcessing: false });
  });

  it("fileIdToPath maps every accessible file's id to its path", () => {
    expect(fileIdToPath(state)).toEqual(
      new Map([
        ["f-done", "/d/completed.pdf"],
        ["f-proc-sc", "/d/proc-sidecar.pdf"],
        ["f-e", "/e.pdf"],
      ]),
    );
  });

  it("hasActiveWork", () => {
    expect(hasActiveWork([])).toBe(false);
    expect(hasActiveWork([{ localPath: "/d", files: [], status: "discovering" }])).toBe(true);
    expect(hasActiveWork([{ localPath: "/d", files: [files["completed"]!], status: "completed" }])).toBe(false);
    expect(hasActiveWork([{ localPath: "/d", files: [files["uploading"]!], status: "processing" }])).toBe(true);
  });
});

describe("toStoredFileBank", () => {
  it.each<[string, FileBankState, ReturnType<typeof toStoredFileBank>]>([
    [
      "drops pending and uploading files, the cancel key and the pending scan",
      {
        entries: [
          {
            localPath: "/d",
            files: [files["pending"]!, files["uploading"]!, files["processing"]!, files["completed"]!],
            status: "processing",
            uploadCancelKey: "k",
          },
        ],
        isProcessing: true,
        pendingScan: {
          localPath: "/p",
          includedFiles: [],
          includeSubfolders: false,
          analysis: { includedCountByExtension: {}, excludedCountByExtension: {}, symlinkCount: 0, subdirectoryCount: 0, totalIncluded: 0, totalExcluded: 0 },
        },
      },
      { entries: [{ localPath: "/d", files: [files["processing"]!, files["completed"]!], status: "processing" }], isProcessing: true },
    ],
    [
      "drops entries left without files, and entries that had none",
      {
        entries: [
          { localPath: "/d", files: [files["uploading"]!], status: "processing" },
          { localPath: "/e", files: [], status: "discovering" },
          { localPath: "/f", files: [files["duplicate"]!], status: "completed" },
        ],
        isProcessing: true,
      },
      { entries: [{ localPath: "/f", files: [files["duplicate"]!], status: "completed" }], isProcessing: false },
    ],
    [
      "a failed entry stays failed",
      { entries: [{ localPath: "/d", files: [files["failed"]!, files["completed"]!], status: "failed" }], isProcessing: false },
      { entries: [{ localPath: "/d", files: [files["failed"]!, files["completed"]!], status: "failed" }], isProcessing: false },
    ],
    [
      "an entry whose only kept file failed is stored as failed, not completed",
      { entries: [{ localPath: "/d", files: [files["uploading"]!, files["failed"]!], status: "processing" }], isProcessing: true },
      { entries: [{ localPath: "/d", files: [files["failed"]!], status: "failed" }], isProcessing: false },
    ],
    [
      "a mixed entry of finished and failed files that was not failed is stored as completed",
      { entries: [{ localPath: "/d", files: [files["completed"]!, files["failed"]!], status: "completed" }], isProcessing: false },
      { entries: [{ localPath: "/d", files: [files["completed"]!, files["failed"]!], status: "completed" }], isProcessing: false },
    ],
    [
      "a mixed entry whose processing ended while it was shown as processing is stored as completed",
      { entries: [{ localPath: "/d", files: [files["duplicate"]!, files["failed"]!, files["uploading"]!], status: "processing" }], isProcessing: true },
      { entries: [{ localPath: "/d", files: [files["duplicate"]!, files["failed"]!], status: "completed" }], isProcessing: false },
    ],
    [
      "an entry of finished files whose upload was interrupted is stored as completed",
      { entries: [{ localPath: "/d", files: [files["uploading"]!, files["completed"]!], status: "processing" }], isProcessing: true },
      { entries: [{ localPath: "/d", files: [files["completed"]!], status: "completed" }], isProcessing: false },
    ],
  ])("%s", (_name, input, stored) => {
    expect(toStoredFileBank(input)).toEqual(stored);
  });
});

import { describe, expect, it } from "vitest";

import { createInitialFileBankState, fileBankReducer } from "./reducer";
import type { EntryStatus, FileBankAction, FileBankEntry, FileBankFile, FileBankState, PendingScan } from "./state";

// Builders of files in each status.
const pending = (localPath: string, hasSidecar = false): FileBankFile => ({ localPath, hasSidecar, status: "pending" });
const uploading = (localPath: string, hasSidecar = false): FileBankFile => ({ localPath, hasSidecar, status: "uploading" });
const processing = (localPath: string, fileId: string, extra: { substatus?: "classifying" | "parsing" | "rehydrating"; hasSidecar?: boolean } = {}): FileBankFile => ({
  localPath,
  hasSidecar: extra.hasSidecar ?? false,
  status: "processing",
  fileId,
  ...(extra.substatus !== undefined ? { substatus: extra.substatus } : {}),
});
const completed = (localPath: string, fileId: string, hasSidecar = false): FileBankFile => ({ localPath, hasSidecar, status: "completed", fileId });
const failed = (localPath: string, error: string, fileId?: string, hasSidecar = false): FileBankFile => ({
  localPath,
  hasSidecar,
  status: "failed",
  error,
  ...(fileId !== undefined ? { fileId } : {}),
});
const duplicate = (localPath: string, fileId: string, canonicalFilename: string): FileBankFile => ({
  localPath,
  hasSidecar: false,
  status: "duplicate",
  fileId,
  canonicalFilename,
});

function entry(localPath: string, files: FileBankFile[], status: EntryStatus, extra: Partial<FileBankEntry> = {}): FileBankEntry {
  return { localPath, files, status, ...extra };
}

function bank(isProcessing: boolean, entries: FileBankEntry[], pendingScan?: PendingScan): FileBankState {
  return { entries, isProcessing, ...(pendingScan !== undefined ? { pendingScan } : {}) };
}

const analysis = {
  includedCountByExtension: { pdf: 1 },
  excludedCountByExtension: {},
  symlinkCount: 0,
  subdirectoryCount: 0,
  totalIncluded: 1,
  totalExcluded: 0,
};
const scanOf = (localPath: string): PendingScan => ({
  localPath,
  includedFiles: [{ path: `${localPath}/a.pdf`, hasSidecar: false }],
  analysis,
  includeSubfolders: false,
});

type Case = [name: string, before: FileBankState, action: FileBankAction, after: FileBankState | "unchanged"];

/** Frozen deeply, so that a reducer writing into its input throws. */
function frozen<T>(value: T): T {
  if (typeof value === "object" && value !== null && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const inner of Object.values(value)) frozen(inner);
  }
  return value;
}

function runCases(cases: Case[]) {
  it.each(cases)("%s", (_name, before, action, after) => {
    const next = fileBankReducer(frozen(before), frozen(action));
    if (after === "unchanged") expect(next).toBe(before);
    else {
      expect(next).not.toBe(before);
      expect(next).toEqual(after);
    }
  });
}

const empty = createInitialFileBankState();

describe("initial state", () => {
  it("has no entries, no work and no pending scan", () => {
    expect(empty).toEqual({ entries: [], isProcessing: false });
  });
  it("takes a stored file bank over", () => {
    const stored = { entries: [entry("/d/a.pdf", [processing("/d/a.pdf", "f1")], "processing")], isProcessing: true };
    expect(createInitialFileBankState(stored)).toEqual(stored);
  });
});

describe("SCAN_STARTED", () => {
  runCases([
    ["adds a discovering entry", empty, { type: "SCAN_STARTED", localPath: "/d" }, bank(true, [entry("/d", [], "discovering")])],
    [
      "a second scan of the same folder adds no second entry",
      bank(true, [entry("/d", [], "discovering")]),
      { type: "SCAN_STARTED", localPath: "/d" },
      "unchanged",
    ],
    [
      "appends after the existing entries",
      bank(false, [entry("/e", [completed("/e/x.pdf", "f1")], "completed")]),
      { type: "SCAN_STARTED", localPath: "/d" },
      bank(true, [entry("/e", [completed("/e/x.pdf", "f1")], "completed"), entry("/d", [], "discovering")]),
    ],
    [
      "drops a pending scan of the same path",
      bank(false, [], scanOf("/d")),
      { type: "SCAN_STARTED", localPath: "/d" },
      bank(true, [entry("/d", [], "discovering")]),
    ],
    [
      "keeps a pending scan of another path",
      bank(false, [], scanOf("/other")),
      { type: "SCAN_STARTED", localPath: "/d" },
      bank(true, [entry("/d", [], "discovering")], scanOf("/other")),
    ],
  ]);
});

describe("SCAN_COMPLETED", () => {
  runCases([
    [
      "gives the entry one pending file per scan row, in scan order",
      bank(true, [entry("/d", [], "discovering")]),
      { type: "SCAN_COMPLETED", localPath: "/d", includedFiles: [{ path: "/d/b.pdf", hasSidecar: true }, { path: "/d/a.pdf", hasSidecar: false }] },
      bank(true, [entry("/d", [pending("/d/b.pdf", true), pending("/d/a.pdf")], "processing")]),
    ],
    [
      "an empty scan leaves a completed entry without files",
      bank(true, [entry("/d", [], "discovering")]),
      { type: "SCAN_COMPLETED", localPath: "/d", includedFiles: [] },
      bank(false, [entry("/d", [], "completed")]),
    ],
    [
      "an unknown entry changes nothing",
      bank(true, [entry("/d", [], "discovering")]),
      { type: "SCAN_COMPLETED", localPath: "/e", includedFiles: [{ path: "/e/a.pdf", hasSidecar: false }] },
      "unchanged",
    ],
    [
      "a re-scan keeps completed, failed, uploading and processing files with the new sidecar flag, restarts a duplicate and drops a vanished file",
      bank(true, [
        entry(
          "/d",
          [
            completed("/d/c.pdf", "f1"),
            duplicate("/d/dup.pdf", "f2", "orig.pdf"),
            failed("/d/f.pdf", "boom"),
            uploading("/d/u.pdf"),
            processing("/d/p.pdf", "f3", { substatus: "parsing" }),
            pending("/d/n.pdf"),
            completed("/d/gone.pdf", "f4"),
          ],
          "processing",
          { uploadCancelKey: "k1" },
        ),
      ]),
      {
        type: "SCAN_COMPLETED",
        localPath: "/d",
        includedFiles: [
          { path: "/d/c.pdf", hasSidecar: true },
          { path: "/d/dup.pdf", hasSidecar: false },
          { path: "/d/f.pdf", hasSidecar: false },
          { path: "/d/u.pdf", hasSidecar: false },
          { path: "/d/p.pdf", hasSidecar: true },
          { path: "/d/n.pdf", hasSidecar: true },
          { path: "/d/new.pdf", hasSidecar: false },
        ],
      },
      bank(true, [
        entry(
          "/d",
          [
            completed("/d/c.pdf", "f1", true),
            pending("/d/dup.pdf"),
            failed("/d/f.pdf", "boom"),
            uploading("/d/u.pdf"),
            processing("/d/p.pdf", "f3", { substatus: "parsing", hasSidecar: true }),
            pending("/d/n.pdf", true),
            pending("/d/new.pdf"),
          ],
          "processing",
          { uploadCancelKey: "k1" },
        ),
      ]),
    ],
    [
      "a re-scan of completed files only leaves the entry completed",
      bank(false, [entry("/d", [completed("/d/c.pdf", "f1"), completed("/d/gone.pdf", "f2")], "completed")]),
      { type: "SCAN_COMPLETED", localPath: "/d", includedFiles: [{ path: "/d/c.pdf", hasSidecar: false }] },
      bank(false, [entry("/d", [completed("/d/c.pdf", "f1")], "completed")]),
    ],
    [
      "a path another entry holds stays there, and a path listed twice comes once",
      bank(true, [entry("/d/a.pdf", [completed("/d/a.pdf", "f1")], "completed"), entry("/d", [], "discovering")]),
      {
        type: "SCAN_COMPLETED",
        localPath: "/d",
        includedFiles: [
          { path: "/d/a.pdf", hasSidecar: false },
          { path: "/d/b.pdf", hasSidecar: false },
          { path: "/d/b.pdf", hasSidecar: true },
        ],
      },
      bank(true, [entry("/d/a.pdf", [completed("/d/a.pdf", "f1")], "completed"), entry("/d", [pending("/d/b.pdf")], "processing")]),
    ],
  ]);
});

describe("UPLOAD_STARTED", () => {
  runCases([
    [
      "every pending file of the entry uploads and the entry keeps the cancel key",
      bank(true, [
        entry("/d", [pending("/d/a.pdf"), completed("/d/c.pdf", "f1"), pending("/d/b.pdf", true)], "processing"),
        entry("/e", [pending("/e/x.pdf")], "processing"),
      ]),
      { type: "UPLOAD_STARTED", localPath: "/d", uploadCancelKey: "k1" },
      bank(true, [
        entry("/d", [uploading("/d/a.pdf"), completed("/d/c.pdf", "f1"), uploading("/d/b.pdf", true)], "processing", { uploadCancelKey: "k1" }),
        entry("/e", [pending("/e/x.pdf")], "processing"),
      ]),
    ],
    ["an unknown entry changes nothing", bank(false, []), { type: "UPLOAD_STARTED", localPath: "/d", uploadCancelKey: "k1" }, "unchanged"],
  ]);
});

describe("FILE_UPLOADED", () => {
  const uploadingBank = bank(true, [entry("/d", [uploading("/d/a.pdf", true), uploading("/d/b.pdf")], "processing", { uploadCancelKey: "k" })]);
  runCases([
    [
      "an uploading file becomes processing with its id",
      uploadingBank,
      { type: "FILE_UPLOADED", localPath: "/d/a.pdf", fileId: "f1" },
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { hasSidecar: true }), uploading("/d/b.pdf")], "processing", { uploadCancelKey: "k" })]),
    ],
    ["a removed file changes nothing", uploadingBank, { type: "FILE_UPLOADED", localPath: "/d/gone.pdf", fileId: "f1" }, "unchanged"],
    [
      "a file that already failed changes nothing",
      bank(false, [entry("/d", [failed("/d/a.pdf", "Cancelled")], "failed")]),
      { type: "FILE_UPLOADED", localPath: "/d/a.pdf", fileId: "f1" },
      "unchanged",
    ],
    [
      "a pending file changes nothing",
      bank(true, [entry("/d", [pending("/d/a.pdf")], "processing")]),
      { type: "FILE_UPLOADED", localPath: "/d/a.pdf", fileId: "f1" },
      "unchanged",
    ],
  ]);
});

describe("FILE_DEDUPLICATED", () => {
  runCases([
    [
      "an uploading file becomes a duplicate of the earlier upload",
      bank(true, [entry("/d", [uploading("/d/a.pdf")], "processing")]),
      { type: "FILE_DEDUPLICATED", localPath: "/d/a.pdf", fileId: "f1", canonicalFilename: "orig.pdf" },
      bank(false, [entry("/d", [duplicate("/d/a.pdf", "f1", "orig.pdf")], "completed")]),
    ],
    [
      "a processing file changes nothing",
      bank(true, [entry("/d", [processing("/d/a.pdf", "f0")], "processing")]),
      { type: "FILE_DEDUPLICATED", localPath: "/d/a.pdf", fileId: "f1", canonicalFilename: "orig.pdf" },
      "unchanged",
    ],
  ]);
});

describe("FILE_UPLOAD_FAILED", () => {
  runCases([
    [
      "an uploading file fails without an id",
      bank(true, [entry("/d", [uploading("/d/a.pdf", true)], "processing")]),
      { type: "FILE_UPLOAD_FAILED", localPath: "/d/a.pdf", error: "Upload failed" },
      bank(false, [entry("/d", [failed("/d/a.pdf", "Upload failed", undefined, true)], "failed")]),
    ],
    [
      "a pending file fails",
      bank(true, [entry("/d", [pending("/d/a.pdf"), completed("/d/b.pdf", "f2")], "processing")]),
      { type: "FILE_UPLOAD_FAILED", localPath: "/d/a.pdf", error: "Lookup failed" },
      bank(false, [entry("/d", [failed("/d/a.pdf", "Lookup failed"), completed("/d/b.pdf", "f2")], "failed")]),
    ],
    [
      "a processing file fails and keeps its id",
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { substatus: "classifying" })], "processing")]),
      { type: "FILE_UPLOAD_FAILED", localPath: "/d/a.pdf", error: "Unable to enqueue classify job or register for monitoring." },
      bank(false, [entry("/d", [failed("/d/a.pdf", "Unable to enqueue classify job or register for monitoring.", "f1")], "failed")]),
    ],
    [
      "a completed file changes nothing",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed")]),
      { type: "FILE_UPLOAD_FAILED", localPath: "/d/a.pdf", error: "late" },
      "unchanged",
    ],
    [
      "a duplicate file changes nothing",
      bank(false, [entry("/d", [duplicate("/d/a.pdf", "f1", "o.pdf")], "completed")]),
      { type: "FILE_UPLOAD_FAILED", localPath: "/d/a.pdf", error: "late" },
      "unchanged",
    ],
  ]);
});

describe("JOB_STATUS_CHANGED", () => {
  const processingBank = bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { substatus: "classifying" })], "processing")]);
  const job = (status: string, kind: string | null = "parse", errorMessage: string | null = null): FileBankAction => ({
    type: "JOB_STATUS_CHANGED",
    fileId: "f1",
    status,
    kind,
    errorMessage,
  });
  runCases([
    [
      "a failed job fails the file with its message, keeping the id",
      processingBank,
      job("failed", "parse", "Parser crashed"),
      bank(false, [entry("/d", [failed("/d/a.pdf", "Parser crashed", "f1")], "failed")]),
    ],
    [
      "a failed job without a message",
      processingBank,
      job("failed", "parse", null),
      bank(false, [entry("/d", [failed("/d/a.pdf", "Unknown error", "f1")], "failed")]),
    ],
    [
      "a running job shows as the substatus of its kind",
      processingBank,
      job("running", "parse"),
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { substatus: "parsing" })], "processing")]),
    ],
    ...(
      [
        ["split", "splitting"],
        ["extract", "extracting"],
      ] as const
    ).map(([kind, substatus]): Case => [
      `a created ${kind} job shows as ${substatus}`,
      processingBank,
      job("created", kind),
      bank(true, [entry("/d", [{ ...processing("/d/a.pdf", "f1"), substatus } as FileBankFile], "processing")]),
    ]),
    ["the substatus it already has changes nothing", processingBank, job("running", "classify"), "unchanged"],
    ["a kind without a substatus changes nothing", processingBank, job("running", "ocr"), "unchanged"],
    ["a job without a kind changes nothing", processingBank, job("running", null), "unchanged"],
    ["a kind named like an object member changes nothing", processingBank, job("running", "constructor"), "unchanged"],
    ["a completed job changes nothing", processingBank, job("completed", "parse"), "unchanged"],
    [
      "a broadcast for a file that is already completed changes nothing",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed")]),
      job("failed", "parse", "late"),
      "unchanged",
    ],
    ["an unknown file id changes nothing", processingBank, { type: "JOB_STATUS_CHANGED", fileId: "zz", status: "failed" }, "unchanged"],
    [
      "the processing file with the id is found, not an earlier failed one",
      bank(true, [entry("/d", [failed("/d/old.pdf", "x", "f1"), processing("/d/a.pdf", "f1")], "processing")]),
      job("running", "parse"),
      bank(true, [entry("/d", [failed("/d/old.pdf", "x", "f1"), processing("/d/a.pdf", "f1", { substatus: "parsing" })], "processing")]),
    ],
  ]);
});

describe("SIDECAR_WRITTEN", () => {
  const processingBank = bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { substatus: "parsing", hasSidecar: true })], "processing")]);
  runCases([
    [
      "the processing file completes",
      processingBank,
      { type: "SIDECAR_WRITTEN", fileId: "f1", processingIncomplete: false },
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1", true)], "completed")]),
    ],
    [
      "marked incomplete when a job failed",
      processingBank,
      { type: "SIDECAR_WRITTEN", fileId: "f1", processingIncomplete: true },
      bank(false, [entry("/d", [{ ...completed("/d/a.pdf", "f1", true), processingIncomplete: true } as FileBankFile], "completed")]),
    ],
    [
      "an already completed file changes nothing",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed")]),
      { type: "SIDECAR_WRITTEN", fileId: "f1", processingIncomplete: true },
      "unchanged",
    ],
  ]);
});

describe("rehydration", () => {
  const processingBank = bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { hasSidecar: true, substatus: "classifying" })], "processing")]);
  runCases([
    [
      "FILE_REHYDRATING shows the processing file as rehydrating",
      processingBank,
      { type: "FILE_REHYDRATING", fileId: "f1" },
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { hasSidecar: true, substatus: "rehydrating" })], "processing")]),
    ],
    [
      "FILE_REHYDRATING of a file already rehydrating changes nothing",
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { substatus: "rehydrating" })], "processing")]),
      { type: "FILE_REHYDRATING", fileId: "f1" },
      "unchanged",
    ],
    [
      "FILE_REHYDRATING of a completed file changes nothing",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed")]),
      { type: "FILE_REHYDRATING", fileId: "f1" },
      "unchanged",
    ],
    [
      "FILE_REHYDRATED completes the file with its path, sidecar flag and id only",
      processingBank,
      { type: "FILE_REHYDRATED", fileId: "f1" },
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1", true)], "completed")]),
    ],
    [
      "FILE_REHYDRATED of an unknown id changes nothing",
      processingBank,
      { type: "FILE_REHYDRATED", fileId: "f2" },
      "unchanged",
    ],
    [
      "FILE_REHYDRATE_FAILED fails the processing file and drops its id",
      processingBank,
      { type: "FILE_REHYDRATE_FAILED", localPath: "/d/a.pdf", error: "Rehydration failed" },
      bank(false, [entry("/d", [failed("/d/a.pdf", "Rehydration failed", undefined, true)], "failed")]),
    ],
    [
      "FILE_REHYDRATE_FAILED of a completed file changes nothing",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed")]),
      { type: "FILE_REHYDRATE_FAILED", localPath: "/d/a.pdf", error: "late" },
      "unchanged",
    ],
  ]);
});

describe("RETRY_ENTRY", () => {
  runCases([
    [
      "a failed file starts again as pending with its path and sidecar flag only",
      bank(false, [entry("/d", [failed("/d/a.pdf", "boom", "f1", true), completed("/d/b.pdf", "f2")], "failed")]),
      { type: "RETRY_ENTRY", localPath: "/d/a.pdf" },
      bank(true, [entry("/d", [pending("/d/a.pdf", true), completed("/d/b.pdf", "f2")], "processing")]),
    ],
    [
      "a file that did not fail changes nothing",
      bank(false, [entry("/d", [completed("/d/b.pdf", "f2")], "completed")]),
      { type: "RETRY_ENTRY", localPath: "/d/b.pdf" },
      "unchanged",
    ],
    ["an unknown path changes nothing", bank(false, []), { type: "RETRY_ENTRY", localPath: "/d/b.pdf" }, "unchanged"],
  ]);
});

describe("REMOVE_ENTRY", () => {
  const twoEntries = bank(true, [
    entry("/d", [completed("/d/a.pdf", "f1"), uploading("/d/b.pdf")], "processing", { uploadCancelKey: "k" }),
    entry("/e.pdf", [completed("/e.pdf", "f3")], "completed"),
  ]);
  runCases([
    [
      "an entry's path removes the whole entry",
      twoEntries,
      { type: "REMOVE_ENTRY", localPath: "/d" },
      bank(false, [entry("/e.pdf", [completed("/e.pdf", "f3")], "completed")]),
    ],
    [
      "an entry's path drops a pending scan of that path",
      bank(true, [entry("/d", [], "discovering")], scanOf("/d")),
      { type: "REMOVE_ENTRY", localPath: "/d" },
      bank(false, []),
    ],
    [
      "a file's path removes only that file",
      twoEntries,
      { type: "REMOVE_ENTRY", localPath: "/d/b.pdf" },
      bank(false, [
        entry("/d", [completed("/d/a.pdf", "f1")], "completed", { uploadCancelKey: "k" }),
        entry("/e.pdf", [completed("/e.pdf", "f3")], "completed"),
      ]),
    ],
    [
      "removing the last file of a folder removes the folder entry and its pending scan",
      bank(false, [entry("/d", [completed("/d/a.pdf", "f1")], "completed"), entry("/f", [pending("/f/x.pdf")], "processing")], scanOf("/d")),
      { type: "REMOVE_ENTRY", localPath: "/d/a.pdf" },
      bank(true, [entry("/f", [pending("/f/x.pdf")], "processing")]),
    ],
    ["an unknown path changes nothing", twoEntries, { type: "REMOVE_ENTRY", localPath: "/nowhere" }, "unchanged"],
  ]);
});

describe("FILE_RECONNECTED", () => {
  const pendingBank = bank(true, [entry("/d", [pending("/d/a.pdf", true)], "processing")]);
  const reconnect = (status: string, error?: string): FileBankAction => ({
    type: "FILE_RECONNECTED",
    localPath: "/d/a.pdf",
    fileId: "f1",
    status,
    ...(error !== undefined ? { error } : {}),
  });
  runCases([
    ["as completed", pendingBank, reconnect("completed"), bank(false, [entry("/d", [completed("/d/a.pdf", "f1", true)], "completed")])],
    [
      "as processing",
      pendingBank,
      reconnect("processing"),
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { hasSidecar: true })], "processing")]),
    ],
    [
      "any other status counts as processing",
      pendingBank,
      reconnect("running"),
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1", { hasSidecar: true })], "processing")]),
    ],
    [
      "as failed with its error, keeping the id for a retry",
      pendingBank,
      reconnect("failed", "Enqueue failed"),
      bank(false, [entry("/d", [failed("/d/a.pdf", "Enqueue failed", "f1", true)], "failed")]),
    ],
    [
      "as failed without an error",
      pendingBank,
      reconnect("failed"),
      bank(false, [entry("/d", [failed("/d/a.pdf", "Processing failed", "f1", true)], "failed")]),
    ],
    [
      "whatever the file's status: a completed file returns to processing",
      bank(false, [entry("/d", [{ ...completed("/d/a.pdf", "f0"), processingIncomplete: true } as FileBankFile], "completed")]),
      reconnect("processing"),
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1")], "processing")]),
    ],
    ["an unknown path changes nothing", bank(false, []), reconnect("completed"), "unchanged"],
  ]);
});

describe("pending scan", () => {
  runCases([
    ["SET_PENDING_SCAN sets it", empty, { type: "SET_PENDING_SCAN", pendingScan: scanOf("/d") }, bank(false, [], scanOf("/d"))],
    [
      "SET_PENDING_SCAN replaces another and leaves isProcessing as it was",
      bank(true, [entry("/e", [pending("/e/a.pdf")], "processing")], scanOf("/d")),
      { type: "SET_PENDING_SCAN", pendingScan: { ...scanOf("/d"), includeSubfolders: true } },
      bank(true, [entry("/e", [pending("/e/a.pdf")], "processing")], { ...scanOf("/d"), includeSubfolders: true }),
    ],
    ["CLEAR_PENDING_SCAN removes it", bank(false, [], scanOf("/d")), { type: "CLEAR_PENDING_SCAN" }, bank(false, [])],
    ["CLEAR_PENDING_SCAN without one changes nothing", empty, { type: "CLEAR_PENDING_SCAN" }, "unchanged"],
  ]);
});

describe("FILE_PATHS_UPDATED", () => {
  const winBank = bank(false, [
    entry("C:\\a", [completed("C:\\a\\x.pdf", "f1"), completed("C:\\a\\s\\y.pdf", "f2")], "completed"),
    entry("C:\\ab\\x.pdf", [completed("C:\\ab\\x.pdf", "f3")], "completed"),
  ]);
  runCases([
    [
      "rewrites entry and file paths under the moved folder only",
      winBank,
      { type: "FILE_PATHS_UPDATED", pathUpdates: [{ oldPath: "C:\\a", newPath: "D:\\b" }] },
      bank(false, [
        entry("D:\\b", [completed("D:\\b\\x.pdf", "f1"), completed("D:\\b\\s\\y.pdf", "f2")], "completed"),
        entry("C:\\ab\\x.pdf", [completed("C:\\ab\\x.pdf", "f3")], "completed"),
      ]),
    ],
    [
      "the longest old path wins",
      winBank,
      {
        type: "FILE_PATHS_UPDATED",
        pathUpdates: [
          { oldPath: "C:\\a", newPath: "E:" },
          { oldPath: "C:\\a\\s", newPath: "F:" },
        ],
      },
      bank(false, [
        entry("E:", [completed("E:\\x.pdf", "f1"), completed("F:\\y.pdf", "f2")], "completed"),
        entry("C:\\ab\\x.pdf", [completed("C:\\ab\\x.pdf", "f3")], "completed"),
      ]),
    ],
    [
      "a single moved file and the pending scan's path",
      bank(true, [entry("/d", [processing("/d/a.pdf", "f1")], "processing")], scanOf("/p")),
      {
        type: "FILE_PATHS_UPDATED",
        pathUpdates: [
          { oldPath: "/d/a.pdf", newPath: "/d/2024/a.pdf" },
          { oldPath: "/p", newPath: "/q" },
        ],
      },
      bank(true, [entry("/d", [processing("/d/2024/a.pdf", "f1")], "processing")], { ...scanOf("/p"), localPath: "/q" }),
    ],
    ["an empty list changes nothing", winBank, { type: "FILE_PATHS_UPDATED", pathUpdates: [] }, "unchanged"],
    ["updates that touch no path change nothing", winBank, { type: "FILE_PATHS_UPDATED", pathUpdates: [{ oldPath: "/z", newPath: "/y" }] }, "unchanged"],
  ]);

  it("keeps entries and files that did not move as they were", () => {
    const next = fileBankReducer(winBank, { type: "FILE_PATHS_UPDATED", pathUpdates: [{ oldPath: "C:\\a\\s", newPath: "F:" }] });
    expect(next.entries[1]).toBe(winBank.entries[1]);
    expect(next.entries[0]!.files[0]).toBe(winBank.entries[0]!.files[0]);
    expect(next.entries[0]!.files[1]!.localPath).toBe("F:\\y.pdf");
  });
});

describe("derived statuses", () => {
  it("an entry with no files shows as completed", () => {
    const next = fileBankReducer(fileBankReducer(empty, { type: "SCAN_STARTED", localPath: "/d/a.pdf" }), {
      type: "SCAN_COMPLETED",
      localPath: "/d/a.pdf",
      includedFiles: [],
    });
    expect(next.entries).toEqual([entry("/d/a.pdf", [], "completed")]);
    expect(next.isProcessing).toBe(false);
  });

  it("a discovering entry keeps the bank processing while another entry's files finish", () => {
    let state = fileBankReducer(empty, { type: "SCAN_STARTED", localPath: "/d" });
    state = fileBankReducer(state, { type: "SCAN_STARTED", localPath: "/e" });
    state = fileBankReducer(state, { type: "SCAN_COMPLETED", localPath: "/e", includedFiles: [{ path: "/e/a.pdf", hasSidecar: false }] });
    state = fileBankReducer(state, { type: "UPLOAD_STARTED", localPath: "/e", uploadCancelKey: "k" });
    state = fileBankReducer(state, { type: "FILE_DEDUPLICATED", localPath: "/e/a.pdf", fileId: "f1", canonicalFilename: "o.pdf" });
    expect(state.entries.map((e) => e.status)).toEqual(["discovering", "completed"]);
    expect(state.isProcessing).toBe(true);
  });

  it("a whole upload through to completion", () => {
    let state = fileBankReducer(empty, { type: "SCAN_STARTED", localPath: "/d" });
    state = fileBankReducer(state, {
      type: "SCAN_COMPLETED",
      localPath: "/d",
      includedFiles: [{ path: "/d/a.pdf", hasSidecar: false }, { path: "/d/b.txt", hasSidecar: false }],
    });
    state = fileBankReducer(state, { type: "UPLOAD_STARTED", localPath: "/d", uploadCancelKey: "k" });
    state = fileBankReducer(state, { type: "FILE_UPLOADED", localPath: "/d/a.pdf", fileId: "f1" });
    state = fileBankReducer(state, { type: "FILE_UPLOAD_FAILED", localPath: "/d/b.txt", error: "Cancelled" });
    expect(state.entries[0]!.status).toBe("processing");
    state = fileBankReducer(state, { type: "JOB_STATUS_CHANGED", fileId: "f1", status: "running", kind: "classify", errorMessage: null });
    state = fileBankReducer(state, { type: "SIDECAR_WRITTEN", fileId: "f1" });
    expect(state.entries[0]!.status).toBe("failed");
    expect(state.isProcessing).toBe(false);
    expect(state.entries[0]!.files).toEqual([completed("/d/a.pdf", "f1"), failed("/d/b.txt", "Cancelled")]);
  });
});

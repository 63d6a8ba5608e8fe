// The reducer's work per answer in a bank of thousands: every file is watched for the reads made of it,
// so that an answer about one file which walks the others is seen, whatever the machine's speed.

import { describe, expect, it, vi } from "vitest";

import { processingFileOf } from "./file_index";
import { findFile, hasActiveWork } from "./queries";
import { fileBankReducer } from "./reducer";
import type { FileBankAction, FileBankFile, FileBankState } from "./state";

const FILES = 5_000;
const pathOf = (i: number) => `/clients/doc-${i}.pdf`;
const idOf = (i: number) => `id-${i}`;

/** A bank of one folder whose files count every property read made of them. */
function watchedBank(make: (i: number) => FileBankFile): { state: FileBankState; reads: () => number; reset: () => void } {
  let reads = 0;
  const files = Array.from(
    { length: FILES },
    (_, i) =>
      new Proxy(make(i), {
        get(target, key, receiver) {
          reads += 1;
          return Reflect.get(target, key, receiver) as unknown;
        },
      }),
  );
  const state: FileBankState = { entries: [{ localPath: "/clients", files, status: "processing" }], isProcessing: true };
  return { state, reads: () => reads, reset: () => (reads = 0) };
}

const uploading = (i: number): FileBankFile => ({ localPath: pathOf(i), hasSidecar: false, status: "uploading" });
const processing = (i: number): FileBankFile => ({ localPath: pathOf(i), hasSidecar: false, status: "processing", fileId: idOf(i) });

/** Reads allowed for one answer: the file it is about (copied into its next form) and little else. */
const READS_PER_ANSWER = 40;

describe("the reducer's work for one file's answer in a bank of 5,000", () => {
  it.each<[string, (i: number) => FileBankFile, (i: number) => FileBankAction]>([
    ["an upload", uploading, (i) => ({ type: "FILE_UPLOADED", localPath: pathOf(i), fileId: idOf(i) })],
    ["a duplicate", uploading, (i) => ({ type: "FILE_DEDUPLICATED", localPath: pathOf(i), fileId: idOf(i), canonicalFilename: "a.pdf" })],
    ["a failed upload", uploading, (i) => ({ type: "FILE_UPLOAD_FAILED", localPath: pathOf(i), error: "Upload failed" })],
    ["a rehydration starting", processing, (i) => ({ type: "FILE_REHYDRATING", fileId: idOf(i) })],
    ["a rehydration done", processing, (i) => ({ type: "FILE_REHYDRATED", fileId: idOf(i) })],
    ["a job's kind", processing, (i) => ({ type: "JOB_STATUS_CHANGED", fileId: idOf(i), status: "running", kind: "parse" })],
    ["a failed job", processing, (i) => ({ type: "JOB_STATUS_CHANGED", fileId: idOf(i), status: "failed", errorMessage: "Unreadable" })],
    ["a written sidecar", processing, (i) => ({ type: "SIDECAR_WRITTEN", fileId: idOf(i) })],
    ["a reconnection", uploading, (i) => ({ type: "FILE_RECONNECTED", localPath: pathOf(i), fileId: idOf(i), status: "completed" })],
  ])("%s reads the one file, not the bank", (_name, make, answer) => {
    const bank = watchedBank(make);
    // The first answer finds the bank new and learns where its files are; the answers after it do not.
    let state = fileBankReducer(bank.state, answer(0));
    for (const i of [FILES - 1, FILES / 2, 1]) {
      bank.reset();
      const next = fileBankReducer(state, answer(i));
      expect(next === state).toBe(false);
      expect(bank.reads()).toBeLessThanOrEqual(READS_PER_ANSWER);
      state = next;
    }
    // And the bank is what a walk over every file would make of it.
    expect(findFile(state, pathOf(FILES - 1))).toEqual(fileBankReducer(watchedBank(make).state, answer(FILES - 1)).entries[0]!.files[FILES - 1]);
  });

  it("answers after the last in-flight file left: the bank is done, its entry failed or completed", () => {
    const bank = watchedBank(processing);
    let state = bank.state;
    for (let i = 0; i < FILES; i += 1) {
      state = fileBankReducer(state, i === 7 ? { type: "JOB_STATUS_CHANGED", fileId: idOf(i), status: "failed" } : { type: "SIDECAR_WRITTEN", fileId: idOf(i) });
      if (i === FILES - 2) expect(state.isProcessing).toBe(true);
    }
    expect(state.isProcessing).toBe(false);
    expect(hasActiveWork(state.entries)).toBe(false);
    expect(state.entries[0]!.status).toBe("failed");
    state = fileBankReducer(state, { type: "RETRY_ENTRY", localPath: pathOf(7) });
    expect(state.entries[0]!.status).toBe("processing");
    expect(state.isProcessing).toBe(true);
  });

  it("an older bank still answers as it did after newer ones were made from it", () => {
    const bank = watchedBank(processing);
    const older = fileBankReducer(bank.state, { type: "FILE_REHYDRATING", fileId: idOf(3) });
    const newer = fileBankReducer(older, { type: "SIDECAR_WRITTEN", fileId: idOf(3) });
    expect(processingFileOf(newer.entries, idOf(3))).toBeUndefined();
    expect(processingFileOf(older.entries, idOf(3))).toMatchObject({ substatus: "rehydrating" });
    // The file failed in the newer bank only; the older one still has it processing.
    const failedInNewer = fileBankReducer(newer, { type: "FILE_RECONNECTED", localPath: pathOf(9), fileId: "id-other", status: "failed" });
    expect(processingFileOf(failedInNewer.entries, "id-other")).toBeUndefined();
    expect(findFile(failedInNewer, pathOf(9))).toMatchObject({ status: "failed", fileId: "id-other" });
    expect(processingFileOf(older.entries, idOf(9))).toMatchObject({ status: "processing" });
    expect(findFile(older, pathOf(9))).toMatchObject({ status: "processing", fileId: idOf(9) });
    // A file that took another's id answers to it once processing, the first in the bank's order.
    const reconnected = fileBankReducer(failedInNewer, { type: "FILE_RECONNECTED", localPath: pathOf(11), fileId: idOf(20), status: "processing" });
    expect(processingFileOf(reconnected.entries, idOf(20))?.localPath).toBe(pathOf(11));
    expect(processingFileOf(failedInNewer.entries, idOf(20))?.localPath).toBe(pathOf(20));
  });

  it("a part of 250 uploads copies the bank's list once and ends as 250 single uploads would", () => {
    const bank = watchedBank(uploading);
    const uploads = Array.from({ length: 250 }, (_, i) => ({ localPath: pathOf(i * 20), fileId: idOf(i * 20) }));
    const slice = vi.spyOn(Array.prototype, "slice");
    let together: FileBankState;
    let copies: number;
    try {
      together = fileBankReducer(bank.state, { type: "FILES_UPLOADED", uploads });
      copies = slice.mock.contexts.filter((list) => Array.isArray(list) && list.length === FILES).length;
    } finally {
      slice.mockRestore();
    }
    expect(copies).toBe(1);
    const oneByOne = uploads.reduce<FileBankState>((state, upload) => fileBankReducer(state, { type: "FILE_UPLOADED", ...upload }), bank.state);
    expect(together).toEqual(oneByOne);
    expect(processingFileOf(together.entries, idOf(4_980))?.localPath).toBe(pathOf(4_980));
    // Answered again, or for files no longer uploading, the uploads change nothing.
    expect(fileBankReducer(together, { type: "FILES_UPLOADED", uploads })).toBe(together);
    expect(fileBankReducer(together, { type: "FILES_UPLOADED", uploads: [] })).toBe(together);
  });

  it("asking whether a file still processes reads the one file", () => {
    const bank = watchedBank(processing);
    const state = fileBankReducer(bank.state, { type: "FILE_REHYDRATING", fileId: idOf(0) });
    expect(processingFileOf(state.entries, idOf(0))).toBeDefined();
    bank.reset();
    expect(processingFileOf(state.entries, idOf(FILES - 1))?.localPath).toBe(pathOf(FILES - 1));
    expect(processingFileOf(state.entries, "id-unknown")).toBeUndefined();
    expect(findFile(state, pathOf(FILES - 2))?.status).toBe("processing");
    expect(bank.reads()).toBeLessThanOrEqual(READS_PER_ANSWER);
  });
});

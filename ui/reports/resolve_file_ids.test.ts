import { describe, expect, it } from "vitest";

import { baseName } from "../base/paths";
import type { UploadResult } from "../bridge";
import { createManualTimers, settle } from "../test-support/manual_timers";
import type { ScanRow } from "../file-bank/state";
import { CLASSIFICATION_POLL_MS, CLASSIFICATION_WAIT_MS, resolveTdrFileIds, ResolveTdrDatabaseFileIdsError, type ResolveDeps, type UsableFile } from "./resolve_file_ids";

const uuid = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;
const file = (path: string, n: number): UsableFile => ({ localPath: path, fileId: uuid(n), hasSidecar: false });

interface Backend {
  rows: Set<string>;
  classified: Set<string>;
  bySourcePath: Map<string, string>;
  byContent: Map<string, string>;
  uploadFails?: boolean;
  nextUpload: number;
  calls: string[];
  uploaded: ScanRow[];
}

function backendWith(partial: Partial<Backend> = {}): Backend {
  return { rows: new Set(), classified: new Set(), bySourcePath: new Map(), byContent: new Map(), nextUpload: 100, calls: [], uploaded: [], ...partial };
}

function depsFor(b: Backend, timers = createManualTimers()): ResolveDeps {
  return {
    timers,
    newCancelKey: () => "cancel-1",
    existingFileIds: async (ids, { classifiedOnly }) => {
      b.calls.push(classifiedOnly ? "classified?" : "exists?");
      return new Set(ids.filter((id) => (classifiedOnly ? b.classified : b.rows).has(id)));
    },
    platform: {
      findExistingFiles: async (paths) => {
        b.calls.push("by-path");
        return new Map(paths.filter((p) => b.bySourcePath.has(p)).map((p) => [p, b.bySourcePath.get(p)!]));
      },
      findExistingFilesByContent: async (paths, scope) => {
        b.calls.push(`by-content ${scope}`);
        return new Map(paths.filter((p) => b.byContent.has(p)).map((p) => [p, b.byContent.get(p)!]));
      },
      uploadFiles: async (rows, cancelKey, scope): Promise<UploadResult> => {
        b.calls.push(`upload ${rows.length} ${cancelKey} ${scope}`);
        b.uploaded.push(...rows);
        if (b.uploadFails) return { operationId: "op", uploaded: [], failed: [{ localPath: rows[0]!.path, error: "refused" }] };
        return { operationId: "op", uploaded: rows.map((r) => ({ localPath: r.path, fileId: uuid(b.nextUpload++), hasSidecar: false, isDuplicate: false, canonicalFilename: baseName(r.path) })), failed: [] };
      },
      enqueueClassifyJob: async (id) => void b.calls.push(`classify ${id}`),
      invokeJobOrchestrator: async () => void b.calls.push("orchestrate"),
    },
  };
}

describe("resolveTdrFileIds", () => {
  it("keeps ids the backend still holds and asks nothing more", async () => {
    const b = backendWith({ rows: new Set([uuid(1), uuid(2)]) });
    const map = new Map<string, string>();
    expect(await resolveTdrFileIds([file("/a/1.pdf", 1), file("/a/2.pdf", 2)], map, "tdr:o:t", depsFor(b))).toEqual([uuid(1), uuid(2)]);
    expect(b.calls).toEqual(["exists?"]);
  });

  it("finds deleted rows again by source path, then by content (only well-formed ids), then uploads the rest", async () => {
    const b = backendWith({
      rows: new Set([uuid(1)]),
      bySourcePath: new Map([["/a/2.pdf", uuid(22)]]),
      byContent: new Map([["/a/3.pdf", uuid(33)], ["/a/4.pdf", "not-a-uuid"]]),
      classified: new Set([uuid(100)]),
    });
    const files = [file("/a/1.pdf", 1), file("/a/2.pdf", 2), file("/a/3.pdf", 3), file("/a/Invoice\\4.PDF", 4)];
    b.byContent.set("/a/Invoice\\4.PDF", "not-a-uuid");
    const ids = await resolveTdrFileIds(files, new Map(), "tdr:o:t", depsFor(b));
    expect(ids).toEqual([uuid(1), uuid(22), uuid(33), uuid(100)]);
    expect(b.uploaded).toEqual([{ name: "Invoice\\4.PDF", path: "/a/Invoice\\4.PDF", extension: "pdf", size: 0, hasSidecar: false }]);
    expect(b.calls).toEqual(["exists?", "by-path", "by-content tdr:o:t", "upload 1 cancel-1 tdr:o:t", `classify ${uuid(100)}`, "orchestrate", "classified?"]);
  });

  it("resolves a file present in both folders once through the shared map", async () => {
    const b = backendWith({ rows: new Set([uuid(1)]) });
    const map = new Map<string, string>();
    await resolveTdrFileIds([file("/a/1.pdf", 1)], map, "s", depsFor(b));
    expect(await resolveTdrFileIds([file("/a/1.pdf", 1)], map, "s", depsFor(b))).toEqual([uuid(1)]);
    expect(b.calls).toEqual(["exists?"]);
  });

  it("waits for the classification of uploaded files every 2 s, and gives up after 60 s", async () => {
    const timers = createManualTimers();
    const b = backendWith();
    const outcome = resolveTdrFileIds([file("/a/1.pdf", 1)], new Map(), "s", depsFor(b, timers)).then(
      (ids) => ({ ids }),
      (error: unknown) => ({ error }),
    );
    await settle();
    expect(timers.pendingDelays()).toEqual([CLASSIFICATION_POLL_MS]);
    await timers.advance(CLASSIFICATION_WAIT_MS - CLASSIFICATION_POLL_MS);
    expect(b.calls.filter((c) => c === "classified?")).toHaveLength(30);
    await timers.advance(CLASSIFICATION_POLL_MS);
    const { error } = (await outcome) as { error: ResolveTdrDatabaseFileIdsError };
    expect(error).toBeInstanceOf(ResolveTdrDatabaseFileIdsError);
    expect([error.code, error.message]).toEqual(["sync_timeout", "Files were uploaded but classification is still in progress. Try again in a moment."]);
  });

  it("ends the wait as soon as every new file is classified", async () => {
    const timers = createManualTimers();
    const b = backendWith();
    const outcome = resolveTdrFileIds([file("/a/1.pdf", 1)], new Map(), "s", depsFor(b, timers));
    await settle();
    b.classified.add(uuid(100));
    await timers.advance(CLASSIFICATION_POLL_MS);
    expect(await outcome).toEqual([uuid(100)]);
  });

  it.each([
    ["a failed upload", { uploadFails: true }, "upload_failed", "Some files could not be uploaded for report generation."],
  ] as const)("fails with %s", async (_what, partial, code, message) => {
    const error = await resolveTdrFileIds([file("/a/1.pdf", 1)], new Map(), "s", depsFor(backendWith(partial))).catch((e: unknown) => e);
    expect(error).toMatchObject({ code, message });
  });

  it("fails when an upload answers no id for a file, and names backend failures", async () => {
    const b = backendWith();
    const deps = depsFor(b);
    deps.platform.uploadFiles = async () => ({ operationId: "op", uploaded: [], failed: [] });
    await expect(resolveTdrFileIds([file("/a/1.pdf", 1)], new Map(), "s", deps)).rejects.toMatchObject({
      code: "upload_failed",
      message: "Some files could not be linked for report generation.",
    });
    const broken = depsFor(b);
    broken.existingFileIds = async () => {
      throw new Error("connection refused");
    };
    await expect(resolveTdrFileIds([file("/a/1.pdf", 1)], new Map(), "s", broken)).rejects.toThrow("Unable to verify uploaded files: connection refused");
  });
});

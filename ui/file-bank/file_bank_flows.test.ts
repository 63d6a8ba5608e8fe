// The file bank's flows against the stand-in backend and its processing pipeline, over real files in a
// temporary folder, with the native commands answered through the bridge's test window.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { grantTokenKey } from "../bridge";
import { BackgroundManager } from "./background_manager";
import { createFileBankFlows, type AttachCounts, type FileBankFlows } from "./file_bank_flows";
import { jobStatusSubscriber } from "./job_status_channel";
import { createManualTimers } from "../test-support/manual_timers";
import { contentHash, gate, NativeSideDouble } from "../test-support/native_side_double";
import { createFileBankPlatform, type FileBankPlatform } from "./platform";
import { createProcessingMonitor } from "./processing_monitor";
import { createInitialFileBankState, fileBankReducer } from "./reducer";
import { createSidecarFetcher } from "./sidecar_fetcher";
import { channelsJoined, closeStandInOrg, insertFile, insertJob, standInOrg, type StandInOrg } from "../test-support/stand_in_org";
import type { FileBankAction, FileBankFile, FileBankState } from "./state";
import { eventually } from "../test-support/eventually";
import { control } from "../test-support/stand_in_backend";

let org: StandInOrg;
let native: NativeSideDouble;
let folder: string;
let scope: string;

beforeAll(async () => {
  org = await standInOrg("Flows Firm");
});

afterAll(() => closeStandInOrg(org));

beforeEach(() => {
  native = new NativeSideDouble(org);
  native.runPipeline = false;
  scope = randomUUID();
  native.window.sessionStorage.setItem(grantTokenKey(scope), native.grantToken);
  folder = mkdtempSync(join(tmpdir(), "ondrel-flows-"));
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  rmSync(folder, { recursive: true, force: true });
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A file of its own content (the content lookup must not find another test's file). */
function file(name: string, content = `${name} ${randomUUID()}`): string {
  const path = join(folder, name);
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, content);
  return path;
}

interface Bank {
  flows: FileBankFlows;
  manager: BackgroundManager;
  state(): FileBankState;
  fileAt(path: string): FileBankFile | undefined;
  dispose(): void;
}

function bank(owner: StandInOrg = org): Bank {
  const org = owner;
  const service: FileBankPlatform = createFileBankPlatform({
    orgId: org.orgId,
    userId: org.userId,
    getAuthToken: org.accessToken,
    supabaseUrl: org.url,
    publishableKey: org.publishableKey,
    client: org.client,
    subscribeToJobStatus: jobStatusSubscriber(org.client, org.orgId),
  });
  const timers = createManualTimers();
  const manager = new BackgroundManager({ service: () => service, timers });
  let state = createInitialFileBankState();
  const monitor = createProcessingMonitor({ service, manager, dispatch: (action) => dispatch(action), timers });
  const dispatch = (action: FileBankAction) => {
    state = fileBankReducer(state, action);
    monitor.update(state);
  };
  const fetcher = createSidecarFetcher(service, "[file-bank]", timers);
  const flows = createFileBankFlows({ service, manager, scope, dispatch, getState: () => state, fetcher });
  return {
    flows,
    manager,
    state: () => state,
    fileAt: (path) => state.entries.flatMap((entry) => entry.files).find((candidate) => candidate.localPath === path),
    dispose() {
      monitor.dispose();
      fetcher.cancelAll();
      manager.suspend();
    },
  };
}

const counts = (attachedFileCount: number, accessibleFileCount: number, processingFileCount: number): AttachCounts => ({
  attachedFileCount,
  accessibleFileCount,
  processingFileCount,
});

async function linkedFileIds(): Promise<string[]> {
  const { data, error } = await org.client.from("conversation_files").select("file_id").eq("conversation_id", scope);
  if (error) throw error;
  return (data as Array<{ file_id: string }>).map((row) => row.file_id).sort();
}

async function sourcePathOf(fileId: string): Promise<string | null> {
  const { data, error } = await org.client.from("files").select("source_path").eq("id", fileId).single();
  if (error) throw error;
  return (data as { source_path: string | null }).source_path;
}

async function jobsOf(fileId: string): Promise<Array<{ kind: string; status: string }>> {
  const { data, error } = await org.client.from("jobs").select("kind, status").eq("file_id", fileId);
  if (error) throw error;
  return data as Array<{ kind: string; status: string }>;
}

const uploads = () => native.callsOf("upload_files_to_storage").map((args) => (args["request"] as { files: string[] }).files);
const fileIdOf = (file: FileBankFile | undefined) => (file !== undefined && "fileId" in file ? file.fileId : undefined);

describe("adding a folder", () => {
  it("shows the review with the scan's counts and uploads nothing until it is confirmed", async () => {
    const a = file("a.pdf");
    const b = file("notes.md", "# notes");
    file("setup.exe");
    const nested = file("sub/c.pdf");
    const b1 = bank();

    await expect(b1.flows.addPaths([folder], { selectionKind: "folder" })).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state().entries).toEqual([]);
    expect(b1.state().pendingScan).toMatchObject({
      localPath: folder,
      includeSubfolders: false,
      analysis: { totalIncluded: 2, totalExcluded: 1, includedCountByExtension: { pdf: 1, md: 1 } },
    });
    expect(uploads()).toEqual([]);

    await b1.flows.toggleSubfolders(true);
    expect(b1.state().pendingScan?.includedFiles.map((row) => row.path)).toEqual([a, b, nested]);
    expect(b1.state().pendingScan?.includeSubfolders).toBe(true);
    expect(uploads()).toEqual([]);

    const attached = await b1.flows.confirmScan();
    expect(uploads()).toEqual([[a, b, nested]]);
    expect(b1.state().pendingScan).toBeUndefined();
    // The two PDFs are classified, the Markdown file ingested as text.
    expect(attached).toEqual(counts(3, 1, 2));
    expect(b1.fileAt(b)?.status).toBe("completed");
    expect([b1.fileAt(a)?.status, b1.fileAt(nested)?.status]).toEqual(["processing", "processing"]);
    expect(await linkedFileIds()).toEqual([a, b, nested].map((path) => fileIdOf(b1.fileAt(path))!).sort());
    b1.dispose();
  });

  it("a cancelled review adds nothing, and a folder whose scan fails shows nothing", async () => {
    file("a.pdf");
    const b1 = bank();
    await b1.flows.addPaths([folder], { selectionKind: "folder" });
    b1.flows.cancelScan();
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });

    native.failing.set("scan_directory_for_file_bank", { PathValidation: "Path does not exist" });
    await expect(b1.flows.addPaths([join(folder, "gone")], { selectionKind: "folder" })).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });
});

describe("recognising what the backend holds", () => {
  it("reconnects a file held at the same path without uploading it", async () => {
    const path = file("held.pdf");
    const fileId = await insertFile(org, { source_path: path, original_filename: "held.pdf", parsed_md: "# held" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "completed", fileId });
    expect(uploads()).toEqual([]);
    expect(await linkedFileIds()).toEqual([fileId]);
    b1.dispose();
  });

  it("reconnects content held under another path, points the record to the new place and rehydrates it from the local sidecar", async () => {
    const path = file("moved.pdf");
    const fileId = await insertFile(org, { source_path: "/old/place/moved.pdf", original_filename: "moved.pdf", blake3: contentHash(path) });
    native.sidecarPaths.add(path);
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: true, status: "completed", fileId });
    expect(native.callsOf("rehydrate_file_from_sidecar").map((args) => args["request"])).toEqual([
      expect.objectContaining({ fileId, localPath: path, grantToken: native.grantToken, orgId: org.orgId }),
    ]);
    expect(uploads()).toEqual([]);
    expect(await sourcePathOf(fileId)).toBe(path);
    expect(await linkedFileIds()).toEqual([fileId]);
    b1.dispose();
  });

  it("reconnects a file whose backend processing failed as failed, and a retry queues its classification without an upload", async () => {
    const path = file("failed.pdf");
    const fileId = await insertFile(org, { source_path: path, original_filename: "failed.pdf" });
    const job = await insertJob(org, fileId, "classify");
    await control(`jobs/${job}/status`, { status: "failed", error_message: "classifier down" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", fileId, error: "Processing failed" });

    await b1.flows.retryEntry(path);
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "processing", fileId });
    expect(await jobsOf(fileId)).toEqual(expect.arrayContaining([{ kind: "classify", status: "created" }]));
    expect(b1.manager.getJob(path)).toMatchObject({ fileId, status: "processing", conversationId: scope });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });

  it("a failed lookup by path fails every file with its message and uploads nothing", async () => {
    const path = file("a.pdf");
    await control("faults", { pathPrefix: "/rest/v1/files", queryContains: org.orgId, method: "GET", times: 1, status: 500, body: { message: "files down" } });
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", error: "[file-bank] findExistingFiles failed: files down" });
    expect(uploads()).toEqual([]);
    b1.dispose();
  });
});

describe("uploading", () => {
  it("ingests an uploaded Markdown file as text, and classifies it when the ingest fails", async () => {
    const text = file("notes.md", `# Notes ${randomUUID()}`);
    const other = file("other.md");
    const b1 = bank();

    await expect(b1.flows.addPaths([text], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    const textId = fileIdOf(b1.fileAt(text))!;
    expect(b1.fileAt(text)).toEqual({ localPath: text, hasSidecar: false, status: "completed", fileId: textId });
    const { data } = await org.client.from("files").select("parsed_md").eq("id", textId).single();
    expect((data as { parsed_md: string }).parsed_md).toMatch(/^# Notes /);
    expect(await jobsOf(textId)).toEqual([]);

    native.failing.set("ingest_simple_text_file", { Io: "file vanished" });
    await expect(b1.flows.addPaths([other], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 1));
    const otherId = fileIdOf(b1.fileAt(other))!;
    expect(b1.fileAt(other)?.status).toBe("processing");
    expect(await jobsOf(otherId)).toEqual([{ kind: "classify", status: "created" }]);
    expect(console.warn).toHaveBeenCalledWith("[file-bank] Simple text ingest failed; falling back to normal processing", { Io: "file vanished" });
    b1.dispose();
  });

  it("rehydrates an upload whose local sidecar is current instead of classifying it", async () => {
    const path = file("w2.pdf");
    native.sidecarPaths.add(path);
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 1, 0));
    const fileId = fileIdOf(b1.fileAt(path))!;
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: true, status: "completed", fileId });
    expect(native.callsOf("rehydrate_file_from_sidecar")).toHaveLength(1);
    expect(await jobsOf(fileId)).toEqual([]);
    b1.dispose();
  });

  it("a failed upload fails its files with the fixed text for a native error answer", async () => {
    const path = file("a.pdf");
    native.failing.set("upload_files_to_storage", { Upload: "storage refused" });
    const b1 = bank();
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "failed", error: "Upload failed" });
    b1.dispose();
  });

  it("removing one of three uploading files lets the upload finish, drops that file's result and unlinks it", async () => {
    const [a, b, c] = ["a.pdf", "b.pdf", "c.pdf"].map((name) => file(name));
    native.uploadGate = gate();
    const b1 = bank();
    await b1.flows.addPaths([folder], { selectionKind: "folder" });
    const confirmed = b1.flows.confirmScan();
    await eventually(() => expect(uploads()).toHaveLength(1));
    expect(b1.state().entries[0]!.files.map((f) => f.status)).toEqual(["uploading", "uploading", "uploading"]);

    await b1.flows.removeEntry(b!);
    expect(native.callsOf("cancel_file_bank_upload")).toEqual([]);
    native.uploadGate.open();
    await expect(confirmed).resolves.toEqual(counts(2, 0, 2));

    expect(b1.state().entries[0]!.files.map((f) => [f.localPath, f.status])).toEqual([
      [a, "processing"],
      [c, "processing"],
    ]);
    const { data } = await org.client.from("files").select("id").eq("source_path", b!).single();
    const removedId = (data as { id: string }).id;
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(a!))!, fileIdOf(b1.fileAt(c!))!].sort());
    expect(await linkedFileIds()).not.toContain(removedId);
    expect(await jobsOf(removedId)).toEqual([]);
    b1.dispose();
  });

  it("removing the last uploading file cancels the upload", async () => {
    const path = file("only.pdf");
    native.uploadGate = gate();
    const b1 = bank();
    const added = b1.flows.addPaths([path], { selectionKind: "files" });
    await eventually(() => expect(uploads()).toHaveLength(1));
    const key = b1.state().entries[0]!.uploadCancelKey;

    await b1.flows.removeEntry(path);
    expect(native.callsOf("cancel_file_bank_upload")).toEqual([{ cancelKey: key }]);
    native.uploadGate.open();
    await expect(added).resolves.toEqual(counts(0, 0, 0));
    expect(b1.state()).toEqual({ entries: [], isProcessing: false });
    expect(await linkedFileIds()).toEqual([]);
    b1.dispose();
  });

  it("cancelling outstanding work removes every unfinished file and unlinks the processing ones", async () => {
    const done = file("done.md");
    const busy = file("busy.pdf");
    const b1 = bank();
    await b1.flows.addPaths([done, busy], { selectionKind: "files" });
    expect([b1.fileAt(done)?.status, b1.fileAt(busy)?.status]).toEqual(["completed", "processing"]);

    await b1.flows.cancelOutstanding();
    expect(b1.state().entries.map((entry) => entry.localPath)).toEqual([done]);
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(done))!]);
    b1.dispose();
  });
});

describe("a classification the backend refuses", () => {
  let outsider: StandInOrg;
  beforeAll(async () => {
    outsider = await standInOrg("Outsider Firm");
  });
  afterAll(() => closeStandInOrg(outsider));

  it.each([
    { kind: "a PDF", name: "refused.pdf", error: "Unable to enqueue classify job or register for monitoring." },
    { kind: "a text file whose ingest failed", name: "refused.md", error: "Simple text ingest failed. Fallback failed: unable to enqueue classify job." },
  ])("fails $kind and follows nothing for it", async ({ name, error }) => {
    const path = file(name);
    // The upload answers a file of another organisation: the backend refuses to queue its job.
    const foreignId = await insertFile(outsider, { source_path: `/elsewhere/${name}`, original_filename: name });
    native.override("upload_files_to_storage", () => ({
      operationId: randomUUID(),
      uploaded: [{ localPath: path, fileId: foreignId, hasSidecar: false, isDuplicate: false, canonicalFilename: name }],
      failed: [],
    }));
    native.failing.set("ingest_simple_text_file", { Io: "file vanished" });
    const b1 = bank();

    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 0));
    expect(b1.fileAt(path)).toMatchObject({ status: "failed", error });
    expect(b1.manager.getJob(path)).toBeUndefined();
    const { data } = await outsider.client.from("jobs").select("id").eq("file_id", foreignId);
    expect(data).toEqual([]);
    b1.dispose();
  });
});

describe("a folder of many files", () => {
  interface Recorded {
    seq: number;
    method: string;
    url: string;
    bodyText: string;
  }
  const lastSeq = async () => (await control<Recorded[]>("requests")).at(-1)?.seq ?? 0;
  const requestsTo = async (table: string, after: number, method: string) =>
    (await control<Recorded[]>(`requests?prefix=${encodeURIComponent(`/rest/v1/${table}`)}&after=${after}`)).filter(
      (r) => r.method === method && (r.bodyText.includes(scope) || r.bodyText.includes(org.orgId) || decodeURIComponent(r.url).includes(scope)),
    );

  it("settles every file by its own road, linking the uploads with one request and queueing their classification with one insert", async () => {
    const pdfs = Array.from({ length: 6 }, (_, i) => file(`invoice ${i}.pdf`));
    const texts = [file("notes.md"), file("ledger.csv"), file("memo.txt")];
    const held = file("held.pdf");
    const heldId = await insertFile(org, { source_path: held, original_filename: "held.pdf", parsed_md: "# held" });
    const b1 = bank();
    await b1.flows.addPaths([folder], { selectionKind: "folder" });
    const after = await lastSeq();

    await expect(b1.flows.confirmScan()).resolves.toEqual(counts(10, 4, 6));
    expect(uploads()).toEqual([[...pdfs, ...texts].sort()]);
    for (const path of pdfs) expect(b1.fileAt(path)).toMatchObject({ status: "processing" });
    for (const path of texts) expect(b1.fileAt(path)).toMatchObject({ status: "completed" });
    expect(b1.fileAt(held)).toEqual({ localPath: held, hasSidecar: false, status: "completed", fileId: heldId });
    const uploadedIds = [...pdfs, ...texts].map((path) => fileIdOf(b1.fileAt(path))!);
    expect(await linkedFileIds()).toEqual([heldId, ...uploadedIds].sort());
    for (const path of pdfs) {
      expect(await jobsOf(fileIdOf(b1.fileAt(path))!)).toEqual([{ kind: "classify", status: "created" }]);
      expect(b1.manager.getJob(path)).toMatchObject({ status: "processing", conversationId: scope });
    }
    expect(native.callsOf("ingest_simple_text_file")).toHaveLength(texts.length);

    // One link request for the reconnected file, one for the uploads; one insert of jobs and one trigger.
    expect(await requestsTo("conversation_files", after, "POST")).toHaveLength(2);
    expect(await requestsTo("jobs", after, "POST")).toHaveLength(1);
    expect(native.callsOf("invoke_orchestrator")).toHaveLength(1);
    b1.dispose();
  });

  it("a file removed from the bank while its ingest runs is not classified when the ingest fails", async () => {
    const removed = file("removed.md");
    const other = file("other.pdf");
    const ingest = gate();
    native.override("ingest_simple_text_file", async () => {
      await ingest.opened;
      throw { Io: "file vanished" };
    });
    const b1 = bank();
    const added = b1.flows.addPaths([folder], { selectionKind: "folder" }).then(() => b1.flows.confirmScan());
    await eventually(() => expect(native.callsOf("ingest_simple_text_file")).toHaveLength(1));
    const removedId = fileIdOf(b1.fileAt(removed))!;
    await b1.flows.removeEntry(removed);
    ingest.open();

    await expect(added).resolves.toEqual(counts(1, 0, 1));
    expect(b1.fileAt(removed)).toBeUndefined();
    expect(await jobsOf(removedId)).toEqual([]);
    expect(b1.manager.getJob(removed)).toBeUndefined();
    expect(b1.fileAt(other)?.status).toBe("processing");
    expect(await linkedFileIds()).toEqual([fileIdOf(b1.fileAt(other))!]);
    b1.dispose();
  });
});

describe("the whole road", () => {
  it("follows an uploaded file through the backend's processing to completed over the realtime channel", async () => {
    // An organisation of its own: the processing runs every job its organisation has queued.
    const road = await standInOrg("Road Firm");
    native = new NativeSideDouble(road);
    native.window.sessionStorage.setItem(grantTokenKey(scope), native.grantToken);
    native.runPipeline = true;
    native.retention = "forever";
    const path = file("w-2 2024.pdf");
    const b1 = bank(road);
    await expect(b1.flows.addPaths([path], { selectionKind: "files" })).resolves.toEqual(counts(1, 0, 1));
    await channelsJoined(road.client);
    const fileId = fileIdOf(b1.fileAt(path))!;

    await eventually(() => expect(b1.fileAt(path)?.status).toBe("completed"));
    expect(b1.fileAt(path)).toEqual({ localPath: path, hasSidecar: false, status: "completed", fileId });
    expect(b1.manager.getJob(path)?.status).toBe("completed");
    const { data: jobs } = await road.client.from("jobs").select("kind, status").eq("file_id", fileId);
    expect(jobs).toEqual(
      expect.arrayContaining([
        { kind: "classify", status: "completed" },
        { kind: "parse", status: "completed" },
        { kind: "extract", status: "completed" },
      ]),
    );
    b1.dispose();
    await closeStandInOrg(road);
  });
});

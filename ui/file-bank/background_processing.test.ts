// Background processing against the stand-in backend and its realtime channel, with the native
// commands answered through the bridge's test window and time moved by hand.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { dispatchNativeEvent, grantTokenKey } from "../bridge";
import { ORG_SETTINGS_UPDATED } from "../base/storage_names";
import { eventually } from "../test-support/eventually";
import { control } from "../test-support/stand_in_backend";
import { BackgroundManager, POLL_FIRST_DELAY_MS, POLL_INTERVAL_MS, type BackgroundJob } from "./background_manager";
import { BackgroundProcessing } from "./background_processing";
import { jobStatusSubscriber, jobStatusSubscriberCount } from "./job_status_channel";
import { createManualTimers, settle, type ManualTimers } from "../test-support/manual_timers";
import { NativeSideDouble } from "../test-support/native_side_double";
import { createProcessingMonitor, PROCESSING_TIMED_OUT, PROCESSING_TIMEOUT_MS, TIMEOUT_CHECK_INTERVAL_MS } from "./processing_monitor";
import { createInitialFileBankState, fileBankReducer } from "./reducer";
import type { FileBankAction, FileBankState } from "./state";
import { createFileBankPlatform, type FileBankPlatform, type JobStatusUpdate } from "./platform";
import { createSidecarFetcher, SIDECAR_RETRY_DELAYS_MS } from "./sidecar_fetcher";
import { channelsJoined, closeStandInOrg, insertFile, insertJob, standInOrg, type StandInOrg } from "../test-support/stand_in_org";

let org: StandInOrg;
let native: NativeSideDouble;
let timers: ManualTimers;

const SCOPE = "5b2f8c1e-7d4a-4f3b-9e6c-1a2b3c4d5e6f";

beforeAll(async () => {
  org = await standInOrg("Background Firm");
});

afterAll(() => closeStandInOrg(org));

beforeEach(() => {
  native = new NativeSideDouble(org);
  native.window.sessionStorage.setItem(grantTokenKey(SCOPE), native.grantToken);
  native.runPipeline = false;
  timers = createManualTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function service(): FileBankPlatform {
  return createFileBankPlatform({
    orgId: org.orgId,
    userId: org.userId,
    getAuthToken: org.accessToken,
    supabaseUrl: org.url,
    publishableKey: org.publishableKey,
    client: org.client,
    subscribeToJobStatus: jobStatusSubscriber(org.client, org.orgId),
  });
}

async function processedFile(path: string): Promise<string> {
  return insertFile(org, { source_path: path, original_filename: "a.pdf", parsed_md: "# a" });
}

const fetches = () => native.callsOf("fetch_and_write_sidecars").length;

describe("job-status channel", () => {
  it("shares one channel among subscribers, hands each only its files and leaves with the last", async () => {
    const subscribe = jobStatusSubscriber(org.client, org.orgId);
    const heardA: JobStatusUpdate[] = [];
    const heardB: JobStatusUpdate[] = [];
    const stopA = subscribe(["file-a"], (update) => {
      heardA.push(update);
      throw new Error("a subscriber that fails");
    });
    const stopB = subscribe(["file-a", "file-b"], (update) => heardB.push(update));
    expect(org.client.getChannels()).toHaveLength(1);
    expect(jobStatusSubscriberCount(org.orgId)).toBe(2);
    await channelsJoined(org.client);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});

    const payload = { file_id: "file-a", pipeline_job_id: "job-1", kind: "parse", status: "running", error_message: null, completed_at: null };
    await control("broadcast", { orgId: org.orgId, payload });
    await control("broadcast", { orgId: org.orgId, payload: { ...payload, file_id: "file-b", status: "failed", error_message: "bad scan" } });
    await eventually(() => expect(heardB).toHaveLength(2));

    const update = { pipelineJobId: "job-1", fileId: "file-a", kind: "parse", status: "running", errorMessage: null, completedAt: null };
    expect(heardA).toEqual([update]);
    expect(heardB).toEqual([update, { ...update, fileId: "file-b", status: "failed", errorMessage: "bad scan" }]);
    expect(errors).toHaveBeenCalledWith("[file-bank] subscribeToJobStatus onStatusChange failed", expect.any(Error));

    stopA();
    expect(org.client.getChannels()).toHaveLength(1);
    stopB();
    expect(jobStatusSubscriberCount(org.orgId)).toBe(0);
    await eventually(() => expect(org.client.getChannels()).toHaveLength(0));
  });
});

describe("sidecar fetcher", () => {
  it("retries a failing fetch after 2, 4 and 8 seconds and stops after the fourth failure", async () => {
    native.failing.set("fetch_and_write_sidecars", { Network: "backend unreachable" });
    const fetcher = createSidecarFetcher(service(), "[file-bank]", timers);
    const finished = vi.fn();
    fetcher.fetchSidecar("f-1", finished, { conversationId: SCOPE });

    for (const [n, delay] of SIDECAR_RETRY_DELAYS_MS.entries()) {
      await eventually(() => expect(timers.pendingDelays()).toEqual([delay]));
      expect(fetches()).toBe(n + 1);
      await timers.advance(delay - 1);
      expect(fetches()).toBe(n + 1);
      await timers.advance(1);
    }
    await eventually(() => expect(fetches()).toBe(4));
    await timers.advance(60_000);
    expect(fetches()).toBe(4);
    expect(timers.pendingCount()).toBe(0);
    expect(finished).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalledWith("[file-bank] fetchAndWriteSidecars failed", "f-1", { Network: "backend unreachable" });
  });

  it("fetches nothing without a scope and nothing more after cancelAll", async () => {
    native.failing.set("fetch_and_write_sidecars", { Network: "down" });
    const fetcher = createSidecarFetcher(service(), "[file-bank]", timers);
    fetcher.fetchSidecar("f-1", vi.fn(), {});
    fetcher.fetchSidecar("f-2", vi.fn(), { conversationId: SCOPE });
    await eventually(() => expect(timers.pendingDelays()).toEqual([2_000]));
    fetcher.cancelAll();
    await timers.advance(20_000);
    expect(native.callsOf("fetch_and_write_sidecars").map((args) => (args["request"] as { fileIds: string[] }).fileIds)).toEqual([["f-2"]]);
  });

  it("a parse job completing while extraction runs writes the sidecar but leaves the file processing", async () => {
    native.retention = "forever";
    const fileId = await processedFile("/clients/a.pdf");
    const parse = await insertJob(org, fileId, "parse");
    const extract = await insertJob(org, fileId, "extract");
    const platform = service();
    const activeChecks = vi.spyOn(platform, "hasActiveJobs");
    const manager = new BackgroundManager({ service: () => platform, timers });
    // Each notice with the sidecar fetches asked for by then: the file completes only with the fetch after extraction.
    const heard: Array<BackgroundJob & { fetchesBefore: number }> = [];
    manager.subscribe((changed) => heard.push(...changed.map((job) => ({ ...job, fetchesBefore: fetches() }))));
    manager.registerJob("/clients/a.pdf", fileId, SCOPE);
    await channelsJoined(org.client);

    await control(`jobs/${parse}/status`, { status: "completed" });
    // The sidecar was written, and the check after it found extraction still running: once that answer
    // is taken in, nothing is finished and nothing retried.
    await eventually(() => expect(activeChecks.mock.settledResults).toContainEqual({ type: "fulfilled", value: true }));
    await settle();
    expect(activeChecks).toHaveBeenCalledWith(fileId);
    expect(fetches()).toBe(1);
    expect(console.warn).not.toHaveBeenCalledWith("[background-processing] fetchAndWriteSidecars failed", expect.anything(), expect.anything());
    expect(manager.getJob("/clients/a.pdf")?.status).toBe("processing");
    expect(timers.pendingDelays()).not.toContain(2_000);

    await control(`jobs/${extract}/status`, { status: "completed" });
    await eventually(() => expect(manager.getJob("/clients/a.pdf")?.status).toBe("completed"));
    expect(fetches()).toBe(2);
    expect(heard.filter((job) => job.status === "completed")).toEqual([expect.objectContaining({ fileId, fetchesBefore: 2 })]);
    expect(heard.at(-1)).toMatchObject({ fileId, status: "completed" });
    manager.suspend();
  });
});

describe("background manager", () => {
  it("fails a file on a failed job and takes it back to processing when a job runs again", async () => {
    const fileId = await processedFile("/clients/b.pdf");
    const job = await insertJob(org, fileId, "classify");
    const manager = new BackgroundManager({ service, timers });
    manager.registerJob("/clients/b.pdf", fileId, SCOPE);
    await channelsJoined(org.client);

    await control(`jobs/${job}/status`, { status: "failed", error_message: "classifier down" });
    await eventually(() => expect(manager.getJob("/clients/b.pdf")).toMatchObject({ status: "failed", error: "classifier down" }));
    await control(`jobs/${job}/status`, { status: "running" });
    await eventually(() => expect(manager.getJob("/clients/b.pdf")?.status).toBe("processing"));
    expect(manager.getJob("/clients/b.pdf")?.error).toBeUndefined();
    manager.suspend();
  });

  it("registers many files at once with one notice and one subscription that hears each of them", async () => {
    const files = await Promise.all(["e", "f", "g"].map((name) => processedFile(`/clients/${name}.pdf`)));
    const jobs = await Promise.all(files.map((fileId) => insertJob(org, fileId, "classify")));
    const manager = new BackgroundManager({ service, timers });
    const notices: BackgroundJob[][] = [];
    manager.subscribe((changed) => notices.push([...changed]));
    const before = jobStatusSubscriberCount(org.orgId);
    manager.registerJobs(
      files.map((fileId, i) => ({ path: `/clients/${"efg"[i]}.pdf`, fileId })),
      SCOPE,
    );
    expect(notices).toHaveLength(1);
    expect(notices[0]!.map((job) => [job.sourcePath, job.status, job.conversationId])).toEqual([
      ["/clients/e.pdf", "processing", SCOPE],
      ["/clients/f.pdf", "processing", SCOPE],
      ["/clients/g.pdf", "processing", SCOPE],
    ]);
    expect(jobStatusSubscriberCount(org.orgId)).toBe(before + 1);
    expect(timers.pendingDelays()).toEqual([POLL_FIRST_DELAY_MS]);
    await channelsJoined(org.client);

    await control(`jobs/${jobs[2]}/status`, { status: "failed", error_message: "classifier down" });
    await eventually(() => expect(manager.getJob("/clients/g.pdf")).toMatchObject({ status: "failed", error: "classifier down" }));
    expect(manager.getJob("/clients/e.pdf")?.status).toBe("processing");
    manager.registerJobs([], SCOPE);
    expect(notices).toHaveLength(2);
    manager.suspend();
  });

  it("polls 30 seconds after the last registration and then every 5 seconds until the file is done", async () => {
    native.retention = "forever";
    const fileId = await processedFile("/clients/c.pdf");
    const job = await insertJob(org, fileId, "extract");
    // The realtime channel is down: the page hears no announcement at all.
    const deaf = () => ({ ...service(), subscribeToJobStatus: () => () => {} });
    const manager = new BackgroundManager({ service: deaf, timers });
    manager.registerJob("/clients/c.pdf", fileId, SCOPE);

    await timers.advance(POLL_FIRST_DELAY_MS - 1);
    expect(fetches()).toBe(0);
    await timers.advance(1);
    await eventually(() => expect(timers.pendingDelays()).toEqual([POLL_INTERVAL_MS]));
    expect(fetches()).toBe(1);
    expect(manager.getJob("/clients/c.pdf")?.status).toBe("processing");
    await timers.advance(POLL_INTERVAL_MS);
    await eventually(() => expect(timers.pendingDelays()).toEqual([POLL_INTERVAL_MS]));
    expect(fetches()).toBe(2);

    // Processing ends in the backend; its announcement never reaches the page.
    await control(`jobs/${job}/status`, { status: "completed" });
    await timers.advance(POLL_INTERVAL_MS);
    await eventually(() => expect(manager.getJob("/clients/c.pdf")?.status).toBe("completed"));
    expect(fetches()).toBe(3);
    // Nothing is processing any more: the poll stops.
    expect(timers.pendingCount()).toBe(0);
    manager.suspend();
  });

  it("keeps a closed scope's grant while its work runs and revokes it when the last of it ends", async () => {
    const manager = new BackgroundManager({ service, timers });
    const revocations = () => native.callsOf("revoke_file_bank_grants");
    const release = manager.retainGrant(SCOPE);
    manager.scheduleGrantRevoke(SCOPE);
    expect(revocations()).toEqual([]);
    manager.registerJob("/clients/d.pdf", "file-d", SCOPE);
    release();
    expect(revocations()).toEqual([]);

    manager.finishFile("file-d", false);
    await eventually(() => expect(revocations()).toEqual([{ conversationId: SCOPE }]));
    await eventually(() => expect(native.window.sessionStorage.getItem(grantTokenKey(SCOPE))).toBeNull());

    // Without work the revocation runs at once, and only once per scheduling.
    manager.scheduleGrantRevoke("other-scope");
    manager.finishFile("file-d", false);
    await eventually(() => expect(revocations()).toHaveLength(2));
    manager.suspend();
  });
});

describe("cache retention", () => {
  async function setRetention(value: string | null) {
    const { error } = await org.client.from("org_settings").update({ sidecar_cache_retention: value }).eq("org_id", org.orgId);
    if (error) throw error;
  }

  it("is applied at start and on every settings change, each time before any sidecar fetch", async () => {
    await setRetention("30d");
    const processing = new BackgroundProcessing({
      client: org.client,
      supabaseUrl: org.url,
      publishableKey: org.publishableKey,
      getAuthToken: org.accessToken,
      timers,
    });
    processing.setUser(org.userId);
    // Asked for before the organisation is even known: it waits for the retention.
    const early = processing.platform.fetchAndWriteSidecars(["f-1"], { conversationId: SCOPE });
    processing.start();
    await early;
    expect(processing.snapshot()).toEqual({ orgId: org.orgId, userId: org.userId });
    expect(native.commandOrder().filter((key) => key !== "invoke_orchestrator")).toEqual([
      "apply_sidecar_cache_retention",
      "fetch_and_write_sidecars",
    ]);
    expect(native.callsOf("apply_sidecar_cache_retention")).toEqual([{ sidecarCacheRetention: "30d" }]);

    await setRetention(null);
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    await processing.platform.fetchAndWriteSidecars(["f-2"], { conversationId: SCOPE });
    expect(native.commandOrder()).toEqual([
      "apply_sidecar_cache_retention",
      "fetch_and_write_sidecars",
      "apply_sidecar_cache_retention",
      "fetch_and_write_sidecars",
    ]);
    expect(native.callsOf("apply_sidecar_cache_retention")[1]).toEqual({ sidecarCacheRetention: "never" });

    processing.stop();
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    expect(native.callsOf("apply_sidecar_cache_retention")).toHaveLength(2);
  });
});

describe("processing monitor", () => {
  function bankWith(paths: string[]) {
    let state = createInitialFileBankState();
    const dispatch = (action: FileBankAction) => (state = fileBankReducer(state, action));
    dispatch({ type: "SCAN_STARTED", localPath: "/clients" });
    dispatch({ type: "SCAN_COMPLETED", localPath: "/clients", includedFiles: paths.map((path) => ({ path, hasSidecar: false })) });
    dispatch({ type: "UPLOAD_STARTED", localPath: "/clients", uploadCancelKey: "key-1" });
    return { state: () => state, dispatch };
  }
  const fileAt = (state: FileBankState, path: string) => state.entries[0]!.files.find((file) => file.localPath === path);

  it("fails a file still processing 30 minutes after it was first seen, checking every 5 minutes", async () => {
    const bank = bankWith(["/clients/a.pdf", "/clients/b.pdf"]);
    const manager = new BackgroundManager({ service, timers });
    const monitor = createProcessingMonitor({ service: service(), manager, dispatch: bank.dispatch, timers });
    bank.dispatch({ type: "FILE_UPLOADED", localPath: "/clients/a.pdf", fileId: "file-a" });
    monitor.update(bank.state());
    await timers.advance(TIMEOUT_CHECK_INTERVAL_MS);
    bank.dispatch({ type: "FILE_UPLOADED", localPath: "/clients/b.pdf", fileId: "file-b" });
    monitor.update(bank.state());

    await timers.advance(PROCESSING_TIMEOUT_MS - TIMEOUT_CHECK_INTERVAL_MS - 1);
    expect(fileAt(bank.state(), "/clients/a.pdf")?.status).toBe("processing");
    await timers.advance(1);
    expect(fileAt(bank.state(), "/clients/a.pdf")).toMatchObject({ status: "failed", error: PROCESSING_TIMED_OUT, fileId: "file-a" });
    monitor.update(bank.state());
    expect(fileAt(bank.state(), "/clients/b.pdf")?.status).toBe("processing");
    // b was first seen between two checks: it fails at the first check after its 30 minutes.
    await timers.advance(TIMEOUT_CHECK_INTERVAL_MS);
    expect(fileAt(bank.state(), "/clients/b.pdf")).toMatchObject({ status: "failed", error: PROCESSING_TIMED_OUT });
    monitor.update(bank.state());
    expect(timers.pendingCount()).toBe(0);
    monitor.dispose();
  });

  it("follows thousands of files leaving processing one at a time with a few subscriptions, not one per file", () => {
    const paths = Array.from({ length: 2_000 }, (_, i) => `/clients/f${i}.pdf`);
    const bank = bankWith(paths);
    const subscriptions: string[][] = [];
    let announce: ((update: JobStatusUpdate) => void) | undefined;
    let open = 0;
    const counting = {
      subscribeToJobStatus: (fileIds: readonly string[], callback: (update: JobStatusUpdate) => void) => {
        subscriptions.push([...fileIds]);
        announce = callback;
        open += 1;
        return () => void (open -= 1);
      },
    };
    const manager = new BackgroundManager({ service, timers });
    const monitor = createProcessingMonitor({ service: counting, manager, dispatch: bank.dispatch, timers });
    paths.forEach((path, i) => bank.dispatch({ type: "FILE_UPLOADED", localPath: path, fileId: `file-${i}` }));
    monitor.update(bank.state());
    expect(subscriptions.map((ids) => ids.length)).toEqual([2_000]);

    for (let i = 0; i < 1_990; i += 1) {
      bank.dispatch({ type: "SIDECAR_WRITTEN", fileId: `file-${i}` });
      monitor.update(bank.state());
    }
    // Each new subscription hears the files still processing, and one is open at a time.
    expect(subscriptions.length).toBeLessThanOrEqual(12);
    expect(subscriptions.reduce((sum, ids) => sum + ids.length, 0)).toBeLessThanOrEqual(4_000);
    expect(open).toBe(1);
    const last = new Set(subscriptions.at(-1));
    for (let i = 1_990; i < 2_000; i += 1) expect(last.has(`file-${i}`)).toBe(true);

    // A file still processing hears its job's news; one that left is not changed by news of its old job.
    const news = (fileId: string, status: JobStatusUpdate["status"]): JobStatusUpdate => ({ pipelineJobId: "j", fileId, kind: "parse", status, errorMessage: "Unreadable", completedAt: null });
    announce!(news("file-1995", "failed"));
    announce!(news("file-3", "failed"));
    expect(fileAt(bank.state(), "/clients/f1995.pdf")).toMatchObject({ status: "failed", error: "Unreadable" });
    expect(fileAt(bank.state(), "/clients/f3.pdf")?.status).toBe("completed");

    // A file that processes again and was not heard is subscribed to at once.
    const before = subscriptions.length;
    bank.dispatch({ type: "RETRY_ENTRY", localPath: "/clients/f1995.pdf" });
    bank.dispatch({ type: "UPLOAD_STARTED", localPath: "/clients", uploadCancelKey: "key-2" });
    bank.dispatch({ type: "FILE_UPLOADED", localPath: "/clients/f1995.pdf", fileId: "file-again" });
    monitor.update(bank.state());
    expect(subscriptions).toHaveLength(before + 1);
    expect(subscriptions.at(-1)).toContain("file-again");

    for (let i = 1_990; i < 2_000; i += 1) bank.dispatch({ type: "SIDECAR_WRITTEN", fileId: `file-${i}` });
    bank.dispatch({ type: "SIDECAR_WRITTEN", fileId: "file-again" });
    monitor.update(bank.state());
    expect(open).toBe(0);
    expect(timers.pendingCount()).toBe(0);
    monitor.dispose();
    manager.suspend();
  });

  it("completes a file the manager finished", () => {
    const bank = bankWith(["/clients/a.pdf", "/clients/b.pdf"]);
    const manager = new BackgroundManager({ service, timers });
    const monitor = createProcessingMonitor({ service: service(), manager, dispatch: bank.dispatch, timers });
    bank.dispatch({ type: "FILE_UPLOADED", localPath: "/clients/a.pdf", fileId: "file-a" });
    bank.dispatch({ type: "FILE_UPLOADED", localPath: "/clients/b.pdf", fileId: "file-b" });
    monitor.update(bank.state());
    manager.registerJob("/clients/a.pdf", "file-a", SCOPE);
    manager.registerJob("/clients/b.pdf", "file-b", SCOPE);

    manager.finishFile("file-a", true);
    expect(fileAt(bank.state(), "/clients/a.pdf")).toEqual({ localPath: "/clients/a.pdf", hasSidecar: false, status: "completed", fileId: "file-a", processingIncomplete: true });
    monitor.dispose();
    manager.suspend();
  });
});

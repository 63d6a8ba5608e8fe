// The backend operations of the file-bank service against the stand-in backend, as an organisation's
// owner of its own (other test files sign the demo user out everywhere).

import { randomUUID } from "node:crypto";

import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow, type FakeWindow } from "../test-support/bridge_doubles";
import { control, memoryStorage, standInBackend } from "../test-support/stand_in_backend";
import { createBackendClient } from "../core/backend/client";
import { createFileBankPlatform, type FileBankPlatform } from "./platform";

interface RecordedRequest {
  seq: number;
  method: string;
  url: string;
  bodyText: string;
}

let client: SupabaseClient;
let orgId: string;
let userId: string;
let otherOrgFileId: string;
let service: FileBankPlatform;
let nativeSide: FakeWindow;

async function accessToken(): Promise<string | null> {
  const { data } = await client.auth.getSession();
  return data.session?.access_token ?? null;
}

beforeAll(async () => {
  const { url, publishableKey } = standInBackend();
  const email = `file-bank-${randomUUID()}@example.test`;
  const password = "file-bank-password-1";
  ({ userId } = await control<{ userId: string }>("users", { email, password }));
  ({ orgId } = await control<{ orgId: string }>("orgs", { name: "File Bank Firm", members: [{ userId, role: "owner" }] }));
  client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;

  // A file of an organisation this user does not belong to.
  const outsiderEmail = `file-bank-outsider-${randomUUID()}@example.test`;
  const outsider = await control<{ userId: string }>("users", { email: outsiderEmail, password });
  const other = await control<{ orgId: string }>("orgs", { name: "Other Firm", members: [{ userId: outsider.userId, role: "owner" }] });
  const outsiderClient = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  await outsiderClient.auth.signInWithPassword({ email: outsiderEmail, password });
  const { data, error: insertError } = await outsiderClient
    .from("files")
    .insert({ org_id: other.orgId, source_path: "/other/secret.pdf" })
    .select("id")
    .single();
  if (insertError) throw insertError;
  otherOrgFileId = (data as { id: string }).id;
  await outsiderClient.auth.stopAutoRefresh();

  service = createFileBankPlatform({
    orgId,
    userId,
    getAuthToken: accessToken,
    supabaseUrl: url,
    publishableKey,
    client,
    subscribeToJobStatus: () => () => {},
  });
});

afterAll(async () => {
  await client.auth.stopAutoRefresh();
});

beforeEach(() => {
  // The orchestrator is a native command: its calls are recorded, not sent.
  nativeSide = installFakeWindow();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function insertFile(sourcePath: string | null): Promise<string> {
  const { data, error } = await client.from("files").insert({ org_id: orgId, source_path: sourcePath }).select("id").single();
  if (error) throw error;
  return (data as { id: string }).id;
}

async function sourcePathOf(fileId: string): Promise<string | null> {
  const { data, error } = await client.from("files").select("source_path").eq("id", fileId).single();
  if (error) throw error;
  return (data as { source_path: string | null }).source_path;
}

async function lastSeq(): Promise<number> {
  const all = await control<RecordedRequest[]>("requests");
  return all.at(-1)?.seq ?? 0;
}

/** This organisation's requests to a table since `after`. */
async function requestsOfOrg(table: string, after: number): Promise<RecordedRequest[]> {
  const list = await control<RecordedRequest[]>(`requests?prefix=${encodeURIComponent(`/rest/v1/${table}`)}&after=${after}`);
  return list.filter((r) => decodeURIComponent(r.url).includes(orgId) || r.bodyText.includes(orgId));
}

async function jobsOf(fileId: string): Promise<Array<{ id: string; kind: string; status: string; created_by: string }>> {
  const { data, error } = await client.from("jobs").select("id, kind, status, created_by").eq("file_id", fileId);
  if (error) throw error;
  return data as Array<{ id: string; kind: string; status: string; created_by: string }>;
}

describe("findExistingFiles", () => {
  it("asks for 45 paths in queries of 20, 20 and 5, and maps each stored path to its file id", async () => {
    const folder = `/clients/${randomUUID()}`;
    const paths = Array.from({ length: 45 }, (_, i) => `${folder}/doc ${i}.pdf`);
    const held = new Map([
      [paths[0]!, await insertFile(paths[0]!)],
      [paths[21]!, await insertFile(paths[21]!)],
      [paths[44]!, await insertFile(paths[44]!)],
    ]);
    const after = await lastSeq();
    await expect(service.findExistingFiles(paths)).resolves.toEqual(held);
    const queries = (await requestsOfOrg("files", after)).filter((r) => r.method === "GET");
    // The batches are asked at the same time, so they may arrive in any order.
    const sizes = queries.map((r) => decodeURIComponent(r.url).split(folder).length - 1);
    expect(sizes.sort((a, b) => b - a)).toEqual([20, 20, 5]);
  });

  it("matches names with quotes, commas, parentheses and backslashes exactly, and nothing else", async () => {
    const folder = `/clients/${randomUUID()}`;
    const odd = [`${folder}/a "quoted", (copy).pdf`, `${folder}/back\\slash.pdf`, `${folder}/plain.pdf`];
    const ids = await Promise.all(odd.map((path) => insertFile(path)));
    // A name crafted to close its item and add another path to the list finds only itself (nothing).
    const crafted = `${folder}/x","${odd[2]}`;
    const found = await service.findExistingFiles([odd[0]!, odd[1]!, crafted]);
    expect(found).toEqual(new Map([
      [odd[0]!, ids[0]!],
      [odd[1]!, ids[1]!],
    ]));
  });

  it("answers an empty map for no paths without asking", async () => {
    const after = await lastSeq();
    await expect(service.findExistingFiles([])).resolves.toEqual(new Map());
    expect(await requestsOfOrg("files", after)).toEqual([]);
  });

  it("does not see another organisation's files", async () => {
    await expect(service.findExistingFiles(["/other/secret.pdf"])).resolves.toEqual(new Map());
  });

  it("fails with the backend's message", async () => {
    await control("faults", { pathPrefix: "/rest/v1/files", queryContains: orgId, method: "GET", times: 1, status: 500, body: { message: "files table down" } });
    await expect(service.findExistingFiles(["/x.pdf"])).rejects.toThrow(new Error("[file-bank] findExistingFiles failed: files table down"));
  });
});

describe("jobs", () => {
  it("queues a classification once, counts a second queueing as success and triggers the orchestrator each time", async () => {
    const fileId = await insertFile(`/clients/${randomUUID()}/a.pdf`);
    await expect(service.hasActiveJobs(fileId)).resolves.toBe(false);
    await expect(service.hasFailedJobs(fileId)).resolves.toBe(false);

    await service.enqueueClassifyJob(fileId);
    const jobs = await jobsOf(fileId);
    expect(jobs.map(({ kind, status, created_by }) => ({ kind, status, created_by }))).toEqual([
      { kind: "classify", status: "created", created_by: userId },
    ]);
    await expect(service.hasActiveJobs(fileId)).resolves.toBe(true);

    await expect(service.enqueueClassifyJob(fileId)).resolves.toBeUndefined();
    expect(await jobsOf(fileId)).toHaveLength(1);
    const token = await accessToken();
    expect(nativeSide.calls).toEqual([
      { key: "invoke_orchestrator", args: { publishableKey: standInBackend().publishableKey, authToken: token } },
      { key: "invoke_orchestrator", args: { publishableKey: standInBackend().publishableKey, authToken: token } },
    ]);

    await control(`jobs/${jobs[0]!.id}/status`, { status: "running" });
    await expect(service.hasActiveJobs(fileId)).resolves.toBe(true);
    await control(`jobs/${jobs[0]!.id}/status`, { status: "failed", error_message: "parser crashed" });
    await expect(service.hasActiveJobs(fileId)).resolves.toBe(false);
    await expect(service.hasFailedJobs(fileId)).resolves.toBe(true);
  });

  it("a classification the backend refuses fails with its message and triggers nothing", async () => {
    const error = await service.enqueueClassifyJob(otherOrgFileId).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toMatch(new RegExp(`^\\[file-bank\\] enqueueClassifyJob failed for ${otherOrgFileId}: .+`));
    expect(nativeSide.calls).toEqual([]);
  });

  it.each([
    ["hasActiveJobs", (p: FileBankPlatform, fileId: string) => p.hasActiveJobs(fileId)],
    ["hasFailedJobs", (p: FileBankPlatform, fileId: string) => p.hasFailedJobs(fileId)],
  ])("%s fails with the backend's message", async (name, operation) => {
    const fileId = randomUUID();
    await control("faults", { pathPrefix: "/rest/v1/jobs", queryContains: fileId, method: "GET", times: 1, status: 500, body: { message: "jobs down" } });
    await expect(operation(service, fileId)).rejects.toThrow(new Error(`[file-bank] ${name} failed: jobs down`));
  });
});

describe("jobs of many files", () => {
  it("queues many classifications with one insert and one trigger of the orchestrator", async () => {
    const files = await Promise.all([1, 2, 3].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    const after = await lastSeq();
    await expect(service.enqueueClassifyJobs!(files)).resolves.toEqual(new Map());
    for (const fileId of files) expect((await jobsOf(fileId)).map(({ kind, status }) => ({ kind, status }))).toEqual([{ kind: "classify", status: "created" }]);
    expect((await requestsOfOrg("jobs", after)).filter((r) => r.method === "POST")).toHaveLength(1);
    expect(nativeSide.calls.map((call) => call.key)).toEqual(["invoke_orchestrator"]);
  });

  it("a batch with a refused row asks file by file: a job already queued counts as queued, a refused file keeps its own failure", async () => {
    const [queuedBefore, fresh] = await Promise.all([1, 2].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    await service.enqueueClassifyJob(queuedBefore!);
    nativeSide.calls.length = 0;

    const failures = await service.enqueueClassifyJobs!([queuedBefore!, otherOrgFileId, fresh!]);
    expect([...failures.keys()]).toEqual([otherOrgFileId]);
    expect((failures.get(otherOrgFileId) as Error).message).toMatch(new RegExp(`^\\[file-bank\\] enqueueClassifyJob failed for ${otherOrgFileId}: .+`));
    expect(await jobsOf(queuedBefore!)).toHaveLength(1);
    expect((await jobsOf(fresh!)).map(({ status }) => status)).toEqual(["created"]);
    expect(nativeSide.calls.map((call) => call.key)).toEqual(["invoke_orchestrator"]);
  });

  it("a batch of refused files only answers their failures and triggers nothing", async () => {
    const failures = await service.enqueueClassifyJobs!([otherOrgFileId]);
    expect([...failures.keys()]).toEqual([otherOrgFileId]);
    expect(nativeSide.calls).toEqual([]);
  });

  it("answers the active and failed job checks of many files as the single checks do", async () => {
    const [none, active, failed, revived] = await Promise.all([1, 2, 3, 4].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    await service.enqueueClassifyJobs!([active!, failed!, revived!]);
    const failedJob = (await jobsOf(failed!))[0]!;
    await control(`jobs/${failedJob.id}/status`, { status: "failed", error_message: "parser crashed" });
    const revivedJob = (await jobsOf(revived!))[0]!;
    await control(`jobs/${revivedJob.id}/status`, { status: "failed", error_message: "parser crashed" });
    await service.enqueueClassifyJob(revived!);

    const states = await service.jobStatesOf!([none!, active!, failed!, revived!]);
    const single = async (fileId: string) => ({ active: await service.hasActiveJobs(fileId), failed: await service.hasFailedJobs(fileId) });
    expect(states).toEqual(
      new Map([
        [none!, { active: false, failed: false }],
        [active!, { active: true, failed: false }],
        [failed!, { active: false, failed: true }],
        [revived!, { active: true, failed: true }],
      ]),
    );
    for (const [fileId, state] of states) expect(await single(fileId)).toEqual(state);
  });

  it("a failed check of many files fails as hasActiveJobs does", async () => {
    const fileId = randomUUID();
    await control("faults", { pathPrefix: "/rest/v1/jobs", queryContains: fileId, method: "GET", times: 1, status: 500, body: { message: "jobs down" } });
    await expect(service.jobStatesOf!([fileId])).rejects.toThrow(new Error("[file-bank] hasActiveJobs failed: jobs down"));
  });
});

describe("refreshSourcePaths", () => {
  it("updates only the records whose path differs, and answers how many needed it", async () => {
    const folder = `C:/clients/${randomUUID()}`;
    const same = await insertFile(`${folder}/b.pdf`);
    const moved = await insertFile(`${folder}/old/c.pdf`);
    const empty = await insertFile(null);
    const samePathWritten = `${folder.replace(/\//g, "\\")}\\b.pdf\\`;
    const after = await lastSeq();

    const count = await service.refreshSourcePaths(
      new Map([
        [samePathWritten, same],
        [`${folder}/first-guess.pdf`, moved],
        [`${folder}/new/c.pdf`, moved],
        [`${folder}/found.pdf`, empty],
        ["/other/secret-moved.pdf", otherOrgFileId],
      ]),
    );

    expect(count).toBe(2);
    expect(await sourcePathOf(same)).toBe(`${folder}/b.pdf`);
    expect(await sourcePathOf(moved)).toBe(`${folder}/new/c.pdf`);
    expect(await sourcePathOf(empty)).toBe(`${folder}/found.pdf`);
    const updates = (await requestsOfOrg("files", after)).filter((r) => r.method === "PATCH");
    expect(updates).toHaveLength(2);
  });

  it("does nothing for an empty map", async () => {
    const after = await lastSeq();
    await expect(service.refreshSourcePaths(new Map())).resolves.toBe(0);
    expect(await requestsOfOrg("files", after)).toEqual([]);
  });

  it.each([
    ["reading", "GET"],
    ["updating", "PATCH"],
  ])("a failure %s the records fails the sync", async (_name, method) => {
    const fileId = await insertFile(`/clients/${randomUUID()}/a.pdf`);
    await control("faults", { pathPrefix: "/rest/v1/files", queryContains: fileId, method, times: 1, status: 500, body: { message: "sync down" } });
    await expect(service.refreshSourcePaths(new Map([[`/clients/elsewhere/${randomUUID()}.pdf`, fileId]]))).rejects.toThrow(
      new Error("Unable to sync file paths: sync down"),
    );
  });
});

describe("conversation files", () => {
  async function linkedFiles(conversationId: string): Promise<string[]> {
    const { data, error } = await client.from("conversation_files").select("file_id, org_id").eq("conversation_id", conversationId);
    if (error) throw error;
    return (data as Array<{ file_id: string; org_id: string }>).map((row) => {
      expect(row.org_id).toBe(orgId);
      return row.file_id;
    });
  }

  it("links a file once however often it is registered, and unlinks the given files only", async () => {
    const conversationId = randomUUID();
    const [a, b, c] = await Promise.all([1, 2, 3].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    await service.registerConversationFile!(conversationId, a!);
    await service.registerConversationFile!(conversationId, a!);
    await service.registerConversationFile!(conversationId, b!);
    await service.registerConversationFile!(conversationId, c!);
    expect((await linkedFiles(conversationId)).sort()).toEqual([a!, b!, c!].sort());

    await service.unregisterConversationFiles!(conversationId, [a!, c!]);
    expect(await linkedFiles(conversationId)).toEqual([b!]);
  });

  it("links many files with one request, leaving a link that exists alone", async () => {
    const conversationId = randomUUID();
    const files = await Promise.all([1, 2, 3, 4].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    await service.registerConversationFile!(conversationId, files[0]!);
    const after = await lastSeq();
    await service.registerConversationFiles!(conversationId, files);
    expect((await linkedFiles(conversationId)).sort()).toEqual([...files].sort());
    expect((await requestsOfOrg("conversation_files", after)).filter((r) => r.method === "POST")).toHaveLength(1);

  });

  it("a refused file among many fails the links with its message, and the others are linked all the same", async () => {
    const conversationId = randomUUID();
    const [a, b] = await Promise.all([1, 2].map((i) => insertFile(`/clients/${randomUUID()}/${i}.pdf`)));
    const error = await service.registerConversationFiles!(conversationId, [a!, otherOrgFileId, b!]).catch((e: unknown) => e);
    expect((error as Error).message).toMatch(/^\[file-bank\] registerConversationFile failed: .+/);
    expect((await linkedFiles(conversationId)).sort()).toEqual([a!, b!].sort());
  });

  it("unlinking no files asks nothing", async () => {
    const conversationId = randomUUID();
    const after = await lastSeq();
    await service.unregisterConversationFiles!(conversationId, []);
    // Other test files unlink their own files meanwhile: only a request for this conversation counts.
    const list = await control<RecordedRequest[]>(`requests?prefix=${encodeURIComponent("/rest/v1/conversation_files")}&after=${after}`);
    expect(list.filter((r) => r.method === "DELETE" && decodeURIComponent(r.url).includes(conversationId))).toEqual([]);
  });

  it("a link the backend refuses fails with its message", async () => {
    const error = await service.registerConversationFile!(randomUUID(), otherOrgFileId).catch((e: unknown) => e);
    expect((error as Error).message).toMatch(/^\[file-bank\] registerConversationFile failed: .+/);
  });

  it("a failed unlink fails with the backend's message", async () => {
    const conversationId = randomUUID();
    await control("faults", { pathPrefix: "/rest/v1/conversation_files", queryContains: conversationId, method: "DELETE", times: 1, status: 500, body: { message: "links down" } });
    await expect(service.unregisterConversationFiles!(conversationId, [randomUUID()])).rejects.toThrow(
      new Error("[file-bank] unregisterConversationFiles failed: links down"),
    );
  });
});

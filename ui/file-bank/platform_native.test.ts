// The native-command operations of the file-bank service, with the bridge's handler replaced by one that
// records every message and answers as the native side would.

import type { SupabaseClient } from "@supabase/supabase-js";
import { afterEach, describe, expect, it, vi } from "vitest";

import { grantTokenKey } from "../bridge";
import { installFakeWindow, type FakeWindow } from "../test-support/bridge_doubles";
import {
  createFileBankPlatform,
  createFileBankPlatformStub,
  INVALID_SCAN_ANALYSIS,
  NO_SESSION_TOKEN,
  PLATFORM_NOT_INITIALIZED,
  type FileBankPlatform,
} from "./platform";

const SCOPE = "3f0a9d2e-1c4b-4e8a-9b7d-5a6c7e8f9a0b";
const TOKEN_OF_SCOPE = "0d6f1f0e-8a51-4b4c-a0a5-2f2b9c3d4e5f";
const ORG = "org-1";
const BACKEND = { supabaseUrl: "http://127.0.0.1:9", publishableKey: "pk-1", authToken: "jwt-1", orgId: ORG };

const analysis = {
  includedCountByExtension: { pdf: 2 },
  excludedCountByExtension: { exe: 1 },
  symlinkCount: 0,
  subdirectoryCount: 1,
  totalIncluded: 2,
  totalExcluded: 1,
};
const scanAnswer = {
  operationId: "op-scan",
  includedFiles: [{ name: "a.pdf", path: "/d/a.pdf", extension: "pdf", size: 3, hasSidecar: false }],
  analysis,
};
const uploadAnswer = { operationId: "op-up", uploaded: [], failed: [{ localPath: "/d/a.pdf", error: "Cancelled" }] };
const sidecarAnswer = { operationId: "op-sc", written: ["f1"], available: [], skipped: [], failed: [] };

function platform(token: string | null = "jwt-1"): FileBankPlatform {
  return createFileBankPlatform({
    orgId: ORG,
    userId: "user-1",
    getAuthToken: async () => token,
    supabaseUrl: BACKEND.supabaseUrl,
    publishableKey: BACKEND.publishableKey,
    // Never reached by the native-command operations.
    client: {} as SupabaseClient,
    subscribeToJobStatus: () => () => {},
  });
}

function nativeSide(answers: Record<string, unknown> = {}): FakeWindow {
  const fake = installFakeWindow((key) => {
    if (!(key in answers)) return null;
    const answer = answers[key];
    if (answer instanceof Rejection) throw answer.error;
    return answer;
  });
  fake.sessionStorage.setItem(grantTokenKey(SCOPE), TOKEN_OF_SCOPE);
  return fake;
}

class Rejection {
  constructor(readonly error: unknown) {}
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("file-bank service: native commands", () => {
  it.each<[string, (p: FileBankPlatform) => Promise<unknown>, string, Record<string, unknown>, unknown]>([
    [
      "scanDirectory with the scope's grant token, subfolders by default",
      (p) => p.scanDirectory("/d", undefined, SCOPE),
      "scan_directory_for_file_bank",
      { request: { path: "/d", includeSubfolders: true, grantToken: TOKEN_OF_SCOPE } },
      scanAnswer,
    ],
    [
      "scanDirectory of a folder without subfolders and without a scope",
      (p) => p.scanDirectory("/d", false),
      "scan_directory_for_file_bank",
      { request: { path: "/d", includeSubfolders: false } },
      scanAnswer,
    ],
    [
      "uploadFiles with the entries' paths, the backend keys, the grant token and the cancel key",
      (p) =>
        p.uploadFiles(
          [
            { path: "/d/a.pdf", hasSidecar: false, name: "a.pdf" },
            { path: "/d/b.txt", hasSidecar: true },
          ],
          "cancel-1",
          SCOPE,
        ),
      "upload_files_to_storage",
      { request: { files: ["/d/a.pdf", "/d/b.txt"], ...BACKEND, grantToken: TOKEN_OF_SCOPE, cancelKey: "cancel-1" } },
      uploadAnswer,
    ],
    [
      "uploadFiles for a scope without a token leaves the token out",
      (p) => p.uploadFiles([{ path: "/d/a.pdf", hasSidecar: false }], "cancel-2", "scope-without-token"),
      "upload_files_to_storage",
      { request: { files: ["/d/a.pdf"], ...BACKEND, cancelKey: "cancel-2" } },
      uploadAnswer,
    ],
    [
      "cancelUpload",
      (p) => p.cancelUpload!("cancel-1"),
      "cancel_file_bank_upload",
      { cancelKey: "cancel-1" },
      undefined,
    ],
    [
      "findExistingFilesByContent answers the matches as a map",
      (p) => p.findExistingFilesByContent(["/d/a.pdf", "/d/b.pdf"], SCOPE),
      "find_existing_files_by_content",
      { request: { files: ["/d/a.pdf", "/d/b.pdf"], ...BACKEND, grantToken: TOKEN_OF_SCOPE } },
      new Map([["/d/a.pdf", "f1"]]),
    ],
    [
      "fetchAndWriteSidecars with the conversation's grant token",
      (p) => p.fetchAndWriteSidecars(["f1", "f2"], { conversationId: SCOPE }),
      "fetch_and_write_sidecars",
      {
        request: {
          fileIds: ["f1", "f2"],
          orgId: ORG,
          grantToken: TOKEN_OF_SCOPE,
          supabaseUrl: BACKEND.supabaseUrl,
          publishableKey: BACKEND.publishableKey,
          authToken: BACKEND.authToken,
        },
      },
      sidecarAnswer,
    ],
    [
      "rehydrateFile",
      (p) => p.rehydrateFile("f1", "/d/a.pdf", SCOPE),
      "rehydrate_file_from_sidecar",
      { request: { fileId: "f1", localPath: "/d/a.pdf", grantToken: TOKEN_OF_SCOPE, ...BACKEND } },
      undefined,
    ],
    [
      "ingestSimpleTextFile",
      (p) => p.ingestSimpleTextFile("f1", "/d/a.md", SCOPE),
      "ingest_simple_text_file",
      { request: { fileId: "f1", localPath: "/d/a.md", grantToken: TOKEN_OF_SCOPE, ...BACKEND } },
      undefined,
    ],
    [
      "invokeJobOrchestrator with the publishable key and a fresh token",
      (p) => p.invokeJobOrchestrator!(),
      "invoke_orchestrator",
      { publishableKey: "pk-1", authToken: "jwt-1" },
      undefined,
    ],
  ])("%s", async (_name, operation, command, args, result) => {
    const fake = nativeSide({
      scan_directory_for_file_bank: scanAnswer,
      upload_files_to_storage: uploadAnswer,
      find_existing_files_by_content: { matches: { "/d/a.pdf": "f1" } },
      fetch_and_write_sidecars: sidecarAnswer,
    });
    await expect(operation(platform())).resolves.toEqual(result);
    expect(fake.calls).toEqual([{ key: command, args }]);
  });

  it("findExistingFilesByContent of no paths answers an empty map without calling anything", async () => {
    const fake = nativeSide();
    await expect(platform().findExistingFilesByContent([], SCOPE)).resolves.toEqual(new Map());
    expect(fake.calls).toEqual([]);
  });

  it("a match keyed like an object member stays an ordinary entry", async () => {
    nativeSide({ find_existing_files_by_content: JSON.parse('{"matches":{"__proto__":"f9","/d/a.pdf":"f1"}}') });
    const matches = await platform().findExistingFilesByContent(["/d/a.pdf"], SCOPE);
    expect(matches.get("/d/a.pdf")).toBe("f1");
    expect(matches.get("__proto__")).toBe("f9");
  });

  it.each<[string, (p: FileBankPlatform) => Promise<unknown>]>([
    ["uploadFiles", (p) => p.uploadFiles([{ path: "/d/a.pdf", hasSidecar: false }], "k", SCOPE)],
    ["findExistingFilesByContent", (p) => p.findExistingFilesByContent(["/d/a.pdf"], SCOPE)],
    ["fetchAndWriteSidecars", (p) => p.fetchAndWriteSidecars(["f1"], { conversationId: SCOPE })],
    ["rehydrateFile", (p) => p.rehydrateFile("f1", "/d/a.pdf", SCOPE)],
    ["ingestSimpleTextFile", (p) => p.ingestSimpleTextFile("f1", "/d/a.md", SCOPE)],
  ])("signed out: %s fails before calling any command", async (_name, operation) => {
    const fake = nativeSide();
    for (const token of [null, ""]) {
      await expect(operation(platform(token))).rejects.toThrow(new Error(NO_SESSION_TOKEN));
    }
    expect(fake.calls).toEqual([]);
  });

  it("signed out: the orchestrator trigger does nothing and does not fail", async () => {
    const fake = nativeSide();
    await expect(platform(null).invokeJobOrchestrator!()).resolves.toBeUndefined();
    expect(fake.calls).toEqual([]);
  });

  it("a failed orchestrator trigger is logged and swallowed", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const fake = nativeSide({ invoke_orchestrator: new Rejection({ Network: "connection refused" }) });
    await expect(platform().invokeJobOrchestrator!()).resolves.toBeUndefined();
    expect(fake.calls.map((c) => c.key)).toEqual(["invoke_orchestrator"]);
    expect(warn).toHaveBeenCalledWith("[file-bank] invokeOrchestrator failed", { Network: "connection refused" });
  });

  it.each<[string, string, (p: FileBankPlatform) => Promise<unknown>]>([
    ["scanDirectory", "scan_directory_for_file_bank", (p) => p.scanDirectory("/d", true, SCOPE)],
    ["uploadFiles", "upload_files_to_storage", (p) => p.uploadFiles([{ path: "/d/a.pdf", hasSidecar: false }], "k", SCOPE)],
    ["cancelUpload", "cancel_file_bank_upload", (p) => p.cancelUpload!("k")],
    ["findExistingFilesByContent", "find_existing_files_by_content", (p) => p.findExistingFilesByContent(["/d/a.pdf"], SCOPE)],
    ["fetchAndWriteSidecars", "fetch_and_write_sidecars", (p) => p.fetchAndWriteSidecars(["f1"], { conversationId: SCOPE })],
    ["rehydrateFile", "rehydrate_file_from_sidecar", (p) => p.rehydrateFile("f1", "/d/a.pdf", SCOPE)],
    ["ingestSimpleTextFile", "ingest_simple_text_file", (p) => p.ingestSimpleTextFile("f1", "/d/a.md", SCOPE)],
  ])("%s hands the command's rejection on unchanged", async (_name, command, operation) => {
    const rejection = { PathOutsideGrant: "grant token not recognized" };
    nativeSide({ [command]: new Rejection(rejection) });
    await expect(operation(platform())).rejects.toEqual(rejection);
  });

  const validAnalysis = analysis as Record<string, unknown>;
  it.each<[string, unknown]>([
    ["no analysis", undefined],
    ["an analysis that is a list", []],
    ["a missing count", { ...validAnalysis, symlinkCount: undefined }],
    ["a count that is text", { ...validAnalysis, totalIncluded: "2" }],
    ["a count that is not finite", { ...validAnalysis, totalExcluded: null }],
    ["extension counts that are not an object", { ...validAnalysis, includedCountByExtension: [2] }],
    ["an extension count that is not a number", { ...validAnalysis, excludedCountByExtension: { exe: "1" } }],
  ])("scanDirectory refuses a scan with %s", async (_name, badAnalysis) => {
    nativeSide({ scan_directory_for_file_bank: { ...scanAnswer, analysis: badAnalysis } });
    await expect(platform().scanDirectory("/d", true, SCOPE)).rejects.toThrow(new Error(INVALID_SCAN_ANALYSIS));
  });
});

describe("file-bank service stub", () => {
  const stub = createFileBankPlatformStub();

  it("answers no jobs and subscribes to nothing", async () => {
    await expect(stub.hasActiveJobs("f1")).resolves.toBe(false);
    await expect(stub.hasFailedJobs("f1")).resolves.toBe(false);
    const unsubscribe = stub.subscribeToJobStatus(["f1"], () => {});
    expect(unsubscribe()).toBeUndefined();
  });

  it.each<[string, (p: FileBankPlatform) => Promise<unknown>]>([
    ["scanDirectory", (p) => p.scanDirectory("/d")],
    ["uploadFiles", (p) => p.uploadFiles([], "k")],
    ["enqueueClassifyJob", (p) => p.enqueueClassifyJob("f1")],
    ["findExistingFiles", (p) => p.findExistingFiles(["/d/a.pdf"])],
    ["findExistingFilesByContent", (p) => p.findExistingFilesByContent(["/d/a.pdf"])],
    ["refreshSourcePaths", (p) => p.refreshSourcePaths(new Map([["/d/a.pdf", "f1"]]))],
    ["fetchAndWriteSidecars", (p) => p.fetchAndWriteSidecars(["f1"], {})],
    ["rehydrateFile", (p) => p.rehydrateFile("f1", "/d/a.pdf")],
    ["ingestSimpleTextFile", (p) => p.ingestSimpleTextFile("f1", "/d/a.md")],
  ])("%s fails as not initialized, calling nothing", async (_name, operation) => {
    const fake = nativeSide();
    await expect(operation(stub)).rejects.toThrow(new Error(PLATFORM_NOT_INITIALIZED));
    expect(fake.calls).toEqual([]);
  });

  it("lacks the operations callers skip", () => {
    expect(stub.cancelUpload).toBeUndefined();
    expect(stub.invokeJobOrchestrator).toBeUndefined();
    expect(stub.registerConversationFile).toBeUndefined();
    expect(stub.unregisterConversationFiles).toBeUndefined();
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

import * as bridge from "./commands";
import { getGrantToken, grantTokenField, grantTokenKey } from "./grant_tokens";
import { installFakeWindow } from "../test-support/bridge_doubles";

afterEach(() => {
  vi.unstubAllGlobals();
});

const TEN = ["pdf", "jpg", "jpeg", "png", "docx", "xlsx", "txt", "md", "csv", "tsv"];
const ACCESS = { supabaseUrl: "http://127.0.0.1:9", publishableKey: "pk", authToken: "jwt", orgId: "org-1" };

describe("argument keys of every command", () => {
  const plan = { changes: [{ fromPath: "/r/a.pdf", toPath: "/r/b.pdf" }], pickedRoot: "/r" };
  const organize = { pickedRoot: "/r", toolCallId: "t", operations: [{ id: "o", operation: "rename" as const, sourcePath: "/r/a", destinationPath: "/r/b" }] };
  const pdf = { pickedRoot: "/r", operations: [{ operationType: "merge" as const, sourcePaths: ["/r/a.pdf"], outputPath: "/r/m.pdf" }], delimiter: "-" };

  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["revokeFileBankGrants", () => bridge.revokeFileBankGrants("c1"), "revoke_file_bank_grants", { conversationId: "c1" }],
    ["revokeOrphanedFileBankGrants", () => bridge.revokeOrphanedFileBankGrants(["a", "b"]), "revoke_orphaned_file_bank_grants", { knownConversationIds: ["a", "b"] }],
    ["openGrantedPath", () => bridge.openGrantedPath("/r/a", "tok"), "open_granted_path", { path: "/r/a", grantToken: "tok" }],
    ["revealGrantedPath", () => bridge.revealGrantedPath("/r/a", "tok"), "reveal_granted_path", { path: "/r/a", grantToken: "tok" }],
    ["applySidecarCacheRetention", () => bridge.applySidecarCacheRetention("30d"), "apply_sidecar_cache_retention", { sidecarCacheRetention: "30d" }],
    ["applySidecarCacheRetention (none)", () => bridge.applySidecarCacheRetention(undefined), "apply_sidecar_cache_retention", { sidecarCacheRetention: null }],
    ["generateFsPlan", () => bridge.generateFsPlan(plan, "tok"), "generate_fs_plan", { request: plan, grantToken: "tok" }],
    ["generateFsPlan (no token)", () => bridge.generateFsPlan(plan, ""), "generate_fs_plan", { request: plan, grantToken: "" }],
    ["startOrganizeExecution", () => bridge.startOrganizeExecution(organize, "tok"), "start_organize_execution", { request: organize, grantToken: "tok" }],
    ["validatePdfEdits", () => bridge.validatePdfEdits(pdf, "tok"), "validate_pdf_edits", { request: pdf, grantToken: "tok" }],
    ["startPdfEditExecution", () => bridge.startPdfEditExecution({ ...pdf, toolCallId: "t" }, "tok"), "start_pdf_edit_execution", { request: { ...pdf, toolCallId: "t" }, grantToken: "tok" }],
    ["invokeOrchestrator", () => bridge.invokeOrchestrator("pk", "jwt"), "invoke_orchestrator", { publishableKey: "pk", authToken: "jwt" }],
    ["writeCalendarEventTempFile", () => bridge.writeCalendarEventTempFile("BEGIN:VCALENDAR"), "write_calendar_event_temp_file", { icsContent: "BEGIN:VCALENDAR" }],
    ["writePdfExportTempFile", () => bridge.writePdfExportTempFile("<html>"), "write_pdf_export_temp_file", { htmlContent: "<html>" }],
    ["cleanupPdfExportTempFile", () => bridge.cleanupPdfExportTempFile("/c/x.html"), "cleanup_pdf_export_temp_file", { htmlPath: "/c/x.html" }],
    ["preparePdfOutputPath", () => bridge.preparePdfOutputPath("pdf-export-1", "Note.pdf", "Save as PDF"), "prepare_pdf_output_path", { label: "pdf-export-1", suggestedFilename: "Note.pdf", dialogTitle: "Save as PDF" }],
    ["preparePdfOutputPath (no title)", () => bridge.preparePdfOutputPath("pdf-export-1", "Note.pdf"), "prepare_pdf_output_path", { label: "pdf-export-1", suggestedFilename: "Note.pdf" }],
    ["saveWebviewWindowAsPdf", () => bridge.saveWebviewWindowAsPdf("pdf-export-1", "out"), "save_webview_window_as_pdf", { label: "pdf-export-1", outputToken: "out" }],
    ["invalidatePdfOutputToken", () => bridge.invalidatePdfOutputToken("out"), "invalidate_pdf_output_token", { outputToken: "out" }],
    ["scanDirectoryForFileBank", () => bridge.scanDirectoryForFileBank({ path: "/r", grantToken: "tok", includeSubfolders: false }), "scan_directory_for_file_bank", { request: { path: "/r", grantToken: "tok", includeSubfolders: false } }],
    ["findExistingFilesByContent", () => bridge.findExistingFilesByContent({ files: ["/r/a"], ...ACCESS, grantToken: "tok" }), "find_existing_files_by_content", { request: { files: ["/r/a"], ...ACCESS, grantToken: "tok" } }],
    ["uploadFilesToStorage", () => bridge.uploadFilesToStorage({ files: ["/r/a"], ...ACCESS, grantToken: "tok", cancelKey: "k" }), "upload_files_to_storage", { request: { files: ["/r/a"], ...ACCESS, grantToken: "tok", cancelKey: "k" } }],
    ["uploadFilesToStorage (no token, no cancel key)", () => bridge.uploadFilesToStorage({ files: ["/r/a"], ...ACCESS, grantToken: undefined, cancelKey: undefined }), "upload_files_to_storage", { request: { files: ["/r/a"], ...ACCESS } }],
    ["cancelFileBankUpload", () => bridge.cancelFileBankUpload("k"), "cancel_file_bank_upload", { cancelKey: "k" }],
    ["fetchAndWriteSidecars", () => bridge.fetchAndWriteSidecars({ fileIds: ["f"], orgId: "org-1", grantToken: "tok", supabaseUrl: "u", publishableKey: "pk", authToken: "jwt" }), "fetch_and_write_sidecars", { request: { fileIds: ["f"], orgId: "org-1", grantToken: "tok", supabaseUrl: "u", publishableKey: "pk", authToken: "jwt" } }],
    ["rehydrateFileFromSidecar", () => bridge.rehydrateFileFromSidecar({ fileId: "f", localPath: "/r/a", grantToken: "tok", ...ACCESS }), "rehydrate_file_from_sidecar", { request: { fileId: "f", localPath: "/r/a", grantToken: "tok", ...ACCESS } }],
    ["ingestSimpleTextFile", () => bridge.ingestSimpleTextFile({ fileId: "f", localPath: "/r/a.txt", ...ACCESS }), "ingest_simple_text_file", { request: { fileId: "f", localPath: "/r/a.txt", ...ACCESS } }],
  ])("%s", async (_name, call, key, args) => {
    const fake = installFakeWindow();
    await call();
    expect(fake.calls).toEqual([{ key, args }]);
  });
});

describe("grantFileBankPaths", () => {
  it("asks for the ten document extensions and keeps the scope's token", async () => {
    const fake = installFakeWindow(() => ({ paths: ["/r/a.pdf"], grantToken: "tok-1" }));
    await expect(bridge.grantFileBankPaths("chat-1", "files")).resolves.toEqual(["/r/a.pdf"]);
    expect(fake.calls).toEqual([
      { key: "grant_file_bank_paths", args: { request: { conversationId: "chat-1", selectionKind: "files", extensions: TEN } } },
    ]);
    expect(fake.sessionStorage.getItem("ondrel:fb-grant-token:chat-1")).toBe("tok-1");
  });

  it("asks a folder pick without extensions, for any grant scope", async () => {
    const fake = installFakeWindow(() => ({ paths: ["/r"], grantToken: "tok-o" }));
    await bridge.grantFileBankPaths("organize:org-1", "folder");
    expect(fake.calls[0]?.args).toEqual({ request: { conversationId: "organize:org-1", selectionKind: "folder", extensions: [] } });
    expect(getGrantToken("organize:org-1")).toBe("tok-o");
  });

  it("keeps an earlier token when the user cancels the pick", async () => {
    const fake = installFakeWindow(() => ({ paths: [], grantToken: "" }));
    fake.sessionStorage.setItem(grantTokenKey("chat-1"), "earlier");
    await expect(bridge.grantFileBankPaths("chat-1", "files")).resolves.toEqual([]);
    expect(getGrantToken("chat-1")).toBe("earlier");
  });

  it("stores nothing when no path was accepted, even with a token", async () => {
    const fake = installFakeWindow(() => ({ paths: [], grantToken: "tok" }));
    await bridge.grantFileBankPaths("chat-2", "files");
    expect(fake.sessionStorage.entries.size).toBe(0);
  });

  it("still answers the paths when session storage fails", async () => {
    const fake = installFakeWindow(() => ({ paths: ["/r/a.pdf"], grantToken: "tok" }));
    fake.sessionStorage.failing = true;
    await expect(bridge.grantFileBankPaths("chat-1", "files")).resolves.toEqual(["/r/a.pdf"]);
    expect(getGrantToken("chat-1")).toBeUndefined();
  });
});

describe("revoking grants", () => {
  it("removes the scope's stored token after the native side revoked it", async () => {
    const fake = installFakeWindow();
    fake.sessionStorage.setItem("ondrel:fb-grant-token:chat-1", "t1");
    fake.sessionStorage.setItem("ondrel:fb-grant-token:chat-2", "t2");
    await bridge.revokeFileBankGrants("chat-1");
    expect([...fake.sessionStorage.entries.keys()]).toEqual(["ondrel:fb-grant-token:chat-2"]);
  });

  it("keeps the tokens of the two known scopes, removes the other tokens and nothing else", async () => {
    const fake = installFakeWindow();
    const s = fake.sessionStorage;
    s.setItem("ondrel:fb-grant-token:chat-1", "t1");
    s.setItem("ondrel:fb-grant-token:organize:org-1", "t2");
    s.setItem("ondrel:fb-grant-token:chat-old", "t3");
    s.setItem("ondrel:fb-grant-token:tdr:org-1:tab-9", "t4");
    s.setItem("unrelated", "u");
    await bridge.revokeOrphanedFileBankGrants(["chat-1", "organize:org-1"]);
    expect(Object.fromEntries(s.entries)).toEqual({
      "ondrel:fb-grant-token:chat-1": "t1",
      "ondrel:fb-grant-token:organize:org-1": "t2",
      unrelated: "u",
    });
  });

  it("leaves the stored tokens alone when the native side refuses, and rejects unchanged", async () => {
    const fake = installFakeWindow(() => {
      throw { FileSystem: "lock poisoned" };
    });
    fake.sessionStorage.setItem("ondrel:fb-grant-token:chat-1", "t1");
    await expect(bridge.revokeFileBankGrants("chat-1")).rejects.toEqual({ FileSystem: "lock poisoned" });
    expect(getGrantToken("chat-1")).toBe("t1");
  });
});

describe("grant-token store", () => {
  it("uses the 22-character prefix", () => {
    expect(grantTokenKey("x")).toBe("ondrel:fb-grant-token:x");
    expect("ondrel:fb-grant-token:".length).toBe(22);
  });

  it("reads a failing or missing session storage as no token", () => {
    const fake = installFakeWindow();
    fake.sessionStorage.failing = true;
    expect(getGrantToken("chat-1")).toBeUndefined();
    vi.stubGlobal("window", undefined);
    expect(getGrantToken("chat-1")).toBeUndefined();
  });
});

describe("grantTokenField", () => {
  it("carries the scope's stored token and leaves the key out without one", async () => {
    const fake = installFakeWindow();
    fake.sessionStorage.setItem("ondrel:fb-grant-token:chat-1", "t1");
    expect(grantTokenField("chat-1")).toEqual({ grantToken: "t1" });
    expect(grantTokenField("chat-2")).toEqual({});
    expect(grantTokenField(undefined)).toEqual({});
    await bridge.scanDirectoryForFileBank({ path: "/r", ...grantTokenField("chat-2") });
    expect(fake.calls[0]?.args).toEqual({ request: { path: "/r" } });
  });
});

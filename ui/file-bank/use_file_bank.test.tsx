// @vitest-environment jsdom
// A chat tab's file bank as a rendered component: the hooks with the real panel and folder review,
// the page's background processing on the stand-in backend and its pipeline, and the native commands
// answered over real files in a temporary folder.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { BackgroundProcessingContextProvider } from "./background_processing_context";
import { grantTokenKey } from "../bridge";
import { eventually } from "../test-support/eventually";
import { control } from "../test-support/stand_in_backend";
import { BackgroundProcessing } from "./background_processing";
import { FileBankPanel } from "./FileBankPanel";
import { FolderReviewDialog } from "./FolderReviewDialog";
import { settle, type ManualTimers } from "../test-support/manual_timers";
import { gate, NativeSideDouble } from "../test-support/native_side_double";
import { closeStandInOrg, standInOrg, type StandInOrg } from "../test-support/stand_in_org";
import type { StoredFileBank } from "./state";
import type { TimerSource } from "../base/timers";
import { useFileBankSession } from "./use_file_bank_session";

let org: StandInOrg;
let native: NativeSideDouble;
let folder: string;
let processing: BackgroundProcessing;

beforeAll(async () => {
  org = await standInOrg("Rendered Bank Firm");
});

afterAll(() => closeStandInOrg(org));

beforeEach(() => {
  native = new NativeSideDouble(org, "page");
  folder = mkdtempSync(join(tmpdir(), "ondrel-bank-view-"));
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  processing?.stop();
  delete window.webkit;
  window.sessionStorage.clear();
  rmSync(folder, { recursive: true, force: true });
  vi.restoreAllMocks();
});

function file(name: string, content = `${name} ${randomUUID()}`): string {
  const path = join(folder, name);
  mkdirSync(join(path, ".."), { recursive: true });
  writeFileSync(path, content);
  return path;
}

/** The chat tab's bank as the chat view shows it: the pickers, the panel and the folder review. */
function ChatBank({ conversationId, stored, timers }: { conversationId: string; stored?: StoredFileBank; timers?: TimerSource }) {
  const bank = useFileBankSession(conversationId, stored, timers !== undefined ? { timers } : undefined);
  if (!bank.fileBankEnabled) return <p>bank disabled</p>;
  return (
    <>
      <button type="button" onClick={() => void bank.handleAddFiles()}>
        Add Files
      </button>
      <button type="button" onClick={() => void bank.handleAddFolder()}>
        Add Folder
      </button>
      <FileBankPanel
        state={bank.state}
        onRetry={(path) => void bank.retryEntry(path)}
        onRemove={(path) => void bank.removeEntry(path)}
        onCancelOutstanding={bank.cancelOutstanding}
        onOpenPath={() => {}}
      />
      <FolderReviewDialog
        pendingScan={bank.state.pendingScan}
        onToggleSubfolders={bank.toggleSubfolders}
        onProcess={bank.confirmScan}
        onCancel={bank.cancelScan}
        onOpenPath={() => {}}
      />
    </>
  );
}

function renderBank(options: { signedIn?: boolean; stored?: StoredFileBank; timers?: ManualTimers } = {}) {
  const conversationId = randomUUID();
  window.sessionStorage.setItem(grantTokenKey(conversationId), native.grantToken);
  processing = new BackgroundProcessing({
    client: org.client,
    supabaseUrl: org.url,
    publishableKey: org.publishableKey,
    getAuthToken: org.accessToken,
    ...(options.timers !== undefined ? { timers: options.timers } : {}),
  });
  if (options.signedIn !== false) processing.setUser(org.userId);
  processing.start();
  const view = render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <BackgroundProcessingContextProvider processing={processing} accessToken={options.signedIn === false ? undefined : "token"}>
        <ChatBank conversationId={conversationId} {...(options.stored ? { stored: options.stored } : {})} {...(options.timers ? { timers: options.timers } : {})} />
      </BackgroundProcessingContextProvider>
    </MessageProvider>,
  );
  return { conversationId, view };
}

async function linkedFiles(conversationId: string): Promise<string[]> {
  const { data, error } = await org.client.from("conversation_files").select("file_id").eq("conversation_id", conversationId);
  if (error) throw error;
  return (data as { file_id: string }[]).map((row) => row.file_id).sort();
}

const summary = () => screen.queryByRole("status")?.textContent ?? "";

describe("a chat tab's file bank on screen", () => {
  it("reviews a picked folder, uploads nothing before Process, then shows every file processed and linked", async () => {
    file("W-2 Acme.pdf");
    file("1099-INT.pdf");
    file("scan.exe");
    native.picks.push([folder]);
    const { conversationId } = renderBank();

    fireEvent.click(await screen.findByRole("button", { name: "Add Folder" }));
    expect(await screen.findByText("Review folder before processing")).toBeTruthy();
    expect(screen.getByText("2 included files")).toBeTruthy();
    expect(screen.getByText("1 excluded files")).toBeTruthy();
    expect(native.callsOf("upload_files_to_storage")).toHaveLength(0);
    expect(native.callsOf("scan_directory_for_file_bank")[0]).toMatchObject({ request: { path: folder, includeSubfolders: false } });

    fireEvent.click(screen.getByRole("button", { name: "Process" }));
    await waitFor(() => expect(screen.queryByText("Review folder before processing")).toBeNull());
    await waitFor(() => expect(summary()).toContain("2 file(s) ready"), { timeout: 20_000 });
    expect(native.callsOf("upload_files_to_storage")).toHaveLength(1);
    // The stand-in processed both and the manager fetched their sidecars.
    expect(native.callsOf("fetch_and_write_sidecars").length).toBeGreaterThanOrEqual(2);
    const uploaded = native.callsOf("upload_files_to_storage")[0]!;
    expect((uploaded["request"] as { files: string[] }).files.sort()).toEqual([join(folder, "1099-INT.pdf"), join(folder, "W-2 Acme.pdf")]);
    expect(await linkedFiles(conversationId)).toHaveLength(2);
  }, 30_000);

  it("closing the review uploads nothing; a cancelled pick shows nothing", async () => {
    file("a.pdf");
    native.picks.push([folder], []);
    renderBank();

    fireEvent.click(await screen.findByRole("button", { name: "Add Folder" }));
    fireEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByText("Review folder before processing")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Add Files" }));
    await waitFor(() => expect(native.callsOf("grant_file_bank_paths")).toHaveLength(2));
    await act(async () => {});
    expect(screen.queryByRole("status")).toBeNull();
    expect(native.callsOf("upload_files_to_storage")).toHaveLength(0);
  });

  it("adds picked files at once: a text file is ingested, a PDF classified", async () => {
    const notes = file("notes.md", `# Call the client ${randomUUID()}`);
    const pdf = file("W-2.pdf");
    native.picks.push([notes, pdf]);
    renderBank();

    fireEvent.click(await screen.findByRole("button", { name: "Add Files" }));
    await waitFor(() => expect(summary()).toContain("2 file(s) ready"), { timeout: 20_000 });
    expect(native.callsOf("ingest_simple_text_file").map((call) => (call["request"] as { localPath: string }).localPath)).toEqual([notes]);
    expect(screen.queryByText("Review folder before processing")).toBeNull();
  }, 30_000);

  it("stops an upload in progress from the panel and unlinks what it had linked", async () => {
    native.uploadGate = gate();
    native.picks.push([file("a.pdf")]);
    const { conversationId } = renderBank();

    fireEvent.click(await screen.findByRole("button", { name: "Add Files" }));
    await waitFor(() => expect(native.callsOf("upload_files_to_storage")).toHaveLength(1));
    expect(summary()).toContain("0/1 processing");
    fireEvent.click(screen.getByRole("button", { name: "Cancel all files that have not finished processing" }));
    expect(await screen.findByText("Stop processing these files?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Stop processing" }));
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    expect(native.cancelledKeys.size).toBe(1);

    // The upload's answer comes back after the stop, and the page has taken it in.
    native.uploadGate.open();
    await eventually(() => expect(native.answered).toContain("upload_files_to_storage"));
    await act(() => settle());
    expect(await linkedFiles(conversationId)).toEqual([]);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("offers nothing until the background context is ready", async () => {
    renderBank({ signedIn: false });
    expect(await screen.findByText("bank disabled")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Add Files" })).toBeNull();
  });

  it("starts from the conversation's stored bank and follows its processing file after mount", async () => {
    const kept = join(folder, "kept.pdf");
    const running = join(folder, "running.pdf");
    const { data } = await org.client
      .from("files")
      .insert({ org_id: org.orgId, source_path: running, original_filename: "running.pdf" })
      .select("id")
      .single();
    const fileId = (data as { id: string }).id;
    const stored: StoredFileBank = {
      entries: [
        { localPath: kept, status: "completed", files: [{ localPath: kept, hasSidecar: false, status: "completed", fileId: randomUUID() }] },
        { localPath: running, status: "processing", files: [{ localPath: running, hasSidecar: false, status: "processing", fileId }] },
      ],
      isProcessing: true,
    } as StoredFileBank;
    renderBank({ stored });
    await waitFor(() => expect(summary()).toContain("1/2 processing"));
    expect(native.callsOf("scan_directory_for_file_bank")).toHaveLength(0);

    // The job of the processing file fails at the backend: the panel shows it failed, with Retry.
    await waitFor(async () => {
      await control("broadcast", {
        orgId: org.orgId,
        payload: { file_id: fileId, pipeline_job_id: randomUUID(), kind: "parse", status: "failed", error_message: "Unreadable PDF", completed_at: null },
      });
      expect(summary()).toContain("1 failed");
    }, { timeout: 10_000, interval: 300 });
    expect(summary()).toContain("1/2 completed");
    fireEvent.click(screen.getByRole("button", { name: "Show details" }));
    expect(await screen.findByRole("button", { name: "Retry" })).toBeTruthy();
  });
});

// The file bank's flows against the stand-in backend and its processing pipeline, over real files in a
// temporary folder, with the native commands answered through the bridge's test window: an organisation
// for the test file, and for each test a grant scope, a native side and a folder of its own.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { afterAll, afterEach, beforeAll, beforeEach, vi } from "vitest";

import { grantTokenKey } from "../bridge";
import type { AttachCounts } from "../file-bank/attach_counts";
import { BackgroundManager } from "../file-bank/background_manager";
import { createFileBankFlows, type FileBankFlows } from "../file-bank/file_bank_flows";
import { jobStatusSubscriber } from "../file-bank/job_status_channel";
import { createFileBankPlatform, type FileBankPlatform } from "../file-bank/platform";
import { createProcessingMonitor } from "../file-bank/processing_monitor";
import { createInitialFileBankState, fileBankReducer } from "../file-bank/reducer";
import { createSidecarFetcher } from "../file-bank/sidecar_fetcher";
import type { FileBankAction, FileBankFile, FileBankState } from "../file-bank/state";
import { createManualTimers } from "./manual_timers";
import { NativeSideDouble } from "./native_side_double";
import { closeStandInOrg, standInOrg, type StandInOrg } from "./stand_in_org";

export interface Bank {
  flows: FileBankFlows;
  manager: BackgroundManager;
  state(): FileBankState;
  fileAt(path: string): FileBankFile | undefined;
  dispose(): void;
}

export interface FlowsBed {
  /** The test file's organisation. */
  readonly org: StandInOrg;
  /** The test's native side; a test may put one of its own in its place. */
  native: NativeSideDouble;
  /** The test's temporary folder. */
  readonly folder: string;
  /** The test's grant scope. */
  readonly scope: string;
  /** A file of its own content in the folder (the content lookup must not find another test's file). */
  file(name: string, content?: string): string;
  /** A file bank of the scope, its state kept by the reducer and its processing followed by a monitor. */
  bank(owner?: StandInOrg): Bank;
  /** The files linked to the scope's conversation. */
  linkedFileIds(): Promise<string[]>;
  sourcePathOf(fileId: string): Promise<string | null>;
  jobsOf(fileId: string): Promise<Array<{ kind: string; status: string }>>;
  /** The file lists of the uploads asked of the native side. */
  uploads(): string[][];
}

export const counts = (attachedFileCount: number, accessibleFileCount: number, processingFileCount: number): AttachCounts => ({
  attachedFileCount,
  accessibleFileCount,
  processingFileCount,
});

export const fileIdOf = (file: FileBankFile | undefined) => (file !== undefined && "fileId" in file ? file.fileId : undefined);

/** Registers the test file's hooks; call it once, at the top of the file. */
export function flowsBed(orgName = "Flows Firm"): FlowsBed {
  let org: StandInOrg | undefined;
  let native: NativeSideDouble | undefined;
  let folder: string | undefined;
  let scope: string | undefined;
  const present = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`the bed's ${what} is there only while a test runs`);
    return value;
  };

  beforeAll(async () => {
    org = await standInOrg(orgName);
  });

  afterAll(() => closeStandInOrg(present(org, "organisation")));

  beforeEach(() => {
    native = new NativeSideDouble(present(org, "organisation"));
    native.runPipeline = false;
    scope = randomUUID();
    native.window.sessionStorage.setItem(grantTokenKey(scope), native.grantToken);
    folder = mkdtempSync(join(tmpdir(), "ondrel-flows-"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });

  afterEach(() => {
    rmSync(present(folder, "folder"), { recursive: true, force: true });
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const bed: FlowsBed = {
    get org() {
      return present(org, "organisation");
    },
    get native() {
      return present(native, "native side");
    },
    set native(next) {
      native = next;
    },
    get folder() {
      return present(folder, "folder");
    },
    get scope() {
      return present(scope, "scope");
    },
    file(name, content = `${name} ${randomUUID()}`) {
      const path = join(bed.folder, name);
      mkdirSync(join(path, ".."), { recursive: true });
      writeFileSync(path, content);
      return path;
    },
    bank(owner = bed.org) {
      const service: FileBankPlatform = createFileBankPlatform({
        orgId: owner.orgId,
        userId: owner.userId,
        getAuthToken: owner.accessToken,
        supabaseUrl: owner.url,
        publishableKey: owner.publishableKey,
        client: owner.client,
        subscribeToJobStatus: jobStatusSubscriber(owner.client, owner.orgId),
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
      const flows = createFileBankFlows({ service, manager, scope: bed.scope, dispatch, getState: () => state, fetcher });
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
    },
    async linkedFileIds() {
      const { data, error } = await bed.org.client.from("conversation_files").select("file_id").eq("conversation_id", bed.scope);
      if (error) throw error;
      return (data as Array<{ file_id: string }>).map((row) => row.file_id).sort();
    },
    async sourcePathOf(fileId) {
      const { data, error } = await bed.org.client.from("files").select("source_path").eq("id", fileId).single();
      if (error) throw error;
      return (data as { source_path: string | null }).source_path;
    },
    async jobsOf(fileId) {
      const { data, error } = await bed.org.client.from("jobs").select("kind, status").eq("file_id", fileId);
      if (error) throw error;
      return data as Array<{ kind: string; status: string }>;
    },
    uploads: () => bed.native.callsOf("upload_files_to_storage").map((args) => (args["request"] as { files: string[] }).files),
  };
  return bed;
}

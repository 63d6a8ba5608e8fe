// The one object through which the file bank reaches the backend's tables and the native file-bank
// commands, made for one organisation and one signed-in user.

import type { SupabaseClient } from "@supabase/supabase-js";

import {
  errorMessageOf,
  fetchAndWriteSidecars,
  findExistingFilesByContent,
  grantTokenField,
  ingestSimpleTextFile,
  invokeOrchestrator,
  cancelFileBankUpload,
  rehydrateFileFromSidecar,
  scanDirectoryForFileBank,
  uploadFilesToStorage,
  type BackendAccess,
  type ScanResult,
  type SidecarWriteResult,
  type UploadResult,
} from "../bridge";
import { backendAccess } from "../core/backend/backend_access";
import { mapBounded } from "./bounded";
import { inBatches, inListFilter } from "./in_list";
import { trimTrailingSeparators } from "./path_rewrite";
import { isScanAnalysis } from "./scan_analysis";
import type { ScanRow } from "./state";

export const NO_SESSION_TOKEN = "No valid session token available";
export const PLATFORM_NOT_INITIALIZED = "FileBankPlatform not initialized";
export const INVALID_SCAN_ANALYSIS = "[file-bank] scan_directory_for_file_bank returned invalid analysis payload";

const PATHS_PER_QUERY = 20;
/** Path batches of one lookup asked at the same time. */
const PATH_QUERIES_IN_FLIGHT = 4;
/** File ids per job-state query: the ids ride in the address. */
const IDS_PER_QUERY = 100;
/** Rows per insert of links or jobs: one request body each. */
const ROWS_PER_INSERT = 500;
const UNIQUE_VIOLATION = "23505";

/** One change of a backend processing job, as the job-status channel announces it. */
export interface JobStatusUpdate {
  pipelineJobId: string;
  fileId: string;
  kind: string;
  status: "created" | "running" | "completed" | "failed";
  errorMessage: string | null;
  completedAt: string | null;
}

/** What the job checks of one file answer. */
export interface JobStates {
  active: boolean;
  failed: boolean;
}

export type JobStatusCallback = (update: JobStatusUpdate) => void;
export type SubscribeToJobStatus = (fileIds: readonly string[], onStatusChange: JobStatusCallback) => () => void;

export interface FileBankPlatform {
  hasActiveJobs(fileId: string): Promise<boolean>;
  hasFailedJobs(fileId: string): Promise<boolean>;
  scanDirectory(path: string, includeSubfolders?: boolean, scope?: string): Promise<ScanResult>;
  uploadFiles(files: readonly ScanRow[], cancelKey: string, scope?: string): Promise<UploadResult>;
  cancelUpload?(cancelKey: string): Promise<void>;
  invokeJobOrchestrator?(): Promise<void>;
  enqueueClassifyJob(fileId: string): Promise<void>;
  /**
   * `enqueueClassifyJob` for many files, with one trigger of the orchestrator at the end; answers the
   * failure of each file that could not be queued.
   */
  enqueueClassifyJobs?(fileIds: readonly string[]): Promise<Map<string, unknown>>;
  /** `hasActiveJobs` and `hasFailedJobs` for many files; fails as `hasActiveJobs` does. */
  jobStatesOf?(fileIds: readonly string[]): Promise<Map<string, JobStates>>;
  /** Backend file ids of the organisation's files by `source_path`. */
  findExistingFiles(paths: readonly string[]): Promise<Map<string, string>>;
  /** Backend file ids of files with the same content, by local path. */
  findExistingFilesByContent(paths: readonly string[], scope?: string): Promise<Map<string, string>>;
  /** Points the backend records of files found at new places to those places; answers how many needed it. */
  refreshSourcePaths(fileIdsByPath: ReadonlyMap<string, string>): Promise<number>;
  fetchAndWriteSidecars(fileIds: readonly string[], options: { conversationId?: string }): Promise<SidecarWriteResult>;
  rehydrateFile(fileId: string, localPath: string, scope?: string): Promise<void>;
  ingestSimpleTextFile(fileId: string, localPath: string, scope?: string): Promise<void>;
  registerConversationFile?(conversationId: string, fileId: string): Promise<void>;
  /** `registerConversationFile` for many files; fails as it does. */
  registerConversationFiles?(conversationId: string, fileIds: readonly string[]): Promise<void>;
  unregisterConversationFiles?(conversationId: string, fileIds: readonly string[]): Promise<void>;
  subscribeToJobStatus: SubscribeToJobStatus;
}

export interface FileBankPlatformSettings {
  orgId: string;
  userId: string;
  /** A fresh access token, or null when nobody is signed in. */
  getAuthToken: () => Promise<string | null>;
  supabaseUrl: string;
  publishableKey: string;
  /** The page's backend client. */
  client: SupabaseClient;
  /** The organisation's job-status channel, shared by every subscriber of the page. */
  subscribeToJobStatus: SubscribeToJobStatus;
}

/** Paths compared as the backend and the native side may write them. */
function comparablePath(path: string | null | undefined): string {
  return trimTrailingSeparators((path ?? "").replace(/\\/g, "/"));
}

function mapOf(record: Readonly<Record<string, string>>): Map<string, string> {
  return new Map(Object.entries(record));
}

export function createFileBankPlatform(settings: FileBankPlatformSettings): FileBankPlatform {
  const { orgId, userId, client } = settings;

  const sources = {
    settings: { supabaseUrl: settings.supabaseUrl, supabasePublishableKey: settings.publishableKey },
    getToken: settings.getAuthToken,
  };

  async function access(): Promise<BackendAccess> {
    const keys = await backendAccess(orgId, sources);
    if (keys === null || keys.authToken === "") throw new Error(NO_SESSION_TOKEN);
    return keys;
  }

  async function hasJobWith(fileId: string, statuses: readonly string[], operation: string): Promise<boolean> {
    const { data, error } = await client
      .from("jobs")
      .select("id")
      .eq("file_id", fileId)
      .filter("status", "in", inListFilter(statuses))
      .limit(1);
    if (error) throw new Error(`[file-bank] ${operation} failed: ${errorMessageOf(error)}`);
    return (data ?? []).length > 0;
  }

  const classifyJobRow = (fileId: string) => ({ org_id: orgId, file_id: fileId, kind: "classify", created_by: userId });

  /** Queues one classification; answers the failure, none when queued or already queued. */
  async function insertClassifyJob(fileId: string): Promise<Error | undefined> {
    const { error } = await client.from("jobs").insert(classifyJobRow(fileId));
    // A classification already queued for the file is what was asked for.
    if (!error || error.code === UNIQUE_VIOLATION) return undefined;
    return new Error(`[file-bank] enqueueClassifyJob failed for ${fileId}: ${errorMessageOf(error)}`);
  }

  async function linkFiles(conversationId: string, fileIds: readonly string[]): Promise<void> {
    if (fileIds.length === 0) return;
    const rows = fileIds.map((fileId) => ({ conversation_id: conversationId, file_id: fileId, org_id: orgId }));
    const { error } = await client.from("conversation_files").upsert(rows.length === 1 ? rows[0]! : rows, {
      onConflict: "conversation_id,file_id",
      ignoreDuplicates: true,
    });
    if (error) throw new Error(`[file-bank] registerConversationFile failed: ${errorMessageOf(error)}`);
  }

  async function invokeJobOrchestrator(): Promise<void> {
    try {
      const authToken = await settings.getAuthToken();
      if (!authToken) return;
      await invokeOrchestrator(settings.publishableKey, authToken);
    } catch (error) {
      console.warn("[file-bank] invokeOrchestrator failed", error);
    }
  }

  return {
    hasActiveJobs: (fileId) => hasJobWith(fileId, ["created", "running"], "hasActiveJobs"),
    hasFailedJobs: (fileId) => hasJobWith(fileId, ["failed"], "hasFailedJobs"),

    async scanDirectory(path, includeSubfolders = true, scope) {
      const result = await scanDirectoryForFileBank({ path, includeSubfolders, ...grantTokenField(scope) });
      if (!isScanAnalysis(result?.analysis)) throw new Error(INVALID_SCAN_ANALYSIS);
      return result;
    },

    async uploadFiles(files, cancelKey, scope) {
      const keys = await access();
      return uploadFilesToStorage({ files: files.map((file) => file.path), ...keys, ...grantTokenField(scope), cancelKey });
    },

    cancelUpload: (cancelKey) => cancelFileBankUpload(cancelKey),

    invokeJobOrchestrator,

    async enqueueClassifyJob(fileId) {
      const failure = await insertClassifyJob(fileId);
      if (failure !== undefined) throw failure;
      await invokeJobOrchestrator();
    },

    async enqueueClassifyJobs(fileIds) {
      const failures = new Map<string, unknown>();
      let queued = false;
      for (const batch of inBatches([...new Set(fileIds)], ROWS_PER_INSERT)) {
        const { error } = await client.from("jobs").insert(batch.map(classifyJobRow));
        if (!error) {
          queued = true;
          continue;
        }
        // One refused row refuses the whole insert: each file of the batch is asked again on its own,
        // so that a job already queued counts as queued and every other file keeps its own answer.
        await mapBounded(batch, PATH_QUERIES_IN_FLIGHT, async (fileId) => {
          const failure = await insertClassifyJob(fileId);
          if (failure === undefined) queued = true;
          else failures.set(fileId, failure);
        });
      }
      if (queued) await invokeJobOrchestrator();
      return failures;
    },

    async jobStatesOf(fileIds) {
      const states = new Map<string, JobStates>();
      const unique = [...new Set(fileIds)];
      for (const fileId of unique) states.set(fileId, { active: false, failed: false });
      const answers = await mapBounded(inBatches(unique, IDS_PER_QUERY), PATH_QUERIES_IN_FLIGHT, async (batch) => {
        const { data, error } = await client
          .from("jobs")
          .select("file_id, status")
          .filter("file_id", "in", inListFilter(batch))
          .filter("status", "in", inListFilter(["created", "running", "failed"]));
        if (error) throw new Error(`[file-bank] hasActiveJobs failed: ${errorMessageOf(error)}`);
        return (data ?? []) as Array<{ file_id: string; status: string }>;
      });
      for (const row of answers.flat()) {
        const state = states.get(row.file_id);
        if (state === undefined) continue;
        if (row.status === "failed") state.failed = true;
        else state.active = true;
      }
      return states;
    },

    async findExistingFiles(paths) {
      const answers = await mapBounded(inBatches(paths, PATHS_PER_QUERY), PATH_QUERIES_IN_FLIGHT, async (batch) => {
        const { data, error } = await client
          .from("files")
          .select("id, source_path")
          .eq("org_id", orgId)
          .filter("source_path", "in", inListFilter(batch));
        if (error) throw new Error(`[file-bank] findExistingFiles failed: ${errorMessageOf(error)}`);
        return (data ?? []) as Array<{ id: string; source_path: string | null }>;
      });
      // Taken in the order asked, so that a later row for the same path wins.
      const found = new Map<string, string>();
      for (const row of answers.flat()) if (row.source_path !== null) found.set(row.source_path, row.id);
      return found;
    },

    async findExistingFilesByContent(paths, scope) {
      if (paths.length === 0) return new Map();
      const keys = await access();
      const answer = await findExistingFilesByContent({ files: [...paths], ...keys, ...grantTokenField(scope) });
      return mapOf(answer.matches);
    },

    async refreshSourcePaths(fileIdsByPath) {
      if (fileIdsByPath.size === 0) return 0;
      const pathOfFileId = new Map<string, string>();
      for (const [path, fileId] of fileIdsByPath) pathOfFileId.set(fileId, path);

      const rows: Array<{ id: string; source_path: string | null }> = [];
      for (const batch of inBatches([...pathOfFileId.keys()], PATHS_PER_QUERY)) {
        const { data, error } = await client
          .from("files")
          .select("id, source_path")
          .eq("org_id", orgId)
          .filter("id", "in", inListFilter(batch));
        if (error) throw new Error(`Unable to sync file paths: ${errorMessageOf(error)}`);
        rows.push(...((data ?? []) as typeof rows));
      }

      const stale = rows.filter((row) => comparablePath(row.source_path) !== comparablePath(pathOfFileId.get(row.id)));
      const results = await Promise.all(
        stale.map((row) =>
          client.from("files").update({ source_path: pathOfFileId.get(row.id) }).eq("org_id", orgId).eq("id", row.id),
        ),
      );
      const failed = results.find((result) => result.error);
      if (failed?.error) throw new Error(`Unable to sync file paths: ${errorMessageOf(failed.error)}`);
      return stale.length;
    },

    async fetchAndWriteSidecars(fileIds, { conversationId }) {
      const { supabaseUrl, publishableKey, authToken } = await access();
      return fetchAndWriteSidecars({
        fileIds: [...fileIds],
        orgId,
        ...grantTokenField(conversationId),
        supabaseUrl,
        publishableKey,
        authToken,
      });
    },

    async rehydrateFile(fileId, localPath, scope) {
      const keys = await access();
      await rehydrateFileFromSidecar({ fileId, localPath, ...grantTokenField(scope), ...keys });
    },

    async ingestSimpleTextFile(fileId, localPath, scope) {
      const keys = await access();
      await ingestSimpleTextFile({ fileId, localPath, ...grantTokenField(scope), ...keys });
    },

    registerConversationFile: (conversationId, fileId) => linkFiles(conversationId, [fileId]),

    async registerConversationFiles(conversationId, fileIds) {
      let firstFailure: unknown;
      for (const batch of inBatches([...new Set(fileIds)], ROWS_PER_INSERT)) {
        try {
          await linkFiles(conversationId, batch);
        } catch (failure) {
          // One refused row refuses the whole insert: the others are linked one by one.
          await mapBounded(batch, PATH_QUERIES_IN_FLIGHT, async (fileId) => {
            try {
              await linkFiles(conversationId, [fileId]);
            } catch (own) {
              firstFailure ??= own;
            }
          });
          firstFailure ??= failure;
        }
      }
      if (firstFailure !== undefined) throw firstFailure;
    },

    async unregisterConversationFiles(conversationId, fileIds) {
      if (fileIds.length === 0) return;
      for (const batch of inBatches(fileIds, PATHS_PER_QUERY)) {
        const { error } = await client
          .from("conversation_files")
          .delete()
          .eq("conversation_id", conversationId)
          .filter("file_id", "in", inListFilter(batch));
        if (error) throw new Error(`[file-bank] unregisterConversationFiles failed: ${errorMessageOf(error)}`);
      }
    },

    subscribeToJobStatus: settings.subscribeToJobStatus,
  };
}

function notInitialized(): Promise<never> {
  return Promise.reject(new Error(PLATFORM_NOT_INITIALIZED));
}

/** Stands in until an organisation and a signed-in user exist; callers skip the operations it lacks. */
export function createFileBankPlatformStub(): FileBankPlatform {
  return {
    hasActiveJobs: async () => false,
    hasFailedJobs: async () => false,
    scanDirectory: notInitialized,
    uploadFiles: notInitialized,
    enqueueClassifyJob: notInitialized,
    findExistingFiles: notInitialized,
    findExistingFilesByContent: notInitialized,
    refreshSourcePaths: notInitialized,
    fetchAndWriteSidecars: notInitialized,
    rehydrateFile: notInitialized,
    ingestSimpleTextFile: notInitialized,
    subscribeToJobStatus: () => () => {},
  };
}

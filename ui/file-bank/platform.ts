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
import { backendAccess } from "../app/backend/backend_access";
import { inBatches, inListFilter } from "./in_list";
import { trimTrailingSeparators } from "./path_rewrite";
import { isScanAnalysis } from "./scan_analysis";
import type { ScanRow } from "./state";

export const NO_SESSION_TOKEN = "No valid session token available";
export const PLATFORM_NOT_INITIALIZED = "FileBankPlatform not initialized";
export const INVALID_SCAN_ANALYSIS = "[file-bank] scan_directory_for_file_bank returned invalid analysis payload";

const PATHS_PER_QUERY = 20;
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
      const { error } = await client.from("jobs").insert({ org_id: orgId, file_id: fileId, kind: "classify", created_by: userId });
      // A classification already queued for the file is what was asked for.
      if (error && error.code !== UNIQUE_VIOLATION) {
        throw new Error(`[file-bank] enqueueClassifyJob failed for ${fileId}: ${errorMessageOf(error)}`);
      }
      await invokeJobOrchestrator();
    },

    async findExistingFiles(paths) {
      const found = new Map<string, string>();
      for (const batch of inBatches(paths, PATHS_PER_QUERY)) {
        const { data, error } = await client
          .from("files")
          .select("id, source_path")
          .eq("org_id", orgId)
          .filter("source_path", "in", inListFilter(batch));
        if (error) throw new Error(`[file-bank] findExistingFiles failed: ${errorMessageOf(error)}`);
        for (const row of (data ?? []) as Array<{ id: string; source_path: string | null }>) {
          if (row.source_path !== null) found.set(row.source_path, row.id);
        }
      }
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

    async registerConversationFile(conversationId, fileId) {
      const { error } = await client
        .from("conversation_files")
        .upsert({ conversation_id: conversationId, file_id: fileId, org_id: orgId }, {
          onConflict: "conversation_id,file_id",
          ignoreDuplicates: true,
        });
      if (error) throw new Error(`[file-bank] registerConversationFile failed: ${errorMessageOf(error)}`);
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

// What the file bank's platform offers and what it is made from, and the sizes of its backend requests;
// its parts and the platform itself import these.

import type { SupabaseClient } from "@supabase/supabase-js";

import type { ScanResult, SidecarWriteResult, UploadResult } from "../bridge";
import type { ScanRow } from "./state";

export const PATHS_PER_QUERY = 20;
/** Path batches of one lookup asked at the same time. */
export const PATH_QUERIES_IN_FLIGHT = 4;
/** Rows per insert of links or jobs: one request body each. */
export const ROWS_PER_INSERT = 500;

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

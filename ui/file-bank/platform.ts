// The one object through which the file bank reaches the backend's tables and the native file-bank
// commands, made for one organisation and one signed-in user from its parts: the native commands
// (platform_native.ts), the backend's jobs (platform_jobs.ts) and records (platform_records.ts).

import { fileBankJobs } from "./platform_jobs";
import { nativeFileBankCalls } from "./platform_native";
import { fileBankRecords } from "./platform_records";
import type { FileBankPlatform, FileBankPlatformSettings } from "./platform_types";

export { INVALID_SCAN_ANALYSIS, NO_SESSION_TOKEN } from "./platform_native";
export const PLATFORM_NOT_INITIALIZED = "FileBankPlatform not initialized";

export type {
  FileBankPlatform,
  FileBankPlatformSettings,
  JobStates,
  JobStatusCallback,
  JobStatusUpdate,
  SubscribeToJobStatus,
} from "./platform_types";

export function createFileBankPlatform(settings: FileBankPlatformSettings): FileBankPlatform {
  const { orgId, userId, client } = settings;
  const native = nativeFileBankCalls(settings);
  return {
    ...native,
    ...fileBankJobs(client, orgId, userId, native.invokeJobOrchestrator),
    ...fileBankRecords(client, orgId),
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

// The file-bank service as the background context hands it out: scans, uploads, sidecar fetches,
// content lookups, rehydrations and text ingests hold their scope's grant while they run, and no sidecar
// is fetched before the organisation's cache retention reached the native side.

import * as batch from "./batch_operations";
import type { FileBankPlatform } from "./platform";

export interface PlatformGuards {
  retainGrant(scope: string): () => void;
  /** Settles once the retention of the current organisation was applied (or failed to be). */
  retentionApplied(): Promise<void>;
  /** Calls the listener after the current service was replaced; answers the way to stop. */
  onServiceChanged?(listener: () => void): () => void;
}

/** Runs the work with the scope's grant retained; without a scope, as it is. */
export async function holdingGrant<T>(guards: Pick<PlatformGuards, "retainGrant">, scope: string | undefined, work: () => Promise<T>): Promise<T> {
  const release = scope === undefined ? undefined : guards.retainGrant(scope);
  try {
    return await work();
  } finally {
    release?.();
  }
}

/** A stable object over whichever service is current, so that holders of it follow organisation changes. */
export function guardedPlatform(current: () => FileBankPlatform, guards: PlatformGuards): FileBankPlatform {
  return {
    hasActiveJobs: (fileId) => current().hasActiveJobs(fileId),
    hasFailedJobs: (fileId) => current().hasFailedJobs(fileId),
    scanDirectory: (path, includeSubfolders, scope) =>
      holdingGrant(guards, scope, () => current().scanDirectory(path, includeSubfolders, scope)),
    uploadFiles: (files, cancelKey, scope) => holdingGrant(guards, scope, () => current().uploadFiles(files, cancelKey, scope)),
    cancelUpload: async (cancelKey) => {
      const cancel = current().cancelUpload;
      if (cancel !== undefined) await cancel(cancelKey);
    },
    invokeJobOrchestrator: async () => {
      await current().invokeJobOrchestrator?.();
    },
    enqueueClassifyJob: (fileId) => current().enqueueClassifyJob(fileId),
    enqueueClassifyJobs: (fileIds) => batch.enqueueClassifyJobs(current(), fileIds),
    jobStatesOf: (fileIds) => batch.jobStatesOf(current(), fileIds),
    findExistingFiles: (paths) => current().findExistingFiles(paths),
    findExistingFilesByContent: (paths, scope) =>
      holdingGrant(guards, scope, () => current().findExistingFilesByContent(paths, scope)),
    refreshSourcePaths: (fileIdsByPath) => current().refreshSourcePaths(fileIdsByPath),
    fetchAndWriteSidecars: (fileIds, options) =>
      holdingGrant(guards, options.conversationId, async () => {
        await guards.retentionApplied();
        return current().fetchAndWriteSidecars(fileIds, options);
      }),
    rehydrateFile: (fileId, localPath, scope) =>
      holdingGrant(guards, scope, () => current().rehydrateFile(fileId, localPath, scope)),
    ingestSimpleTextFile: (fileId, localPath, scope) =>
      holdingGrant(guards, scope, () => current().ingestSimpleTextFile(fileId, localPath, scope)),
    registerConversationFile: async (conversationId, fileId) => {
      await current().registerConversationFile?.(conversationId, fileId);
    },
    registerConversationFiles: (conversationId, fileIds) => batch.linkFiles(current(), conversationId, fileIds),
    unregisterConversationFiles: async (conversationId, fileIds) => {
      await current().unregisterConversationFiles?.(conversationId, fileIds);
    },
    // A subscription made before the organisation was known (on the stub) would otherwise never hear
    // anything: it moves to each new service.
    subscribeToJobStatus: (fileIds, callback) => {
      let unsubscribe = current().subscribeToJobStatus(fileIds, callback);
      const stopFollowing = guards.onServiceChanged?.(() => {
        unsubscribe();
        unsubscribe = current().subscribeToJobStatus(fileIds, callback);
      });
      return () => {
        stopFollowing?.();
        unsubscribe();
      };
    },
  };
}

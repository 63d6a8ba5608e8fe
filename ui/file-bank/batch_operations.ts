// The file-bank service's operations over many files at once: the service's own batch form where it has
// one, else the per-file operation for each file (a service without either is skipped, as callers skip
// an absent operation).

import type { FileBankPlatform, JobStates } from "./platform";

/** Links the files to the conversation; fails as `registerConversationFile` does. */
export async function linkFiles(service: FileBankPlatform, conversationId: string, fileIds: readonly string[]): Promise<void> {
  if (fileIds.length === 0) return;
  if (service.registerConversationFiles !== undefined) return service.registerConversationFiles(conversationId, fileIds);
  const one = service.registerConversationFile;
  if (one === undefined) return;
  for (const fileId of fileIds) await one.call(service, conversationId, fileId);
}

/** Queues the files' classification; answers the failure of each file that could not be queued. */
export async function enqueueClassifyJobs(service: FileBankPlatform, fileIds: readonly string[]): Promise<Map<string, unknown>> {
  if (fileIds.length === 0) return new Map();
  if (service.enqueueClassifyJobs !== undefined) return service.enqueueClassifyJobs(fileIds);
  const failures = new Map<string, unknown>();
  for (const fileId of fileIds) {
    try {
      await service.enqueueClassifyJob(fileId);
    } catch (error) {
      failures.set(fileId, error);
    }
  }
  return failures;
}

/** Whether each file has an active and a failed job; fails as `hasActiveJobs` or `hasFailedJobs` does. */
export async function jobStatesOf(service: FileBankPlatform, fileIds: readonly string[]): Promise<Map<string, JobStates>> {
  if (fileIds.length === 0) return new Map();
  if (service.jobStatesOf !== undefined) return service.jobStatesOf(fileIds);
  const answers = await Promise.all(
    [...new Set(fileIds)].map(async (fileId): Promise<[string, JobStates]> => {
      if (await service.hasActiveJobs(fileId)) return [fileId, { active: true, failed: false }];
      return [fileId, { active: false, failed: await service.hasFailedJobs(fileId) }];
    }),
  );
  return new Map(answers);
}

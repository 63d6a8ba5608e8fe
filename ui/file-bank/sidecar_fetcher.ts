// Asks the native side to fetch and store a processed file's sidecar, and retries a fetch that failed.

import type { SidecarWriteResult } from "../bridge";
import type { FileBankPlatform } from "./platform";
import { systemTimers, type TimerHandle, type TimerSource } from "../base/timers";

export const SIDECAR_RETRY_DELAYS_MS = [2_000, 4_000, 8_000] as const;

/** Job kinds whose completion leaves a sidecar to fetch. */
export const SIDECAR_PRODUCING_KINDS: ReadonlySet<string> = new Set(["parse", "extract", "split"]);

export type SidecarFinished = (fileId: string, processingIncomplete: boolean) => void;

export interface FetchSidecarOptions {
  triggerJobKind?: string;
  conversationId?: string;
}

export interface SidecarFetcher {
  fetchSidecar(fileId: string, onFinished: SidecarFinished, options: FetchSidecarOptions): void;
  cancelAll(): void;
}

type JobChecks = Pick<FileBankPlatform, "hasActiveJobs" | "hasFailedJobs">;

/**
 * Finishes every written or available file that no job still works on; a file with jobs still running
 * is left for a later job's completion. Answers the ids it finished.
 */
export async function finalizeSidecarResult(
  result: SidecarWriteResult,
  service: JobChecks,
  onFinished: SidecarFinished,
): Promise<Set<string>> {
  const finished = new Set<string>();
  for (const fileId of [...result.written, ...result.available]) {
    if (finished.has(fileId)) continue;
    if (await service.hasActiveJobs(fileId)) continue;
    onFinished(fileId, await service.hasFailedJobs(fileId));
    finished.add(fileId);
  }
  return finished;
}

export function createSidecarFetcher(
  service: FileBankPlatform | (() => FileBankPlatform),
  logPrefix: string,
  timers: TimerSource = systemTimers,
): SidecarFetcher {
  const serviceNow = typeof service === "function" ? service : () => service;
  const waiting = new Set<TimerHandle>();
  let cancelled = false;

  const attempt = async (fileId: string, onFinished: SidecarFinished, options: FetchSidecarOptions, n: number) => {
    if (cancelled || options.conversationId === undefined) return;
    const retry = () => {
      if (cancelled || n >= SIDECAR_RETRY_DELAYS_MS.length) return;
      const handle = timers.setTimeout(() => {
        waiting.delete(handle);
        void attempt(fileId, onFinished, options, n + 1);
      }, SIDECAR_RETRY_DELAYS_MS[n]!);
      waiting.add(handle);
    };
    const current = serviceNow();
    try {
      const result = await current.fetchAndWriteSidecars([fileId], { conversationId: options.conversationId });
      const finished = await finalizeSidecarResult(result, current, onFinished);
      let again = false;
      for (const row of result.failed) {
        console.warn(`${logPrefix} Sidecar write failed`, row.fileId, row.error);
        if (row.fileId === fileId) again = true;
      }
      if (result.skipped.includes(fileId) && !finished.has(fileId)) {
        console.warn(`${logPrefix} Sidecar write skipped`, fileId);
        if (await current.hasActiveJobs(fileId)) again = true;
      }
      if (again) retry();
    } catch (error) {
      console.warn(`${logPrefix} fetchAndWriteSidecars failed`, fileId, error);
      retry();
    }
  };

  return {
    fetchSidecar(fileId, onFinished, options) {
      void attempt(fileId, onFinished, options, 0);
    },
    cancelAll() {
      cancelled = true;
      for (const handle of waiting) timers.clearTimeout(handle);
      waiting.clear();
    },
  };
}

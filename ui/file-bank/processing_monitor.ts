// Follows one file bank's processing files: their job announcements, the manager's verdicts on them,
// and a time-out for files that never finish.

import type { ProcessingManager } from "./background_manager";
import type { FileBankPlatform } from "./platform";
import type { FileBankAction, FileBankState } from "./state";
import { systemTimers, type TimerHandle, type TimerSource } from "../base/timers";

export const PROCESSING_TIMEOUT_MS = 1_800_000;
export const TIMEOUT_CHECK_INTERVAL_MS = 300_000;
export const PROCESSING_TIMED_OUT = "Processing timed out";

export interface ProcessingMonitorOptions {
  service: Pick<FileBankPlatform, "subscribeToJobStatus">;
  manager: Pick<ProcessingManager, "subscribe">;
  dispatch: (action: FileBankAction) => void;
  timers?: TimerSource;
}

export interface ProcessingMonitor {
  /** Hands over the bank's state after every change. */
  update(state: FileBankState): void;
  dispose(): void;
}

function processingIds(state: FileBankState): Set<string> {
  const ids = new Set<string>();
  for (const entry of state.entries) for (const file of entry.files) if (file.status === "processing") ids.add(file.fileId);
  return ids;
}

export function createProcessingMonitor({ service, manager, dispatch, timers = systemTimers }: ProcessingMonitorOptions): ProcessingMonitor {
  const firstSeen = new Map<string, number>();
  // The ids the subscription hears. Files leave processing one at a time in a bank of thousands: a file
  // that left stays heard (the reducer drops its jobs' news) until most of the heard ones have left, so
  // the subscription is made anew a few times over a run instead of once per file.
  let heard = new Set<string>();
  let unsubscribeJobs: (() => void) | undefined;
  let check: TimerHandle | undefined;
  let disposed = false;

  const stopManager = manager.subscribe((changed) => {
    for (const job of changed) {
      if (job.status === "completed") {
        dispatch({ type: "SIDECAR_WRITTEN", fileId: job.fileId, processingIncomplete: job.processingIncomplete === true });
      } else if (job.status === "failed") {
        dispatch({ type: "JOB_STATUS_CHANGED", fileId: job.fileId, status: "failed", errorMessage: job.error ?? null });
      }
    }
  });

  const timeOutStale = () => {
    const now = timers.now();
    for (const [fileId, since] of [...firstSeen]) {
      if (now - since < PROCESSING_TIMEOUT_MS) continue;
      firstSeen.delete(fileId);
      dispatch({ type: "JOB_STATUS_CHANGED", fileId, status: "failed", errorMessage: PROCESSING_TIMED_OUT });
    }
  };

  return {
    update(state) {
      if (disposed) return;
      const ids = processingIds(state);
      for (const id of firstSeen.keys()) if (!ids.has(id)) firstSeen.delete(id);
      for (const id of ids) if (!firstSeen.has(id)) firstSeen.set(id, timers.now());

      if (ids.size > 0 && check === undefined) check = timers.setInterval(timeOutStale, TIMEOUT_CHECK_INTERVAL_MS);
      if (ids.size === 0 && check !== undefined) {
        timers.clearInterval(check);
        check = undefined;
      }

      let unheard = false;
      for (const id of ids) {
        if (heard.has(id)) continue;
        unheard = true;
        break;
      }
      // Without an unheard id, every id is heard: the rest of the heard ones have left.
      const left = heard.size - ids.size;
      if (!unheard && left <= ids.size && (ids.size > 0 || heard.size === 0)) return;
      heard = ids;
      const previous = unsubscribeJobs;
      unsubscribeJobs =
        ids.size === 0
          ? undefined
          : service.subscribeToJobStatus([...ids], (update) =>
              dispatch({
                type: "JOB_STATUS_CHANGED",
                fileId: update.fileId,
                status: update.status,
                errorMessage: update.errorMessage,
                kind: update.kind,
              }),
            );
      previous?.();
    },
    dispose() {
      disposed = true;
      stopManager();
      unsubscribeJobs?.();
      if (check !== undefined) timers.clearInterval(check);
    },
  };
}

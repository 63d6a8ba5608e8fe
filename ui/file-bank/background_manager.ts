// One manager for every file bank of the page: it follows each uploaded file until the backend has
// processed it, fetches its sidecar, polls when announcements do not come, and revokes a grant scope
// once nothing of it runs any more, so that work of a closed tab still ends well.

import { revokeFileBankGrants } from "../bridge";
import { captureFailure } from "../core/telemetry/capture_failure";
import type { FileBankPlatform, JobStatusUpdate } from "./platform";
import { createSidecarFetcher, finalizeSidecarResult, SIDECAR_PRODUCING_KINDS, type SidecarFetcher } from "./sidecar_fetcher";
import { createHoldCounts } from "../base/hold_counts";
import { systemTimers, type TimerHandle, type TimerSource } from "../base/timers";

export const POLL_FIRST_DELAY_MS = 30_000;
export const POLL_INTERVAL_MS = 5_000;

const LOG_PREFIX = "[background-processing]";

export interface BackgroundJob {
  fileId: string;
  /** The local path. */
  sourcePath: string;
  status: "processing" | "completed" | "failed";
  /** The grant scope of the file bank that registered it. */
  conversationId?: string;
  error?: string;
  processingIncomplete?: boolean;
}

/** Hears the jobs that changed. */
export type JobListener = (changed: readonly BackgroundJob[]) => void;

/** What the file banks use of the manager. */
export interface ProcessingManager {
  getJob(path: string): BackgroundJob | undefined;
  registerJob(path: string, fileId: string, scope?: string): void;
  /** `registerJob` for many files of one scope: one notice to the listeners, one renewal of the subscription. */
  registerJobs(files: ReadonlyArray<{ path: string; fileId: string }>, scope?: string): void;
  subscribe(listener: JobListener): () => void;
  catchUpSidecarsForProcessing(fileIds: readonly string[]): void;
  /** Revokes the scope's grant once no work of it runs (at once when none does). */
  scheduleGrantRevoke(scope: string): void;
  /** Keeps the scope's grant while the returned release has not been called. */
  retainGrant(scope: string): () => void;
  /** Marks the file's unfinished jobs completed: the end of a sidecar fetch that found no job running. */
  finishFile(fileId: string, processingIncomplete: boolean): void;
}

export interface BackgroundManagerOptions {
  /** The file-bank service in use now (it changes with the organisation). */
  service: () => FileBankPlatform;
  timers?: TimerSource;
}

export class BackgroundManager implements ProcessingManager {
  private readonly jobs = new Map<string, BackgroundJob>();
  private readonly listeners = new Set<JobListener>();
  private readonly retainedGrants = createHoldCounts();
  private readonly revokeScheduled = new Set<string>();
  private readonly timers: TimerSource;
  private readonly service: () => FileBankPlatform;
  private fetcher: SidecarFetcher;
  private unsubscribeJobStatus: (() => void) | undefined;
  private pollTimer: TimerHandle | undefined;
  private pollGeneration = 0;
  private suspended = false;

  constructor(options: BackgroundManagerOptions) {
    this.service = options.service;
    this.timers = options.timers ?? systemTimers;
    this.fetcher = createSidecarFetcher(() => this.service(), LOG_PREFIX, this.timers);
  }

  getJob(path: string): BackgroundJob | undefined {
    return this.jobs.get(path);
  }

  /** Every job the manager follows, by path. */
  allJobs(): ReadonlyMap<string, BackgroundJob> {
    return this.jobs;
  }

  registerJob(path: string, fileId: string, scope?: string): void {
    this.registerJobs([{ path, fileId }], scope);
  }

  registerJobs(files: ReadonlyArray<{ path: string; fileId: string }>, scope?: string): void {
    if (this.suspended || files.length === 0) return;
    const registered = files.map(({ path, fileId }) => {
      const job: BackgroundJob = { fileId, sourcePath: path, status: "processing", ...(scope !== undefined ? { conversationId: scope } : {}) };
      this.jobs.set(path, job);
      return job;
    });
    this.notify(registered);
    this.processingChanged();
  }

  subscribe(listener: JobListener): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  catchUpSidecarsForProcessing(fileIds: readonly string[]): void {
    for (const fileId of new Set(fileIds)) {
      const job = this.processingJobOf(fileId);
      this.fetcher.fetchSidecar(fileId, this.finishFile, {
        triggerJobKind: "reconnect",
        ...(job?.conversationId !== undefined ? { conversationId: job.conversationId } : {}),
      });
    }
  }

  scheduleGrantRevoke(scope: string): void {
    this.revokeScheduled.add(scope);
    this.tryRevoke(scope);
  }

  retainGrant(scope: string): () => void {
    const release = this.retainedGrants.hold(scope);
    return () => {
      if (release()) this.tryRevoke(scope);
    };
  }

  /** The service changed (another organisation or user): follow the jobs through the new one. */
  serviceChanged(): void {
    this.renewSubscription();
  }

  /** Stops following: no subscription, poll or retry runs until `resume`. */
  suspend(): void {
    this.suspended = true;
    this.fetcher.cancelAll();
    this.stopPoll();
    this.unsubscribeJobStatus?.();
    this.unsubscribeJobStatus = undefined;
  }

  resume(): void {
    if (!this.suspended) return;
    this.suspended = false;
    this.fetcher = createSidecarFetcher(() => this.service(), LOG_PREFIX, this.timers);
    this.processingChanged();
  }

  /** Marks the file's unfinished jobs completed; the on-finished of every sidecar fetch. */
  readonly finishFile = (fileId: string, processingIncomplete: boolean): void => {
    const changed = this.changeJobsOf(fileId, (job) => job.status === "processing", (job) => {
      job.status = "completed";
      if (processingIncomplete) job.processingIncomplete = true;
    });
    this.afterJobsEnded(changed);
  };

  private processingJobOf(fileId: string): BackgroundJob | undefined {
    for (const job of this.jobs.values()) if (job.fileId === fileId && job.status === "processing") return job;
    for (const job of this.jobs.values()) if (job.fileId === fileId) return job;
    return undefined;
  }

  private changeJobsOf(fileId: string, applies: (job: BackgroundJob) => boolean, change: (job: BackgroundJob) => void): BackgroundJob[] {
    const changed: BackgroundJob[] = [];
    for (const [path, job] of this.jobs) {
      if (job.fileId !== fileId || !applies(job)) continue;
      const next = { ...job };
      change(next);
      this.jobs.set(path, next);
      changed.push(next);
    }
    return changed;
  }

  private afterJobsEnded(changed: readonly BackgroundJob[]): void {
    if (changed.length === 0) return;
    this.notify(changed);
    for (const scope of new Set(changed.map((job) => job.conversationId))) if (scope !== undefined) this.tryRevoke(scope);
    if (!this.anyProcessing()) this.stopPoll();
  }

  private notify(changed: readonly BackgroundJob[]): void {
    for (const listener of [...this.listeners]) {
      try {
        listener(changed);
      } catch (error) {
        console.error(`${LOG_PREFIX} job listener failed`, error);
      }
    }
  }

  private anyProcessing(): boolean {
    for (const job of this.jobs.values()) if (job.status === "processing") return true;
    return false;
  }

  /** A job was registered or came back to processing. */
  private processingChanged(): void {
    this.renewSubscription();
    this.schedulePoll();
  }

  private renewSubscription(): void {
    // The new subscription starts before the old one ends, so that the shared channel stays open.
    const previous = this.unsubscribeJobStatus;
    this.unsubscribeJobStatus = undefined;
    const followed = new Set<string>();
    for (const job of this.jobs.values()) if (job.status === "processing" || job.status === "failed") followed.add(job.fileId);
    if (!this.suspended && followed.size > 0) {
      this.unsubscribeJobStatus = this.service().subscribeToJobStatus([...followed], this.onJobStatus);
    }
    previous?.();
  }

  private readonly onJobStatus = (update: JobStatusUpdate): void => {
    if (update.status === "failed") {
      const changed = this.changeJobsOf(update.fileId, (job) => job.status === "processing", (job) => {
        job.status = "failed";
        job.error = update.errorMessage || "Unknown error";
      });
      this.afterJobsEnded(changed);
      return;
    }
    if (update.status === "created" || update.status === "running") {
      const revived = this.changeJobsOf(update.fileId, (job) => job.status === "failed", (job) => {
        job.status = "processing";
        delete job.error;
        delete job.processingIncomplete;
      });
      if (revived.length > 0) {
        this.notify(revived);
        this.processingChanged();
      }
      return;
    }
    if (update.status === "completed" && SIDECAR_PRODUCING_KINDS.has(update.kind)) {
      const job = this.processingJobOf(update.fileId);
      if (job === undefined) return;
      this.fetcher.fetchSidecar(update.fileId, this.finishFile, {
        triggerJobKind: update.kind,
        ...(job.conversationId !== undefined ? { conversationId: job.conversationId } : {}),
      });
    }
  };

  private tryRevoke(scope: string): void {
    if (!this.revokeScheduled.has(scope) || this.retainedGrants.isHeld(scope)) return;
    for (const job of this.jobs.values()) if (job.conversationId === scope && job.status === "processing") return;
    this.revokeScheduled.delete(scope);
    revokeFileBankGrants(scope).catch(() => {
      // A grant that outlives its tab is dropped with the others at the next start.
    });
  }

  private stopPoll(): void {
    if (this.pollTimer !== undefined) this.timers.clearTimeout(this.pollTimer);
    this.pollTimer = undefined;
    this.pollGeneration += 1;
  }

  private schedulePoll(delay = POLL_FIRST_DELAY_MS): void {
    this.stopPoll();
    if (this.suspended || !this.anyProcessing()) return;
    const generation = this.pollGeneration;
    this.pollTimer = this.timers.setTimeout(() => {
      this.pollTimer = undefined;
      void this.poll().finally(() => {
        if (generation === this.pollGeneration) this.schedulePoll(POLL_INTERVAL_MS);
      });
    }, delay);
  }

  /** Asks for the sidecar of each processing file, one after another, as if its announcement had come. */
  private async poll(): Promise<void> {
    const service = this.service();
    const processing = [...this.jobs.values()].filter((job) => job.status === "processing" && job.conversationId !== undefined);
    for (const job of processing) {
      if (this.suspended) return;
      try {
        const result = await service.fetchAndWriteSidecars([job.fileId], { conversationId: job.conversationId! });
        await finalizeSidecarResult(result, service, this.finishFile);
      } catch (error) {
        captureFailure(error, { feature: "background", action: "run" });
      }
    }
  }
}

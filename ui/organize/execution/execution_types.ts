// The records of reviewing and executing one proposal: review items, the user's review, the execution
// state per tool call and the path updates delivered after files moved.

import type { OrganizeExecuteOperation, PlanExecutionResult } from "../../bridge";
import type { OrganizeOperationType } from "../plan";

export type ReviewStatus = "pending" | "accepted" | "dismissed";

/** One row of a review. */
export interface ReviewItem {
  readonly id: string;
  readonly operationType: OrganizeOperationType;
  readonly sourcePath?: string;
  readonly destinationPath?: string;
  /** A destination the user typed in a review screen. */
  readonly editedDestinationPath?: string;
  readonly status: ReviewStatus;
}

export type ReviewAction = "apply" | "partial" | "dismiss_all" | "manual_takeover";

export interface UserReview {
  readonly acceptedOperations: readonly string[];
  readonly dismissedOperations: readonly string[];
  readonly action: ReviewAction;
}

export type ExecutionPhase = "idle" | "queued" | "running" | "completed" | "failed" | "timedOut" | "rolledBack";

export const TERMINAL_PHASES: ReadonlySet<ExecutionPhase> = new Set(["completed", "failed", "timedOut", "rolledBack"]);

export function isTerminalPhase(phase: ExecutionPhase): boolean {
  return TERMINAL_PHASES.has(phase);
}

export interface ExecutionProgress {
  readonly planId: string;
  readonly stepIndex: number;
  readonly totalSteps: number;
  readonly currentStepId?: string;
}

export interface OrganizeExecution {
  readonly phase: ExecutionPhase;
  readonly startedAt?: number;
  readonly completedAt?: number;
  readonly progress?: ExecutionProgress;
  readonly result?: PlanExecutionResult;
  readonly message?: string;
}

export interface ExecutionEntry {
  readonly execution?: OrganizeExecution;
  readonly userReview?: UserReview;
  readonly manualTakeoverActive?: true;
}

export interface PathUpdate {
  readonly oldPath: string;
  readonly newPath: string;
}

export interface FileBankReconciler {
  /** The bank it moves (a conversation id, or the organize scope): a list its stored form already took is not applied again. */
  readonly bankKey?: string;
  reconcile(updates: readonly PathUpdate[]): void;
}

/** Moves stored banks (of views not shown); answers the key of every bank it gave the list to. */
export interface StoredStateReconciler {
  reconcile(updates: readonly PathUpdate[]): Iterable<string>;
}

export type { OrganizeExecuteOperation };

// What the review screen needs of the shared execution store: the entry of its tool call and the calls
// that store a review and start a run.

import type { OrganizeExecuteOperation } from "../../bridge";
import type { ExecutionLike } from "./outcome";
import type { InitialReview } from "./review_types";

export interface ExecutionProgressLike {
  readonly stepIndex: number;
  readonly totalSteps: number;
}

export interface ExecutionView extends ExecutionLike {
  readonly progress?: ExecutionProgressLike | null;
}

export interface StoredUserReview extends InitialReview {
  readonly action: "apply" | "partial" | "dismiss_all" | "manual_takeover";
}

export interface ExecutionPort {
  subscribe(listener: () => void): () => void;
  /** Changes whenever any entry changes, so a view can tell when to read again. */
  getVersion(): unknown;
  getExecution(toolCallId: string): ExecutionView | undefined;
  getUserReview(toolCallId: string): StoredUserReview | undefined;
  setUserReview(toolCallId: string, review: StoredUserReview): void;
  startExecution(toolCallId: string, operations: readonly OrganizeExecuteOperation[], pickedRoot: string, delimiter: string, grantToken: string): void;
  consumePostTerminalNotificationIfPending(toolCallId: string): boolean;
}

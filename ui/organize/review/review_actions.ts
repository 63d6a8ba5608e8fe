// The decisions behind the review screen's buttons and keys: which rows an accept takes, what blocks it,
// what Apply sends. Pure, so the screen only shows the outcome.

import type { OrganizeExecuteOperation } from "../../bridge";
import { buildExecutionRequest, executionDelimiter, skippedToastKey } from "../execution";
import { effectiveDelimiter, type NamingSettings } from "../../domain/naming";
import { isDeletion } from "./plan_paths";
import type { BatchConflicts } from "./rows";
import type { OperationRow, ReviewStatus } from "./review_types";

export type ReviewWarning =
  | "acceptBlocked"
  | "acceptSelectedBlocked"
  | "acceptAllBlocked"
  | "applyBlocked"
  | "applyBlockedDuplicateSource"
  | "applyBlockedChainRename"
  | "applyBlockedRenameInvalidFilename"
  | "applyBlockedMoveInvalidFilename"
  | "applyBlockedInvalidDestinationFilename"
  | "applyNothingToDo";

export type DeletionScope = "acceptOne" | "acceptMany" | "apply";

export type AcceptPlan =
  | { readonly kind: "warning"; readonly warning: ReviewWarning }
  | { readonly kind: "accept"; readonly ids: readonly string[]; readonly confirm?: { scope: DeletionScope; count: number } };

const pendingDeletions = (rows: readonly OperationRow[]) => rows.filter((row) => row.status === "pending" && isDeletion(row.operationType)).length;

function acceptPlan(rows: readonly OperationRow[]): AcceptPlan {
  const deletions = pendingDeletions(rows);
  const ids = rows.map((row) => row.id);
  if (deletions === 0) return { kind: "accept", ids };
  return { kind: "accept", ids, confirm: deletions === 1 ? { scope: "acceptOne", count: 1 } : { scope: "acceptMany", count: deletions } };
}

export function planAcceptOne(row: OperationRow): AcceptPlan {
  if (row.blocked) return { kind: "warning", warning: "acceptBlocked" };
  return acceptPlan([row]);
}

/** Only the visible selected rows that are pending and not blocked are taken. */
export function planAcceptSelected(selected: readonly OperationRow[]): AcceptPlan {
  const takeable = selected.filter((row) => row.status === "pending" && !row.blocked);
  if (takeable.length === 0) return { kind: "warning", warning: "acceptSelectedBlocked" };
  return acceptPlan(takeable);
}

/** Any pending blocked row stops the whole accept; decided rows keep their status. */
export function planAcceptAll(rows: readonly OperationRow[]): AcceptPlan {
  const pending = rows.filter((row) => row.status === "pending");
  if (pending.some((row) => row.blocked)) return { kind: "warning", warning: "acceptAllBlocked" };
  return acceptPlan(pending);
}

/** Statuses after a decision; `ids` that are not in the map become explicit entries. */
export function withStatus(statuses: ReadonlyMap<string, ReviewStatus>, ids: readonly string[], status: ReviewStatus): Map<string, ReviewStatus> {
  const next = new Map(statuses);
  for (const id of ids) next.set(id, status);
  return next;
}

export type ApplyPlan =
  | { readonly kind: "nothing" }
  | { readonly kind: "warning"; readonly warning: ReviewWarning }
  | {
      readonly kind: "apply";
      readonly operations: readonly OrganizeExecuteOperation[];
      readonly warning?: ReviewWarning;
      readonly confirmDeletions: boolean;
      readonly review: { acceptedOperations: string[]; dismissedOperations: string[]; action: "apply" | "partial" };
    };

export interface ApplyContext {
  readonly rows: readonly OperationRow[];
  readonly conflicts: BatchConflicts;
  readonly disabled: boolean;
  readonly toolCallId: string | undefined;
  readonly pickedRoot: string | undefined;
}

export function planApply({ rows, conflicts, disabled, toolCallId, pickedRoot }: ApplyContext): ApplyPlan {
  if (disabled || rows.some((row) => row.status === "pending")) return { kind: "nothing" };
  const accepted = rows.filter((row) => row.status === "accepted");
  if (accepted.some((row) => row.blocked)) return { kind: "warning", warning: "applyBlocked" };
  if (conflicts.code === "chainRename") return { kind: "warning", warning: "applyBlockedChainRename" };
  if (conflicts.code === "duplicateSource") return { kind: "warning", warning: "applyBlockedDuplicateSource" };
  if (!toolCallId || !pickedRoot) return { kind: "nothing" };
  const build = buildExecutionRequest(rows, pickedRoot);
  const warning = skippedToastKey(build);
  // Every accepted row already in place: say so rather than let Apply look broken.
  if (build.operations.length === 0) return { kind: "warning", warning: warning ?? "applyNothingToDo" };
  const dismissed = rows.filter((row) => row.status === "dismissed").map((row) => row.id);
  return {
    kind: "apply",
    operations: build.operations,
    ...(warning ? { warning } : {}),
    confirmDeletions: build.operations.some((operation) => isDeletion(operation.operation)),
    review: {
      acceptedOperations: accepted.map((row) => row.id),
      dismissedOperations: dismissed,
      action: dismissed.length === 0 ? "apply" : "partial",
    },
  };
}

/** The delimiter handed to the native suffix rule: one character, never a path separator; "-" otherwise. */
export function nativeDelimiter(settings: NamingSettings | undefined): string {
  return executionDelimiter(settings === undefined ? "-" : effectiveDelimiter(settings));
}

// The decisions behind the review screen's buttons and keys: which rows an accept takes, what blocks it,
// what Apply sends. Pure, so the screen only shows the outcome.

import { effectiveDelimiter, isInvalidFilename, type NamingSettings } from "../naming";
import { isDeletion, lastComponent, resolveAgainstRoot } from "./plan_paths";
import { displayedPathOf, effectiveDestination, type BatchConflicts } from "./rows";
import type { OperationRow, OrganizeOperationType, ReviewStatus } from "./review_types";

export type ReviewWarning =
  | "acceptBlocked"
  | "acceptSelectedBlocked"
  | "acceptAllBlocked"
  | "applyBlocked"
  | "applyBlockedDuplicateSource"
  | "applyBlockedChainRename"
  | "applyBlockedRenameInvalidFilename"
  | "applyBlockedMoveInvalidFilename"
  | "applyBlockedInvalidDestinationFilename";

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

/** One operation of `start_organize_execution`'s request. */
export interface OrganizeExecuteOperation {
  readonly id: string;
  readonly operation: OrganizeOperationType;
  readonly sourcePath?: string;
  readonly destinationPath?: string;
}

export interface ExecutionRequestBuild {
  readonly operations: OrganizeExecuteOperation[];
  readonly skippedRenames: number;
  readonly skippedMoves: number;
  /** Renames whose destination is their own source: nothing to do, left out rather than failing the plan. */
  readonly droppedNoOps: number;
}

/** The same path, "\\" read as "/"; case counts, a rename that changes only case is real work. */
const samePath = (a: string, b: string) => a.replace(/\\/g, "/").replace(/\/+$/, "") === b.replace(/\\/g, "/").replace(/\/+$/, "");

/**
 * The accepted rows as execution operations. A deletion trashes exactly the path its row shows (the edited
 * path, else the source), never a destination the proposal carried alongside.
 */
export function buildExecutionRequest(rows: readonly OperationRow[], pickedRoot: string | undefined): ExecutionRequestBuild {
  const operations: OrganizeExecuteOperation[] = [];
  let skippedRenames = 0;
  let skippedMoves = 0;
  let droppedNoOps = 0;
  for (const row of rows) {
    if (row.status !== "accepted") continue;
    if (isDeletion(row.operationType)) {
      const path = resolveAgainstRoot(displayedPathOf(row), pickedRoot);
      if (path !== undefined) operations.push({ id: row.id, operation: row.operationType, sourcePath: path });
      continue;
    }
    const sourcePath = resolveAgainstRoot(row.sourcePath, pickedRoot);
    const destinationPath = resolveAgainstRoot(effectiveDestination(row), pickedRoot);
    if (row.operationType === "rename" || row.operationType === "move") {
      if (destinationPath === undefined || isInvalidFilename(lastComponent(destinationPath))) {
        if (row.operationType === "rename") skippedRenames += 1;
        else skippedMoves += 1;
        continue;
      }
      if (row.operationType === "rename" && sourcePath !== undefined && samePath(sourcePath, destinationPath)) {
        droppedNoOps += 1;
        continue;
      }
    }
    operations.push({
      id: row.id,
      operation: row.operationType,
      ...(sourcePath !== undefined ? { sourcePath } : {}),
      ...(destinationPath !== undefined ? { destinationPath } : {}),
    });
  }
  return { operations, skippedRenames, skippedMoves, droppedNoOps };
}

export function skippedWarning(build: ExecutionRequestBuild): ReviewWarning | undefined {
  if (build.skippedRenames > 0 && build.skippedMoves > 0) return "applyBlockedInvalidDestinationFilename";
  if (build.skippedMoves > 0) return "applyBlockedMoveInvalidFilename";
  if (build.skippedRenames > 0) return "applyBlockedRenameInvalidFilename";
  return undefined;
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
  const warning = skippedWarning(build);
  if (build.operations.length === 0) return warning ? { kind: "warning", warning } : { kind: "nothing" };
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
  const delimiter = settings === undefined ? "-" : effectiveDelimiter(settings);
  return delimiter.length === 1 && delimiter !== "/" && delimiter !== "\\" && delimiter >= " " ? delimiter : "-";
}

/** Settings as this review composes with them: a path separator can never join name segments. */
export function reviewNamingSettings(settings: NamingSettings): NamingSettings {
  const separator = (text: string) => text === "/" || text === "\\";
  if (!separator(settings.delimiter) && !separator(settings.subdelimiter)) return settings;
  return {
    ...settings,
    delimiter: separator(settings.delimiter) ? "-" : settings.delimiter,
    subdelimiter: separator(settings.subdelimiter) ? "_" : settings.subdelimiter,
  };
}

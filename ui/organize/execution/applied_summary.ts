// What a finished run did to the disk, counted from the native result's step statuses: how many files were
// renamed, moved and moved to the trash, how many folders were created, and how many steps failed, were
// already done or were not applied (undone by a rollback or never reached before a time limit).

import type { Translate } from "../../core/languages";
import type { OrganizeOperationType } from "../plan";

export type AppliedKind = "renamed" | "moved" | "trashed" | "foldersCreated" | "alreadyDone" | "failed" | "notApplied";

/** The order a summary names them in. */
export const APPLIED_KINDS: readonly AppliedKind[] = ["renamed", "moved", "trashed", "foldersCreated", "alreadyDone", "failed", "notApplied"];

export type AppliedCounts = Readonly<Record<AppliedKind, number>>;

const DONE_KIND: Readonly<Record<OrganizeOperationType, AppliedKind>> = {
  rename: "renamed",
  move: "moved",
  deleteFile: "trashed",
  deleteDirectory: "trashed",
  createDirectory: "foldersCreated",
};

/**
 * Counts the steps of a result. A step's kind is the type of the reviewed operation it carries out; a step
 * without an operation id is a parent folder the plan added for a move, so a created folder.
 */
export function appliedCounts(
  result: { readonly stepResults: readonly { readonly status: string; readonly organizeOperationId?: string | undefined }[] },
  operationTypeOf: (organizeOperationId: string) => OrganizeOperationType | undefined,
): AppliedCounts {
  const counts: Record<AppliedKind, number> = { renamed: 0, moved: 0, trashed: 0, foldersCreated: 0, alreadyDone: 0, failed: 0, notApplied: 0 };
  for (const step of result.stepResults) {
    switch (step.status) {
      case "succeeded": {
        const type = step.organizeOperationId === undefined ? "createDirectory" : operationTypeOf(step.organizeOperationId);
        if (type !== undefined) counts[DONE_KIND[type]] += 1;
        break;
      }
      case "skipped":
        counts.alreadyDone += 1;
        break;
      case "failed":
        counts.failed += 1;
        break;
      default:
        counts.notApplied += 1;
    }
  }
  return counts;
}

/** The kinds a summary names, in order, with their counts: only those that happened. */
export function appliedParts(counts: AppliedCounts): { kind: AppliedKind; count: number }[] {
  return APPLIED_KINDS.filter((kind) => counts[kind] > 0).map((kind) => ({ kind, count: counts[kind] }));
}

/** The summary line in the page's language, or undefined when no step ran. */
export function appliedSummaryText(translate: Translate, counts: AppliedCounts): string | undefined {
  const parts = appliedParts(counts);
  if (parts.length === 0) return undefined;
  return parts.map(({ kind, count }) => translate(`app.organizeFiles.execution.summary.${kind}`, { count })).join(" · ");
}

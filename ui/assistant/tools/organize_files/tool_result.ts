// The result of `organize_files`, for the model (as JSON text) and for the plan card (as details).

import type { OrganizeOperationType, OrganizeReviewOperation, PlanIssue } from "../../../organize/plan";

export interface OrganizeResultRow {
  operationType: OrganizeOperationType;
  /** Nothing has been applied. */
  status: "dismissed";
  sourcePath?: string;
  destinationPath?: string;
}

export interface OrganizeToolResult {
  results: OrganizeResultRow[];
  message: string;
  pickedRoot?: string;
  reviewOperations?: OrganizeReviewOperation[];
  planId?: string;
  planStepCount?: number;
  preflight?: { ready: boolean; issues: PlanIssue[] };
}

export const NO_CHANGES_MESSAGE = "No file organization changes were proposed.";

/** How an older result is summarised when the history is compacted. */
export function summarizeOrganizeResult(result: Pick<OrganizeToolResult, "results" | "preflight">): string {
  const n = result.results.length;
  const issues = result.preflight?.issues.length ?? 0;
  const state = result.preflight?.ready === true ? "ready" : `not-ready (${issues} issues)`;
  return `organize_files: ${n} operations queued for human review (${state})`;
}

/** A result that asks the user to review it: not an error and ready. */
export function isReadyOrganizeResult(details: unknown): boolean {
  if (typeof details !== "object" || details === null) return false;
  const preflight = (details as { preflight?: { ready?: unknown } }).preflight;
  return preflight?.ready === true;
}

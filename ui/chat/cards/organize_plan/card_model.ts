// What an organise plan card shows, derived from its tool call: the proposal, the live review and
// execution state, the display root and the summary line of a run.

import { parentFolder } from "../../../base/paths";
import type { PlanIssue } from "../../../organize/plan";
import { deepestCommonFolder, inferOperationTypeOrUndefined, slashPath, type OrganizeReviewOperation } from "../../../organize/plan";
import type { ExecutionPhase, OrganizeExecution, UserReview } from "../../../organize/execution";

export interface OrganizeCardResult {
  message: string;
  results: Array<{ status: string }>;
  pickedRoot?: string;
  reviewOperations?: OrganizeReviewOperation[];
  preflight?: { ready: boolean; issues: PlanIssue[] };
}

export interface OrganizeCardData {
  toolResult?: OrganizeCardResult;
  userReview?: UserReview;
  execution?: OrganizeExecution;
  manualTakeoverActive?: boolean;
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

const PHASES: ReadonlySet<string> = new Set(["idle", "queued", "running", "completed", "failed", "timedOut", "rolledBack"]);

function isToolResult(value: unknown): value is OrganizeCardResult {
  return (
    isRecord(value) &&
    typeof value["message"] === "string" &&
    Array.isArray(value["results"]) &&
    (value["results"] as unknown[]).every((row) => isRecord(row) && typeof row["status"] === "string")
  );
}

function isReview(value: unknown): value is UserReview {
  return isRecord(value) && Array.isArray(value["acceptedOperations"]) && Array.isArray(value["dismissedOperations"]) && typeof value["action"] === "string";
}

const isExecution = (value: unknown): value is OrganizeExecution => isRecord(value) && typeof value["phase"] === "string" && PHASES.has(value["phase"]);

/** The stored output: the plain result, the wrapped object, or an object with only review fields. */
export function readCardOutput(output: unknown): OrganizeCardData {
  let value = output;
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return {};
    }
  }
  if (isToolResult(value)) return { toolResult: value };
  if (!isRecord(value)) return {};
  const data: OrganizeCardData = {};
  if (isToolResult(value["toolResult"])) data.toolResult = value["toolResult"];
  if (isReview(value["userReview"])) data.userReview = value["userReview"];
  if (isExecution(value["execution"])) data.execution = value["execution"];
  if (value["manualTakeoverActive"] === true) data.manualTakeoverActive = true;
  return data;
}

export interface Proposal {
  operations: OrganizeReviewOperation[];
  pickedRoot?: string;
}

/** The result's review operations when there are any, else the arguments' operations. */
export function proposalOf(input: Record<string, unknown>, data: OrganizeCardData): Proposal {
  const reviewed = data.toolResult?.reviewOperations;
  const given = Array.isArray(input["operations"]) ? (input["operations"] as unknown[]).filter(isRecord) : [];
  const operations = (reviewed !== undefined && reviewed.length > 0 ? reviewed : given) as OrganizeReviewOperation[];
  const fromInput = typeof input["pickedRoot"] === "string" ? input["pickedRoot"] : undefined;
  const pickedRoot = fromInput ?? data.toolResult?.pickedRoot;
  return { operations, ...(pickedRoot !== undefined ? { pickedRoot } : {}) };
}

/** The folder the card shows paths relative to. */
export function displayRootOf(operations: readonly OrganizeReviewOperation[], pickedRoot: string | undefined): string {
  const paths = [
    ...new Set(
      operations.flatMap((op) => [op.sourcePath, op.destinationPath]).filter((p): p is string => typeof p === "string" && p.trim() !== ""),
    ),
  ];
  if (paths.length === 0) return "";
  let root: string;
  if (paths.length === 1) root = parentFolder(paths[0] as string);
  else root = deepestCommonFolder(paths) ?? (pickedRoot !== undefined ? slashPath(pickedRoot) : "");
  if (root !== "" && !root.startsWith("/") && !/^[A-Za-z]:/.test(root)) root = `/${root}`;
  return root;
}

/** The card's row type of an operation: inferred, a move when nothing can be inferred. */
export function rowTypeOf(op: OrganizeReviewOperation) {
  return inferOperationTypeOrUndefined(op) ?? "move";
}

export type CardTone = "success" | "failure" | "progress" | "mixed" | "accepted" | "dismissed";

export type StatusKey = "queued" | "running" | "progress" | "completed" | "completedLeftOut" | "failed" | "timedOut" | "rolledBack";

export interface StatusLine {
  key: StatusKey;
  values?: Record<string, number>;
  tone: CardTone;
  /** The execution's failure or time-out text, shown under the status. */
  detail?: string;
}

const LINE_BY_PHASE: Record<Exclude<ExecutionPhase, "idle">, StatusKey> = {
  queued: "queued",
  running: "running",
  completed: "completed",
  failed: "failed",
  timedOut: "timedOut",
  rolledBack: "rolledBack",
};

export function executionStatusLine(execution: OrganizeExecution, leftOut = 0): StatusLine {
  const phase = execution.phase === "idle" ? "queued" : execution.phase;
  if (phase === "running" && execution.progress !== undefined) {
    return { key: "progress", values: { step: execution.progress.stepIndex + 1, total: execution.progress.totalSteps }, tone: "progress" };
  }
  if (phase === "completed") {
    const ok = execution.result?.overallSuccess !== false;
    if (ok && leftOut > 0) return { key: "completedLeftOut", values: { count: leftOut }, tone: "mixed" };
    return { key: ok ? "completed" : "failed", tone: ok ? "success" : "failure" };
  }
  const tone: CardTone = phase === "failed" || phase === "timedOut" || phase === "rolledBack" ? "failure" : "progress";
  const detail = (phase === "failed" || phase === "timedOut") && execution.message ? execution.message : undefined;
  return { key: LINE_BY_PHASE[phase], tone, ...(detail !== undefined ? { detail } : {}) };
}

export function reviewTone(review: UserReview): CardTone {
  if (review.acceptedOperations.length === 0) return "dismissed";
  if (review.dismissedOperations.length === 0) return "accepted";
  return "mixed";
}

/** Manual-takeover editing: the plan is being edited in the organize view. */
export function inManualTakeover(data: OrganizeCardData): boolean {
  if (data.manualTakeoverActive === true) return true;
  return data.userReview?.action === "manual_takeover" && (data.execution === undefined || data.execution.phase === "idle");
}

// `organize_files`: validates the model's proposal of moves, renames, new folders and deletions, composes
// each rename from its document's metadata and has the native side check the moves. Nothing on disk
// changes here; the user reviews the proposal on its plan card.

import { baseName, joinUnder, parentFolder } from "../../../base/paths";
import type { FsPlan, GenerateFsPlanRequest } from "../../../bridge";
import type { FileBankState } from "../../../file-bank/state";
import {
  DEFAULT_NAMING_SETTINGS,
  normalizeDestinationBasename,
  unknownPreferenceKeys,
  type NamingSettings,
} from "../../../domain/naming";
import {
  findBatchConflicts,
  inferOperationType,
  inferPickedRoot,
  pathSafeNamingSettings,
  resolveAgainstRoot,
  type OrganizeOperationInput,
  type OrganizeReviewOperation,
  type PlanIssue,
} from "../../../organize/plan";
import { textBlock, type AgentTool, type AgentToolResult } from "../../messages";
import { buildReviewOperations } from "../../../organize/proposals/rename_proposals";
import { ORGANIZE_FILES_DESCRIPTION, ORGANIZE_FILES_LABEL, ORGANIZE_FILES_TOOL, organizeFilesParameters } from "./schema";
import type { FetchSidecarEnvelopes } from "../../../organize/proposals/sidecar_envelopes";
import { NO_CHANGES_MESSAGE, type OrganizeResultRow, type OrganizeToolResult } from "./tool_result";

export type OrganizeToolSubaction = "prepare-no-root" | "generate-fs-plan";

export interface OrganizeToolDependencies {
  conversationId: string;
  fileBankState(): FileBankState | undefined;
  getOrgSettings(): Promise<NamingSettings | null | undefined>;
  generateFsPlan(request: GenerateFsPlanRequest): Promise<FsPlan>;
  fetchSidecarEnvelopes: FetchSidecarEnvelopes;
  /** Crash report of an unexpected failure (the caller skips dialog cancellations and native answers). */
  report(error: unknown, subaction: OrganizeToolSubaction): void;
}

export const NO_PICKED_ROOT_MESSAGE =
  "No picked root could be inferred. add a folder to the file bank, or use multiple paths under the same root.";

const MESSAGES = {
  renamesOnly:
    "Prepared rename proposals from sidecar metadata. No file changes have been applied — the user should click Manual takeover in chat to edit names and apply.",
  renamesAndMoves:
    "Prepared file organization proposals including renames. Planned moves were validated. Renames require Manual takeover in chat before applying.",
  movesOnly: "Prepared file organization proposals. Planned moves were validated. No file changes have been applied.",
  neither: "Prepared file organization proposals (no move steps to validate). No file changes have been applied.",
};

const nameBreakdownIssue = (i: number): PlanIssue => ({
  code: "validation",
  message: `operation[${i}]: nameBreakdown is not supported. Do not send nameBreakdown — the app derives naming segments from sidecar metadata. Use operationType rename with sourcePath only, then Manual takeover in chat.`,
});

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : messageOfObject(error));

function messageOfObject(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const values = Object.values(error as Record<string, unknown>).filter((v): v is string => typeof v === "string" && v !== "");
    if (values.length > 0) return values.join("; ");
  }
  return String(error);
}

/** The paths of an operation as the model wrote them; blanks count as none. */
function given(path: string | undefined): string | undefined {
  return path !== undefined && path.trim() !== "" ? path : undefined;
}

/** A same-folder move under a new name is a rename; an explicit rename without destination keeps its name. */
export function inferRenames(operations: readonly OrganizeOperationInput[], root: string | undefined): OrganizeReviewOperation[] {
  return operations.map((op) => {
    if (op.operationType === "rename") {
      return op.destinationPath === undefined && op.sourcePath !== undefined ? { ...op, destinationPath: op.sourcePath } : { ...op };
    }
    const source = given(op.sourcePath);
    const destination = given(op.destinationPath);
    if (source === undefined || destination === undefined) return { ...op };
    const from = resolveAgainstRoot(root ?? "", source) ?? source;
    const to = resolveAgainstRoot(root ?? "", destination) ?? destination;
    const sameFolder = parentFolder(from) === parentFolder(to);
    return sameFolder && baseName(from) !== baseName(to) ? { ...op, operationType: "rename" } : { ...op };
  });
}

function withBasename(destination: string, settings: NamingSettings): string {
  return joinUnder(parentFolder(destination), normalizeDestinationBasename(baseName(destination), settings));
}

/** Step 8: resolved paths, inferred types, move and folder names in the naming conventions. */
export function normalizeOperations(
  operations: readonly OrganizeReviewOperation[],
  root: string | undefined,
  settings: NamingSettings,
): OrganizeResultRow[] {
  return operations.map((op) => {
    const source = root !== undefined ? resolveAgainstRoot(root, op.sourcePath) : given(op.sourcePath);
    let destination = root !== undefined ? resolveAgainstRoot(root, op.destinationPath) : given(op.destinationPath);
    const operationType = inferOperationType({ ...op, sourcePath: source, destinationPath: destination } as OrganizeOperationInput);
    if (destination !== undefined && (operationType === "move" || operationType === "createDirectory")) destination = withBasename(destination, settings);
    return {
      operationType,
      status: "dismissed",
      ...(source !== undefined ? { sourcePath: source } : {}),
      ...(destination !== undefined ? { destinationPath: destination } : {}),
    };
  });
}

function toolResult(result: OrganizeToolResult): AgentToolResult {
  return { content: [textBlock(JSON.stringify(result))], details: result };
}

function rejected(received: readonly OrganizeOperationInput[], pickedRoot: string | undefined, issues: PlanIssue[]): OrganizeToolResult {
  let results: OrganizeResultRow[] = [];
  try {
    results = normalizeOperations(received, undefined, DEFAULT_NAMING_SETTINGS);
  } catch {
    results = [];
  }
  return { results, message: "", ...(pickedRoot !== undefined ? { pickedRoot } : {}), preflight: { ready: false, issues } };
}

export async function runOrganizeFiles(received: readonly OrganizeOperationInput[], deps: OrganizeToolDependencies): Promise<OrganizeToolResult> {
  if (received.length === 0) return { results: [], message: NO_CHANGES_MESSAGE };

  const state = deps.fileBankState();
  const pickedRoot = inferPickedRoot(
    state,
    received.flatMap((op) => [op.sourcePath, op.destinationPath]),
  );

  const breakdownIssues = received.flatMap((op, i) => ("nameBreakdown" in (op as object) ? [nameBreakdownIssue(i)] : []));
  if (breakdownIssues.length > 0) return rejected(received, pickedRoot, breakdownIssues);

  const inferred = inferRenames(received, pickedRoot);

  if (pickedRoot === undefined) {
    try {
      const results = normalizeOperations(received, undefined, DEFAULT_NAMING_SETTINGS);
      return { results, message: "", preflight: { ready: false, issues: [{ code: "noPickedRoot", message: NO_PICKED_ROOT_MESSAGE }] } };
    } catch (error) {
      deps.report(error, "prepare-no-root");
      return { results: [], message: "", preflight: { ready: false, issues: [{ code: "validation", message: errorText(error) }] } };
    }
  }

  let loaded: NamingSettings | null | undefined;
  try {
    loaded = await deps.getOrgSettings();
  } catch {
    loaded = undefined;
  }
  const settings = pathSafeNamingSettings(loaded ?? DEFAULT_NAMING_SETTINGS);

  let results: OrganizeResultRow[] | undefined;
  try {
    results = normalizeOperations(inferred, pickedRoot, settings);
    const reviewOperations = await buildReviewOperations(inferred, state, settings, deps.fetchSidecarEnvelopes);

    const preferenceIssues: PlanIssue[] = [];
    received.forEach((op, i) => {
      if (op.renamePreferences === undefined) return;
      const kind = reviewOperations[i]?.metadataType;
      const unknown = unknownPreferenceKeys(op.renamePreferences, kind);
      if (unknown.length > 0) {
        preferenceIssues.push({
          code: "validation",
          message: `operation[${i}]: renamePreferences references unknown field keys for metadata type '${kind ?? "unknown"}': ${unknown.join(", ")}`,
        });
      }
    });
    if (preferenceIssues.length > 0) return rejected(received, pickedRoot, preferenceIssues);

    const conflicts = findBatchConflicts(results);
    const ready = !conflicts.issues.some((issue) => issue.code === "duplicateSource" || issue.code === "chainRename");
    const moves = results.filter((row) => row.operationType === "move" && row.sourcePath !== undefined && row.destinationPath !== undefined);
    const hasRenames = results.some((row) => row.operationType === "rename");

    let plan: FsPlan | undefined;
    if (ready && moves.length > 0) {
      plan = await deps.generateFsPlan({
        changes: moves.map((row) => ({ fromPath: row.sourcePath as string, toPath: row.destinationPath as string })),
        pickedRoot,
      });
    }
    const message = hasRenames ? (moves.length > 0 ? MESSAGES.renamesAndMoves : MESSAGES.renamesOnly) : moves.length > 0 ? MESSAGES.movesOnly : MESSAGES.neither;
    return {
      results,
      message,
      pickedRoot,
      reviewOperations,
      ...(plan !== undefined ? { planId: plan.id, planStepCount: plan.steps.length } : {}),
      preflight: { ready, issues: [...conflicts.issues] },
    };
  } catch (error) {
    deps.report(error, "generate-fs-plan");
    return { results: results ?? [], message: "", pickedRoot, preflight: { ready: false, issues: [{ code: "validation", message: errorText(error) }] } };
  }
}

export function createOrganizeFilesTool(deps: OrganizeToolDependencies): AgentTool<typeof organizeFilesParameters> {
  return {
    name: ORGANIZE_FILES_TOOL,
    label: ORGANIZE_FILES_LABEL,
    description: ORGANIZE_FILES_DESCRIPTION,
    parameters: organizeFilesParameters,
    async execute(_toolCallId, args) {
      const operations = (Array.isArray(args?.operations) ? args.operations : []) as OrganizeOperationInput[];
      return toolResult(await runOrganizeFiles(operations, deps));
    },
  };
}

// Turns accepted review rows into the operations the native executor runs.

import { baseName } from "../../base/paths";
import { isInvalidFilename } from "../../domain/naming";
import { isInPlace, resolveAgainstRoot } from "../plan";
import type { OrganizeExecuteOperation, ReviewItem } from "./execution_types";

export interface ExecutionRequestBuild {
  readonly operations: OrganizeExecuteOperation[];
  /** Ids of renames and moves left out for a destination name that cannot be used. */
  readonly skippedRenames: string[];
  readonly skippedMoves: string[];
  /** Ids of renames and moves whose destination is their own source: nothing to do, so not sent. */
  readonly droppedNoOps: string[];
}

export interface ExecutionRequestOptions {
  /** Rows a review surface refuses (for example a composed name with a missing required field). */
  readonly isBlocked?: (item: ReviewItem) => boolean;
}

const isDeletion = (item: Pick<ReviewItem, "operationType">) => item.operationType === "deleteFile" || item.operationType === "deleteDirectory";

/**
 * The path a deletion sends to the trash, exactly as every review surface shows it: the path the user
 * edited, else the source. A destination the model attached to a deletion is never what gets trashed.
 */
export function deletionTargetOf(item: Pick<ReviewItem, "sourcePath" | "destinationPath" | "editedDestinationPath">): string | undefined {
  const given = (path: string | undefined) => (path !== undefined && path.trim() !== "" ? path : undefined);
  return given(item.editedDestinationPath) ?? given(item.sourcePath) ?? given(item.destinationPath);
}

/** Whether the run drops the row as already in place, its paths read against the folder as the run reads them. */
export function isInPlaceItem(item: Pick<ReviewItem, "operationType" | "sourcePath" | "destinationPath" | "editedDestinationPath">, pickedRoot: string): boolean {
  return isInPlace(item.operationType, resolveAgainstRoot(pickedRoot, item.sourcePath), resolveAgainstRoot(pickedRoot, item.editedDestinationPath ?? item.destinationPath));
}

export function buildExecutionRequest(
  items: readonly ReviewItem[],
  pickedRoot: string,
  options: ExecutionRequestOptions = {},
): ExecutionRequestBuild {
  const build: ExecutionRequestBuild = { operations: [], skippedRenames: [], skippedMoves: [], droppedNoOps: [] };
  for (const item of items) {
    if (item.status !== "accepted") continue;
    if (isDeletion(item)) {
      const target = resolveAgainstRoot(pickedRoot, deletionTargetOf(item));
      build.operations.push({ id: item.id, operation: item.operationType, ...(target !== undefined ? { sourcePath: target } : {}) });
      continue;
    }
    const source = resolveAgainstRoot(pickedRoot, item.sourcePath);
    const destination = resolveAgainstRoot(pickedRoot, item.editedDestinationPath ?? item.destinationPath);
    if (item.operationType === "rename" || item.operationType === "move") {
      // A file already at its destination is left as it is, whatever its name: nothing is left out for it.
      if (isInPlace(item.operationType, source, destination)) {
        build.droppedNoOps.push(item.id);
        continue;
      }
      const skipped = item.operationType === "rename" ? build.skippedRenames : build.skippedMoves;
      if (destination === undefined || isInvalidFilename(baseName(destination)) || options.isBlocked?.(item) === true) {
        skipped.push(item.id);
        continue;
      }
    }
    build.operations.push({
      id: item.id,
      operation: item.operationType,
      ...(source !== undefined ? { sourcePath: source } : {}),
      ...(destination !== undefined ? { destinationPath: destination } : {}),
    });
  }
  return build;
}

export type SkippedToastKey =
  | "applyBlockedInvalidDestinationFilename"
  | "applyBlockedMoveInvalidFilename"
  | "applyBlockedRenameInvalidFilename";

/** The warning shown when rows were left out, or undefined when none were. */
export function skippedToastKey(build: Pick<ExecutionRequestBuild, "skippedRenames" | "skippedMoves">): SkippedToastKey | undefined {
  const renames = build.skippedRenames.length > 0;
  const moves = build.skippedMoves.length > 0;
  if (renames && moves) return "applyBlockedInvalidDestinationFilename";
  if (moves) return "applyBlockedMoveInvalidFilename";
  if (renames) return "applyBlockedRenameInvalidFilename";
  return undefined;
}

// eslint-disable-next-line no-control-regex -- this finds the control characters a path may not hold
const CONTROL = /[\u0000-\u001f\u007f]/u;

/**
 * The suffix delimiter the executor accepts: one character that is no path separator. No delimiter, or
 * one the executor refuses, is "-", so that an organisation's naming setting never fails a whole run.
 */
export function executionDelimiter(delimiter: string | null | undefined): string {
  if (typeof delimiter !== "string" || [...delimiter].length !== 1) return "-";
  if (delimiter === "/" || delimiter === "\\" || CONTROL.test(delimiter)) return "-";
  return delimiter;
}

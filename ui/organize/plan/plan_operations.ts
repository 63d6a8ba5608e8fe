// The operations of an organise proposal as the tool, the review surfaces and the executor share them:
// their types, how a missing type is inferred, and how a path is read against the picked root.

import type { NameBreakdown, RenameCompletenessSnapshot, RenamePreferences } from "../../domain/naming";

export type OrganizeOperationType = "move" | "rename" | "createDirectory" | "deleteFile" | "deleteDirectory";

export const OPERATION_TYPES: readonly OrganizeOperationType[] = ["move", "rename", "createDirectory", "deleteFile", "deleteDirectory"];

export function isOperationType(value: unknown): value is OrganizeOperationType {
  return typeof value === "string" && (OPERATION_TYPES as readonly string[]).includes(value);
}

/** One operation as the model sends it. */
export interface OrganizeOperationInput {
  readonly operationType?: OrganizeOperationType;
  readonly sourcePath?: string;
  readonly destinationPath?: string;
  readonly renamePreferences?: RenamePreferences;
}

/** One operation of a proposal as the review surfaces show and edit it. */
export interface OrganizeReviewOperation {
  readonly operationType?: OrganizeOperationType | string;
  readonly sourcePath?: string;
  readonly destinationPath?: string;
  readonly renamePreferences?: RenamePreferences;
  readonly nameBreakdown?: NameBreakdown;
  readonly metadataType?: string;
  readonly renameCompletenessSnapshot?: RenameCompletenessSnapshot;
  readonly proposeNameStatus?: string;
}

export const CANNOT_INFER_TYPE = "Cannot infer operation type: both sourcePath and destinationPath are missing";

const present = (path: string | undefined): path is string => typeof path === "string" && path.trim() !== "";

/** An explicit type wins; else source and destination move, a destination alone creates, a source alone deletes. */
export function inferOperationType(operation: { operationType?: string; sourcePath?: string; destinationPath?: string }): OrganizeOperationType {
  if (isOperationType(operation.operationType)) return operation.operationType;
  const source = present(operation.sourcePath);
  const destination = present(operation.destinationPath);
  if (source && destination) return "move";
  if (destination) return "createDirectory";
  if (source) return "deleteFile";
  throw new Error(CANNOT_INFER_TYPE);
}

/** The type, or undefined where none can be inferred. */
export function inferOperationTypeOrUndefined(operation: {
  operationType?: string;
  sourcePath?: string;
  destinationPath?: string;
}): OrganizeOperationType | undefined {
  try {
    return inferOperationType(operation);
  } catch {
    return undefined;
  }
}

/** Relative paths are joined to the picked root; the one rule of every file-changing tool. */
export { deepestCommonFolder, inferPickedRoot, resolveAgainstRoot } from "../../file-bank/picked_root";

/** The path with "\" read as "/" and trailing separators removed. */
export function slashPath(path: string): string {
  return path.replace(/\\/g, "/").replace(/\/+$/, "");
}

/** A move or rename onto its own path: nothing to do on disk. The paths are read against the same folder. */
export function isInPlace(operationType: OrganizeOperationType, sourcePath: string | undefined, destinationPath: string | undefined): boolean {
  if (operationType !== "rename" && operationType !== "move") return false;
  if (sourcePath === undefined || sourcePath === "" || destinationPath === undefined) return false;
  return slashPath(sourcePath) === slashPath(destinationPath);
}

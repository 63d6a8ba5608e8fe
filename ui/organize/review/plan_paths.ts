// Path rules shared by the organise proposal and its review: operation ids, type inference, resolving
// against the picked root and the folders a plan is shown and inferred from.

import type { OrganizeOperationType, OrganizeReviewOperation } from "./review_types";

const KNOWN_TYPES: ReadonlySet<string> = new Set(["move", "rename", "createDirectory", "deleteFile", "deleteDirectory"]);

/** Stable per proposal, so a stored review stays valid when the plan is opened again. */
export function organizeOperationId(toolCallId: string | undefined, index: number, operation: OrganizeReviewOperation): string {
  const key = `${operation.operationType ?? ""}|${operation.sourcePath ?? ""}|${index}`;
  return `op-${toolCallId || "local"}-${index}-${key.length}-${key.slice(0, 48)}`;
}

/** The declared type, else from the paths present; `move` when nothing can be inferred. */
export function inferredOperationType(operation: OrganizeReviewOperation): OrganizeOperationType {
  if (operation.operationType && KNOWN_TYPES.has(operation.operationType)) return operation.operationType as OrganizeOperationType;
  const hasSource = Boolean(operation.sourcePath?.trim());
  const hasDestination = Boolean(operation.destinationPath?.trim());
  if (hasSource && !hasDestination) return "deleteFile";
  if (!hasSource && hasDestination) return "createDirectory";
  return "move";
}

export const isDeletion = (type: OrganizeOperationType) => type === "deleteFile" || type === "deleteDirectory";

const ABSOLUTE = /^(\/|[A-Za-z]:[\\/])/;

export function isAbsolutePath(path: string): boolean {
  return ABSOLUTE.test(path);
}

/** Absolute paths stay; relative ones are joined to the picked root with the root's own separator. */
export function resolveAgainstRoot(path: string | undefined, pickedRoot: string | undefined): string | undefined {
  if (path === undefined || path.trim() === "") return undefined;
  if (isAbsolutePath(path) || !pickedRoot) return path;
  const root = pickedRoot.replace(/[\\/]+$/, "");
  const separator = root.includes("\\") ? "\\" : "/";
  return root + separator + path.replace(/^[\\/]+/, "");
}

/** Whole-component common folder of the paths, keeping the leading separators all of them share. */
export function deepestCommonFolder(paths: readonly string[]): string | undefined {
  if (paths.length === 0) return undefined;
  const normal = paths.map((path) => path.replace(/\\/g, "/"));
  const split = normal.map((path) => path.split("/").filter((part) => part !== ""));
  const first = split[0]!;
  let shared = 0;
  while (shared < first.length && split.every((parts) => parts[shared] === first[shared])) shared += 1;
  if (shared === 0) return undefined;
  const leading = Math.min(...normal.map((path) => /^\/*/.exec(path)![0].length));
  return "/".repeat(leading) + first.slice(0, shared).join("/");
}

export function parentFolder(path: string): string {
  const normal = path.replace(/\\/g, "/").replace(/\/+$/, "");
  const cut = normal.lastIndexOf("/");
  return cut > 0 ? normal.slice(0, cut) : cut === 0 ? "/" : "";
}

/** The folder a plan's paths are shown relative to. */
export function displayRootOf(operations: readonly OrganizeReviewOperation[], pickedRoot: string | undefined): string {
  const paths = new Set<string>();
  for (const operation of operations) {
    for (const path of [operation.sourcePath, operation.destinationPath]) {
      if (path && path.trim() !== "") paths.add(path.trim());
    }
  }
  if (paths.size === 0) return "";
  const distinct = [...paths];
  let root =
    distinct.length === 1 ? parentFolder(distinct[0]!) : (deepestCommonFolder(distinct) ?? (pickedRoot ?? "").replace(/\\/g, "/").replace(/\/+$/, ""));
  if (root !== "" && !isAbsolutePath(root) && !/^[A-Za-z]:/.test(root)) root = `/${root}`;
  return root;
}

/** The last path component, "\" read as "/". */
export function lastComponent(path: string): string {
  const normal = path.replace(/\\/g, "/").replace(/\/+$/, "");
  return normal.slice(normal.lastIndexOf("/") + 1);
}

/** Paths compared as the proposal checks compare them: "\" as "/", no trailing separator, any case. */
export function comparablePath(path: string): string {
  return path.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
}

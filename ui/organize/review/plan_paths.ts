// The folders a plan is shown from, and the path helpers of the review built on the shared plan rules.

import { parentFolder } from "../../base/paths";
import { relativePath } from "../../core/paths";
import { deepestCommonFolder, inferOperationTypeOrUndefined, resolveAgainstRoot, type OrganizeOperationType, type OrganizeReviewOperation } from "../plan";

/** The declared or inferred type; `move` when nothing can be inferred. */
export function inferredOperationType(operation: OrganizeReviewOperation): OrganizeOperationType {
  return inferOperationTypeOrUndefined(operation) ?? "move";
}

export const isDeletion = (type: OrganizeOperationType) => type === "deleteFile" || type === "deleteDirectory";

export function isAbsolutePath(path: string): boolean {
  return /^(\/|[A-Za-z]:[\\/])/.test(path);
}

/** A path against the picked root; without a root it stays as written. */
export function resolvedPath(path: string | undefined, pickedRoot: string | undefined): string | undefined {
  if (path === undefined || path.trim() === "") return undefined;
  return pickedRoot ? resolveAgainstRoot(pickedRoot, path) : path;
}

export interface ChainFolder {
  name: string;
  /** The folder's whole path, as it is opened. */
  path: string;
}

/**
 * The folders a path lies in, one per component below the display root (all of them when the path is
 * outside it), each with its whole path.
 */
export function folderChainOf(path: string, displayRoot: string): ChainFolder[] {
  const parent = parentFolder(path);
  const relative = relativePath(parent, displayRoot);
  if (relative === ".") return [];
  const inside = displayRoot !== "" && relative !== parent;
  const names = relative.split("/").filter((part) => part !== "");
  let base = inside ? displayRoot.replace(/\\/g, "/").replace(/\/+$/, "") : parent.startsWith("/") ? "" : undefined;
  return names.map((name) => {
    base = base === undefined ? name : `${base}/${name}`;
    return { name, path: base };
  });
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

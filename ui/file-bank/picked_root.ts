// The picked root of a conversation: the folder that the tools which change files on disk (PDF edits, file
// organisation) work under, and against which they resolve the relative paths the model writes. The native
// side checks every path against the same folder again, so this only has to find the folder the user meant.

import { deepestSharedFolder } from "../base/paths";
import type { FileBankEntry, FileBankState } from "./state";

function isSeparator(char: string | undefined): boolean {
  return char === "/" || char === "\\";
}

function withoutTrailingSeparators(path: string): string {
  let end = path.length;
  while (end > 0 && isSeparator(path[end - 1])) end -= 1;
  return path.slice(0, end);
}

/**
 * The folder shared by all `paths`, compared component by component with "\" read as "/", prefixed with the
 * leading separators all of them share (so network paths keep their two); none when no component is shared.
 */
export function deepestCommonFolder(paths: readonly string[]): string | undefined {
  return deepestSharedFolder(paths.map((path) => (path.includes("\\") ? path.replaceAll("\\", "/") : path)));
}

/**
 * The folder an entry stands for. A picked file is an entry whose only file has the entry's own path; its
 * folder is the one it lies in, since the native side refuses a file as the root of a plan.
 */
function entryFolder(entry: FileBankEntry, path: string): string | undefined {
  const trimmed = withoutTrailingSeparators(path);
  const only = entry.files.length === 1 ? entry.files[0] : undefined;
  if (only === undefined || withoutTrailingSeparators(only.localPath.trim()) !== trimmed) return trimmed === "" ? undefined : trimmed;
  let cut = trimmed.length - 1;
  while (cut >= 0 && !isSeparator(trimmed[cut])) cut -= 1;
  if (cut < 0) return undefined;
  let end = cut;
  while (end > 0 && isSeparator(trimmed[end - 1])) end -= 1;
  // A file right under a root keeps the root's separators ("/x.pdf" lies in "/").
  return end === 0 ? trimmed.slice(0, cut + 1) : trimmed.slice(0, end);
}

/**
 * The picked root for an operation batch: from the file bank's entries when it has any (one entry gives its
 * folder, several their deepest common folder), otherwise the deepest common folder of the two or more
 * distinct paths the operations name. None when neither gives one.
 */
export function inferPickedRoot(state: FileBankState | undefined, operationPaths: readonly (string | undefined)[]): string | undefined {
  const entries = (state?.entries ?? [])
    .map((entry) => ({ entry, path: entry.localPath.trim() }))
    .filter(({ path }) => path !== "");
  if (entries.length === 1) {
    const root = entryFolder(entries[0]!.entry, entries[0]!.path);
    if (root !== undefined) return root;
  } else if (entries.length > 1) {
    const folders = entries.map(({ entry, path }) => entryFolder(entry, path) ?? path);
    const root = deepestCommonFolder(folders);
    if (root !== undefined) return root;
  }
  const distinct = [...new Set(operationPaths.map((path) => (path ?? "").trim()).filter((path) => path !== ""))];
  return distinct.length >= 2 ? deepestCommonFolder(distinct) : undefined;
}

const ABSOLUTE = /^(?:[/\\]|[A-Za-z]:[/\\])/;

/**
 * A path the model wrote, resolved against the picked root: absolute paths are kept, relative ones are
 * joined to the root with the root's own separator. Absent or blank gives none.
 */
export function resolveAgainstRoot(root: string, path: string | undefined): string | undefined {
  if (path === undefined || path.trim() === "") return undefined;
  if (ABSOLUTE.test(path)) return path;
  const separator = root.includes("\\") ? "\\" : "/";
  return withoutTrailingSeparators(root) + separator + path.replace(/^[/\\]+/, "");
}

// The plan card's "By Folder" view: the operations as a tree of the folders they sit in, relative to the
// card's display root, each folder knowing its own folder operations and everything below it.

import { relativePath } from "../../../core/paths";
import type { ReviewItem } from "../../../organize/execution";

export type TreeItem = Pick<ReviewItem, "id" | "operationType" | "sourcePath" | "destinationPath" | "status">;

export interface FolderNode<T extends TreeItem = TreeItem> {
  kind: "folder";
  /** The folder's own name ("" for the root of an absolute path). */
  name: string;
  /** The components from the top of the tree down to this folder, joined by "/"; unique in the tree. */
  key: string;
  /** Operations that create or delete this folder itself. */
  ownOperations: T[];
  children: Array<TreeNode<T>>;
  /** Every operation in or below the folder, its own ones included, in plan order. */
  items: T[];
}

export interface FileNode<T extends TreeItem = TreeItem> {
  kind: "file";
  name: string;
  key: string;
  item: T;
}

export type TreeNode<T extends TreeItem = TreeItem> = FolderNode<T> | FileNode<T>;

const isFolderOperation = (item: TreeItem) => item.operationType === "createDirectory" || item.operationType === "deleteDirectory";

/**
 * The components of an operation's source (else destination) path below the display root. A path outside
 * the root keeps all its components; an absolute one starts with the empty root folder, and the root
 * itself is that empty folder too.
 */
export function treeComponentsOf(item: TreeItem, displayRoot: string): string[] {
  const path = item.sourcePath ?? item.destinationPath ?? "";
  const relative = displayRoot === "" ? path.replace(/\\/g, "/") : relativePath(path, displayRoot);
  if (relative === "." || relative === "/") return [""];
  const parts = relative.split("/");
  const absolute = parts[0] === "";
  const named = parts.filter((part) => part !== "" && part !== ".");
  return absolute ? ["", ...named] : named;
}

const folderNode = <T extends TreeItem>(name: string, key: string): FolderNode<T> => ({ kind: "folder", name, key, ownOperations: [], children: [], items: [] });

/**
 * Names ignoring case, then exactly. Not `localeCompare`: the window's engine orders by code point there
 * (every capital before every small letter), so the same plan would sort differently in the window.
 */
export function compareNames(a: string, b: string): number {
  const [x, y] = [a.toLowerCase(), b.toLowerCase()];
  if (x !== y) return x < y ? -1 : 1;
  return a === b ? 0 : a < b ? -1 : 1;
}

/** Folders first, then by name; files of one name keep their plan order. */
function sortNodes<T extends TreeItem>(nodes: Array<TreeNode<T>>): void {
  nodes.sort((a, b) => (a.kind === b.kind ? compareNames(a.name, b.name) : a.kind === "folder" ? -1 : 1));
  for (const node of nodes) if (node.kind === "folder") sortNodes(node.children);
}

/** The top level of the tree (the display root's content) for the items in plan order. */
export function buildFolderTree<T extends TreeItem>(items: readonly T[], displayRoot: string): Array<TreeNode<T>> {
  const top: FolderNode<T> = folderNode("", "");
  const folders = new Map<string, FolderNode<T>>();

  const folderAt = (parent: FolderNode<T>, name: string, key: string) => {
    let folder = folders.get(key);
    if (folder === undefined) {
      folder = folderNode(name, key);
      folders.set(key, folder);
      parent.children.push(folder);
    }
    return folder;
  };

  for (const item of items) {
    const components = treeComponentsOf(item, displayRoot);
    // A file operation without any path still gets its row, named by nothing.
    const folderParts = isFolderOperation(item) ? components : components.slice(0, -1);
    const fileName = isFolderOperation(item) ? undefined : (components.at(-1) ?? "");
    let parent = top;
    let key = "";
    parent.items.push(item);
    folderParts.forEach((name, depth) => {
      key = depth === 0 ? `/${name}` : `${key}/${name}`;
      parent = folderAt(parent, name, key);
      parent.items.push(item);
    });
    if (fileName === undefined) parent.ownOperations.push(item);
    else parent.children.push({ kind: "file", name: fileName, key: `${key}/${fileName}#${item.id}`, item });
  }
  sortNodes(top.children);
  return top.children;
}

/** The keys of every folder in the tree, outermost first. */
export function folderKeysOf(nodes: ReadonlyArray<TreeNode>): string[] {
  const keys: string[] = [];
  const walk = (list: ReadonlyArray<TreeNode>) => {
    for (const node of list) {
      if (node.kind !== "folder") continue;
      keys.push(node.key);
      walk(node.children);
    }
  };
  walk(nodes);
  return keys;
}

export interface FolderCounter {
  accepted: number;
  total: number;
  /** Every operation below is accepted. */
  allAccepted: boolean;
  /** Nothing below is pending any more. */
  settled: boolean;
}

export function folderCounter(folder: Pick<FolderNode, "items">): FolderCounter {
  const accepted = folder.items.filter((item) => item.status === "accepted").length;
  const total = folder.items.length;
  return { accepted, total, allAccepted: total > 0 && accepted === total, settled: !folder.items.some((item) => item.status === "pending") };
}

/** The folder's bulk buttons only make sense when it holds more than its own folder operations. */
export const holdsMoreThanOwnOperations = (folder: Pick<FolderNode, "items" | "ownOperations">) => folder.items.length > folder.ownOperations.length;

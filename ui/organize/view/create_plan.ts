// The create-plan dialog's selection and the plan it makes: one rename per selected file, composed from
// the file's document metadata as the organise tool composes its renames.

import { baseName, parentFolder } from "../../base/paths";
import type { FileBankFile, FileBankState } from "../../file-bank/state";
import { subsetForPaths, toStoredFileBank } from "../../file-bank/queries";
import { inferPickedRoot, type OrganizeReviewOperation } from "../plan";
import type { OrganizePlanTabPayload } from "./organize_tabs";

/** Shelved originals: names beginning with "zz_" or "z_". */
export function isShelvedName(path: string): boolean {
  const name = baseName(path);
  return name.startsWith("zz_") || name.startsWith("z_");
}

function fileAt(state: FileBankState, path: string): FileBankFile | undefined {
  for (const entry of state.entries) {
    const file = entry.files.find((f) => f.localPath === path);
    if (file) return file;
  }
  return undefined;
}

export interface SelectionModel {
  /** The files that take part, in picking order. */
  readonly included: readonly string[];
  readonly shelvedExcluded: number;
  readonly failedExcluded: number;
  /** Every selected path with its marker. */
  readonly listed: readonly { path: string; marker?: "shelved" | "failed" }[];
  /** Some taking part are not ready yet (not completed, duplicate or with a sidecar). */
  readonly waiting: boolean;
}

const ready = (file: FileBankFile | undefined) =>
  file !== undefined && (file.status === "completed" || file.status === "duplicate" || (file.hasSidecar && "fileId" in file && file.fileId !== undefined));

export function selectionModel(selection: readonly string[], state: FileBankState, includeShelved: boolean): SelectionModel {
  const included: string[] = [];
  const listed: { path: string; marker?: "shelved" | "failed" }[] = [];
  let shelvedExcluded = 0;
  let failedExcluded = 0;
  let waiting = false;
  for (const path of selection) {
    const file = fileAt(state, path);
    if (file?.status === "failed") {
      failedExcluded += 1;
      listed.push({ path, marker: "failed" });
      continue;
    }
    if (isShelvedName(path)) {
      listed.push({ path, marker: "shelved" });
      if (!includeShelved) {
        shelvedExcluded += 1;
        continue;
      }
    } else {
      listed.push({ path });
    }
    included.push(path);
    if (!ready(file)) waiting = true;
  }
  return { included, shelvedExcluded, failedExcluded, listed, waiting };
}

/** Adds picked paths once each, in picking order. */
export function addToSelection(selection: readonly string[], paths: readonly string[]): string[] {
  const next = [...selection];
  for (const path of paths) if (!next.includes(path)) next.push(path);
  return next;
}

/** The folder of the first file; none for a bare name. */
export function fallbackRoot(path: string): string | undefined {
  const folder = parentFolder(path);
  return folder === "" ? undefined : folder;
}

export interface PlanBuildDependencies {
  buildReviewOperations(operations: readonly OrganizeReviewOperation[], state: FileBankState): Promise<OrganizeReviewOperation[]>;
  newId(): string;
}

export async function createRenamePlan(files: readonly string[], state: FileBankState, deps: PlanBuildDependencies): Promise<OrganizePlanTabPayload> {
  const slice = subsetForPaths(state, files);
  const pickedRoot = inferPickedRoot(slice, files) ?? fallbackRoot(files[0] ?? "") ?? "";
  const renames: OrganizeReviewOperation[] = files.map((path) => ({ operationType: "rename", sourcePath: path }));
  const operations = await deps.buildReviewOperations(renames, slice);
  const toolCallId = `manual-${deps.newId()}`;
  return { input: { operations, pickedRoot }, pickedRoot, toolCallId, fileBankState: toStoredFileBank(slice) };
}

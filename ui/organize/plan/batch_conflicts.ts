// Conflicts between the operations of one batch: shared destinations (the executor suffixes them), shared
// sources and rename chains (both refused by the plan builder, so they block a proposal).

import { slashPath, type OrganizeOperationType } from "./plan_operations";

export interface BatchOperation {
  readonly operationType: OrganizeOperationType;
  readonly sourcePath?: string;
  readonly destinationPath?: string;
}

export interface PlanIssue {
  readonly code: "validation" | "noPickedRoot" | "duplicateDestination" | "duplicateSource" | "chainRename";
  readonly message: string;
}

export interface BatchConflicts {
  readonly issues: readonly PlanIssue[];
  /** Operation indices involved in a shared source. */
  readonly duplicateSourceIndices: ReadonlySet<number>;
  /** Operation indices involved in a rename chain. */
  readonly chainIndices: ReadonlySet<number>;
}

const isMoveOrRename = (op: BatchOperation) => op.operationType === "move" || op.operationType === "rename";
const destinationKey = (path: string) => path.replace(/[/\\]+$/, "").toLowerCase();
const sourceKey = (path: string) => slashPath(path).toLowerCase();

function groupBy(operations: readonly BatchOperation[], include: (op: BatchOperation) => boolean, key: (op: BatchOperation) => string | undefined) {
  const groups = new Map<string, number[]>();
  operations.forEach((op, index) => {
    if (!include(op)) return;
    const k = key(op);
    if (k === undefined) return;
    const group = groups.get(k);
    if (group === undefined) groups.set(k, [index]);
    else group.push(index);
  });
  return [...groups.values()].filter((group) => group.length > 1);
}

const hasPath = (path: string | undefined): path is string => path !== undefined && path !== "";

/** The conflicts of a batch whose paths are already resolved against the picked root. */
export function findBatchConflicts(operations: readonly BatchOperation[]): BatchConflicts {
  const issues: PlanIssue[] = [];
  const notFolderOrDeletion = (op: BatchOperation) =>
    op.operationType !== "createDirectory" && op.operationType !== "deleteFile" && op.operationType !== "deleteDirectory";

  for (const group of groupBy(operations, notFolderOrDeletion, (op) => (hasPath(op.destinationPath) ? destinationKey(op.destinationPath) : undefined))) {
    const first = operations[group[0] as number] as BatchOperation;
    const sources = group.map((i) => operations[i]?.sourcePath || `operation[${i}]`).join("', '");
    issues.push({
      code: "duplicateDestination",
      message: `${group.length} operations share destination '${first.destinationPath}' (sources: '${sources}'); the executor will auto-suffix on apply`,
    });
  }

  const duplicateSourceIndices = new Set<number>();
  for (const group of groupBy(operations, isMoveOrRename, (op) => (hasPath(op.sourcePath) ? sourceKey(op.sourcePath) : undefined))) {
    for (const i of group) duplicateSourceIndices.add(i);
    const paths = group.map((i) => operations[i]?.sourcePath).join("', '");
    issues.push({ code: "duplicateSource", message: `${group.length} operations reference the same source file (paths: '${paths}')` });
  }

  // Only A→B before B→C is a chain; the reverse order is two independent steps.
  // Sources indexed once, so a batch of thousands is not compared pair by pair.
  const laterBySource = new Map<string, number[]>();
  operations.forEach((op, j) => {
    if (!isMoveOrRename(op) || !hasPath(op.sourcePath)) return;
    const source = slashPath(op.sourcePath);
    const indices = laterBySource.get(source);
    if (indices === undefined) laterBySource.set(source, [j]);
    else indices.push(j);
  });
  const chainIndices = new Set<number>();
  operations.forEach((op, i) => {
    if (!isMoveOrRename(op) || !hasPath(op.destinationPath)) return;
    for (const j of laterBySource.get(slashPath(op.destinationPath)) ?? []) {
      if (j <= i) continue;
      chainIndices.add(i);
      chainIndices.add(j);
    }
  });
  if (chainIndices.size > 0) {
    issues.push({ code: "chainRename", message: "Rename chain detected (e.g. A→B then B→C); use one operation with the final destination path" });
  }
  return { issues, duplicateSourceIndices, chainIndices };
}

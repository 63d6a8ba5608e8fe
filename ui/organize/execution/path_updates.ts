// Which paths changed after a run: only moves and renames whose step really ended where it was sent.

import type { OrganizeExecuteOperation, PlanExecutionResult } from "../../bridge";
import type { PathUpdate } from "./execution_types";

export interface RunPathUpdates {
  readonly updates: PathUpdate[];
  /** The plan succeeded and nothing was rolled back. */
  readonly wholeSuccess: boolean;
}

/**
 * A whole success moves every pending move and rename; otherwise only the operations whose step's final
 * status is "succeeded" (steps undone by a rollback end as "rolledBack"). The executed destination wins
 * over the requested one, since the executor may have added a collision suffix.
 */
export function pathUpdatesOf(pending: readonly OrganizeExecuteOperation[], result: PlanExecutionResult): RunPathUpdates {
  const wholeSuccess = result.overallSuccess && !result.rolledBack;
  const executedTo = new Map<string, string>();
  const succeeded = new Set<string>();
  for (const step of result.stepResults ?? []) {
    if (step.organizeOperationId === undefined) continue;
    if (step.executedToPath !== undefined) executedTo.set(step.organizeOperationId, step.executedToPath);
    if (step.status === "succeeded") succeeded.add(step.organizeOperationId);
  }
  const updates: PathUpdate[] = [];
  for (const op of pending) {
    if (op.operation !== "move" && op.operation !== "rename") continue;
    if (op.sourcePath === undefined || op.destinationPath === undefined) continue;
    if (!wholeSuccess && !succeeded.has(op.id)) continue;
    updates.push({ oldPath: op.sourcePath, newPath: executedTo.get(op.id) ?? op.destinationPath });
  }
  return { updates, wholeSuccess };
}

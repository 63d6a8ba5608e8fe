// What a finished run did to each accepted row it did not carry out: left out before it ran (a name files
// cannot use, an incomplete composed name) or failed, each with its file and reason.

import { baseName, textRelativeTo } from "../../base/paths";
import type { Translate } from "../../core/languages";
import { isInPlace } from "../plan";

/** Why an accepted row of a run never reached the disk, or why its step failed. */
export type RowOutcome =
  | { readonly kind: "invalidName"; readonly file: string; readonly name: string }
  | { readonly kind: "incompleteName"; readonly file: string }
  | { readonly kind: "failed"; readonly file: string; readonly reason: string };

interface OutcomeItem {
  readonly id: string;
  readonly operationType: string;
  readonly sourcePath?: string | undefined;
  readonly destinationPath?: string | undefined;
}

interface OutcomeStep {
  readonly status: string;
  readonly organizeOperationId?: string | undefined;
  readonly error?: string | null | undefined;
  readonly fsResult?: { readonly message?: string | null | undefined } | null | undefined;
}

const nameOf = (path: string | undefined) => (path === undefined ? "" : baseName(path));

/**
 * The accepted rows a run left out (no step carries their id and they were not already in place) and the
 * steps that failed, each with the file it concerns and why, so a partial run never reads as a whole one.
 * A reason's paths beneath `folder` (the added folder) read relative to it, as the rest of the results do.
 */
export function rowOutcomes(
  accepted: readonly OutcomeItem[],
  steps: readonly OutcomeStep[],
  isInvalidName: (name: string) => boolean,
  folder = "",
): RowOutcome[] {
  const byId = new Map(accepted.map((item) => [item.id, item]));
  const stepped = new Set(steps.flatMap((step) => (step.organizeOperationId !== undefined ? [step.organizeOperationId] : [])));
  const outcomes: RowOutcome[] = [];
  for (const item of accepted) {
    if (stepped.has(item.id) || (item.operationType !== "rename" && item.operationType !== "move")) continue;
    const file = nameOf(item.sourcePath);
    const name = nameOf(item.destinationPath);
    if (isInPlace(item.operationType, item.sourcePath, item.destinationPath)) continue;
    outcomes.push(isInvalidName(name) ? { kind: "invalidName", file, name } : { kind: "incompleteName", file });
  }
  for (const step of steps) {
    if (step.status !== "failed") continue;
    const item = step.organizeOperationId === undefined ? undefined : byId.get(step.organizeOperationId);
    const reason = textRelativeTo(step.error?.trim() || step.fsResult?.message?.trim() || "", folder);
    outcomes.push({ kind: "failed", file: nameOf(item?.sourcePath ?? item?.destinationPath), reason });
  }
  return outcomes;
}

/** One outcome as a sentence in the page's language. */
export function rowOutcomeText(translate: Translate, outcome: RowOutcome): string {
  switch (outcome.kind) {
    case "invalidName":
      return translate("app.organizeFiles.execution.outcome.invalidName", { file: outcome.file, name: outcome.name });
    case "incompleteName":
      return translate("app.organizeFiles.execution.outcome.incompleteName", { file: outcome.file });
    case "failed":
      return outcome.reason === ""
        ? translate("app.organizeFiles.execution.outcome.failedNoReason", { file: outcome.file })
        : translate("app.organizeFiles.execution.outcome.failed", { file: outcome.file, reason: outcome.reason });
  }
}


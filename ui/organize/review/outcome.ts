// The one toast a finished execution gives in the review screen, counted from the steps' final statuses.

export interface StepResultLike {
  readonly status: string;
  readonly organizeOperationId?: string;
}

export interface PlanResultLike {
  readonly stepResults: readonly StepResultLike[];
  readonly overallSuccess: boolean;
  readonly rolledBack: boolean;
}

export interface ExecutionLike {
  readonly phase: string;
  readonly result?: PlanResultLike | null;
  readonly message?: string;
}

export type OutcomeToast =
  | { readonly variant: "error"; readonly key: "toastRolledBack" | "toastFailureGeneric" | "toastTimedOut" }
  | { readonly variant: "success"; readonly key: "toastSuccess"; readonly values: { count: number } }
  | { readonly variant: "warning"; readonly key: "toastPartialFailure"; readonly values: { succeeded: number; total: number; failed: number } }
  | { readonly variant: "warning"; readonly key: "toastTimedOutPartial"; readonly values: { succeeded: number; total: number } };

const counted = (result: PlanResultLike | null | undefined, status: string) =>
  result?.stepResults.filter((step) => step.status === status).length ?? 0;

/** Only steps whose final status is `succeeded` count: a step undone by a rollback is not a success. */
export function outcomeToast(execution: ExecutionLike): OutcomeToast | undefined {
  const result = execution.result ?? undefined;
  const total = result?.stepResults.length ?? 0;
  const succeeded = counted(result, "succeeded");
  switch (execution.phase) {
    case "rolledBack":
      return { variant: "error", key: "toastRolledBack" };
    case "completed":
      if (result?.rolledBack) return { variant: "error", key: "toastRolledBack" };
      if (result?.overallSuccess) return { variant: "success", key: "toastSuccess", values: { count: succeeded } };
      return { variant: "warning", key: "toastPartialFailure", values: { succeeded, total, failed: counted(result, "failed") } };
    case "failed":
      return { variant: "error", key: "toastFailureGeneric" };
    case "timedOut":
      return succeeded > 0 ? { variant: "warning", key: "toastTimedOutPartial", values: { succeeded, total } } : { variant: "error", key: "toastTimedOut" };
    default:
      return undefined;
  }
}

export const isSuccessfulCompletion = (execution: ExecutionLike | undefined) =>
  execution?.phase === "completed" && execution.result?.overallSuccess === true && !execution.result.rolledBack;

/** The review is frozen while a run is on and after a successful one, and without a picked root. */
export function reviewDisabled(execution: ExecutionLike | undefined, pickedRoot: string | undefined): boolean {
  if (!pickedRoot) return true;
  return execution?.phase === "queued" || execution?.phase === "running" || isSuccessfulCompletion(execution);
}

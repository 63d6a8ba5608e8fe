// An execution store whose runs start at once, and a rename run finished by the native side's event, for
// tests of what moved paths reach.

import { createOrganizeExecutionStore, EXECUTION_EVENTS, type OrganizeExecutionStore } from "../organize/execution";

export interface FinishedRenames {
  store: OrganizeExecutionStore;
  /** Starts a one-rename plan under the tool call id and ends it with that step succeeded. */
  rename(toolCallId: string, sourcePath: string, destinationPath: string, pickedRoot?: string): Promise<void>;
}

export function finishedRenames(): FinishedRenames {
  const listeners = new Map<string, (payload: unknown) => void>();
  let planNumber = 0;
  const store = createOrganizeExecutionStore({
    startOrganizeExecution: async () => ({ planId: `plan-${++planNumber}`, totalSteps: 1 }),
    listen: (event, callback) => void listeners.set(event, callback),
    reportStartFailure: () => undefined,
    now: () => 1,
  });
  const rename = async (toolCallId: string, sourcePath: string, destinationPath: string, pickedRoot = "/") => {
    await store.startExecution(toolCallId, [{ id: "op-1", operation: "rename", sourcePath, destinationPath }], pickedRoot, "-", "");
    listeners.get(EXECUTION_EVENTS.completed)?.({
      toolCallId,
      result: {
        planId: `plan-${planNumber}`,
        stepResults: [{ stepId: "s", status: "succeeded", organizeOperationId: "op-1" }],
        overallSuccess: true,
        rolledBack: false,
        durationMs: 1,
        wallClockTimeoutExceeded: false,
      },
    });
  };
  return { store, rename };
}

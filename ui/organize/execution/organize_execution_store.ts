// The page's one execution store, on the native bridge and the page's crash reporting.

import { isDialogCancellation, listen, startOrganizeExecution } from "../../bridge";
import { captureFailure } from "../../core/telemetry/capture_failure";
import { createOrganizeExecutionStore } from "./execution_store";

export const organizeExecutionStore = createOrganizeExecutionStore({
  startOrganizeExecution,
  listen: (event, callback) => void listen(event, ({ payload }) => callback(payload)),
  reportStartFailure: (error) =>
    captureFailure(error, { feature: "organize", action: "execute-plan", predicate: (e) => !isDialogCancellation(e) }),
  now: () => Date.now(),
});

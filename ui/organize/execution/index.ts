// Reviewing and executing organise proposals: operation ids, review rows, the execution request, the
// execution store and the path updates it delivers.

export * from "./execution_types";
export { organizeOperationId } from "./operation_ids";
export { applyReviewOf, reviewItemsOf, reviewStatusOf } from "./review_items";
export {
  buildExecutionRequest,
  deletionTargetOf,
  executionDelimiter,
  isInPlaceItem,
  skippedToastKey,
  type ExecutionRequestBuild,
  type ExecutionRequestOptions,
  type SkippedToastKey,
} from "./execution_request";
export { pathUpdatesOf, type RunPathUpdates } from "./path_updates";
export {
  EXECUTION_EVENTS,
  UNKNOWN_START_ERROR,
  createOrganizeExecutionStore,
  startFailureMessage,
  type ExecutionStoreDependencies,
  type ExecutionStoreSnapshot,
  type OrganizeExecutionStore,
} from "./execution_store";
export { organizeExecutionStore } from "./organize_execution_store";
export { ORGANIZE_FILES_ROUTE, ORGANIZE_PLAN_STATE_KEY, type OrganizePlanPayload } from "./plan_payload";
export { hasOrganizeDraft, registerOrganizeDraftLookup } from "./draft_lookup";

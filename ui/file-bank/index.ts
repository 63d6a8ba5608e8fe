export { createInitialFileBankState, fileBankReducer } from "./reducer";
export {
  accessibleFileIds,
  entryStatusOf,
  failedPaths,
  fileIdToPath,
  hasActiveWork,
  isFileAccessible,
  isFileFailed,
  isFileInFlight,
  isSidecarCurrent,
  subsetForPaths,
  toStoredFileBank,
  unavailablePaths,
} from "./queries";
export { rewritePath, trimTrailingSeparators } from "./path_rewrite";
export type * from "./state";
export {
  createFileBankPlatform,
  createFileBankPlatformStub,
  INVALID_SCAN_ANALYSIS,
  NO_SESSION_TOKEN,
  PLATFORM_NOT_INITIALIZED,
} from "./platform";
export type {
  FileBankPlatform,
  FileBankPlatformSettings,
  JobStatusCallback,
  JobStatusUpdate,
  SubscribeToJobStatus,
} from "./platform";
export { systemTimers } from "../base/timers";
export type { TimerHandle, TimerSource } from "../base/timers";
export { jobStatusChannelName, jobStatusSubscriber, jobStatusSubscriberCount, JOB_STATUS_EVENT } from "./job_status_channel";
export {
  createSidecarFetcher,
  finalizeSidecarResult,
  SIDECAR_PRODUCING_KINDS,
  SIDECAR_RETRY_DELAYS_MS,
} from "./sidecar_fetcher";
export type { FetchSidecarOptions, SidecarFetcher, SidecarFinished } from "./sidecar_fetcher";
export { BackgroundManager, POLL_FIRST_DELAY_MS, POLL_INTERVAL_MS } from "./background_manager";
export type { BackgroundJob, BackgroundManagerOptions, JobListener, ProcessingManager } from "./background_manager";
export { guardedPlatform } from "./guarded_platform";
export {
  applyOrganisationRetention,
  BackgroundProcessing,
  scheduleGrantRevocation,
  setCurrentBackgroundProcessing,
} from "./background_processing";
export type { BackgroundProcessingOptions, BackgroundProcessingSnapshot } from "./background_processing";
export { createProcessingMonitor, PROCESSING_TIMED_OUT, PROCESSING_TIMEOUT_MS, TIMEOUT_CHECK_INTERVAL_MS } from "./processing_monitor";
export type { ProcessingMonitor, ProcessingMonitorOptions } from "./processing_monitor";
export { createFileBankFlows } from "./file_bank_flows";
export type { FileBankFlows } from "./file_bank_flows";
export { NO_FILES_ATTACHED } from "./attach_counts";
export type { AttachCounts } from "./attach_counts";
export type { FileBankFlowDeps } from "./flow_context";
export { FAILURE_TEXTS } from "./flow_failures";
export { isAcceptedFileId } from "./held_files";
export { isSimpleTextPath, SIMPLE_TEXT_EXTENSIONS } from "./processing_routes";
export type { ScannedFiles } from "./scanned_files";
export { useProcessingMonitor } from "./use_processing_monitor";
export { useFileBank } from "./use_file_bank";
export type { UseFileBankOptions, UseFileBankResult } from "./use_file_bank";
export { useFileBankSession } from "./use_file_bank_session";
export type { UseFileBankSessionResult } from "./use_file_bank_session";
export { extensionCounts, panelGroups, panelModel, reviewModel } from "./panel_model";
export type { PanelGroups, PanelIcon, PanelModel, PanelSummary, ReviewModel } from "./panel_model";
export { FileBankPanel } from "./FileBankPanel";
export type { FileBankPanelProps } from "./FileBankPanel";
export { FolderReviewDialog } from "./FolderReviewDialog";
export type { FolderReviewDialogProps } from "./FolderReviewDialog";

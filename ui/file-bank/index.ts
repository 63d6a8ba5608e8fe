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

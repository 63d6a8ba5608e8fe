// The native commands' requests, results and events, as the native side reads and writes them.

// ---- Access control ----

export interface GrantFileBankPathsRequest {
  conversationId: string;
  /** "folder" shows a folder picker; anything else a multi-file picker over `extensions`. */
  selectionKind: "files" | "folder";
  extensions: string[];
}

/** A cancelled pick answers empty `paths` and an empty `grantToken`. */
export interface GrantFileBankPathsResponse {
  paths: string[];
  grantToken: string;
}

// ---- Organize plans ----

export interface FsPlanChange {
  fromPath: string;
  toPath: string;
}

export interface GenerateFsPlanRequest {
  changes: FsPlanChange[];
  pickedRoot: string;
}

export type FsOperation = "rename" | "move" | "createDirectory" | "deleteFile" | "deleteDirectory";

export interface FsPlanStep {
  id: string;
  operation: FsOperation;
  fromPath?: string;
  toPath: string;
  description: string;
  organizeOperationId?: string;
}

export interface FsPlan {
  id: string;
  steps: FsPlanStep[];
  pickedRoot: string;
  createdAt: string;
}

export interface OrganizeExecuteOperation {
  id: string;
  operation: FsOperation;
  sourcePath?: string;
  destinationPath?: string;
}

export interface StartOrganizeExecutionRequest {
  pickedRoot: string;
  toolCallId: string;
  operations: OrganizeExecuteOperation[];
  /** One character; "-" when absent. */
  delimiter?: string;
}

export interface StartOrganizeExecutionResponse {
  planId: string;
  totalSteps: number;
}

export type StepStatus = "pending" | "skipped" | "succeeded" | "failed" | "rolledBack" | "notAttempted";

export interface FsOperationResult {
  success: boolean;
  retryCount: number;
  durationMs: number;
  isNetworkPath: boolean;
  verificationUncertain: boolean;
  message?: string;
}

export interface StepResult {
  stepId: string;
  status: StepStatus;
  fsResult?: FsOperationResult;
  error?: string;
  executedToPath?: string;
  organizeOperationId?: string;
}

export interface PlanExecutionResult {
  planId: string;
  stepResults: StepResult[];
  overallSuccess: boolean;
  rolledBack: boolean;
  durationMs: number;
  wallClockTimeoutExceeded: boolean;
}

export interface FsPlanStepProgressEvent {
  planId: string;
  stepId: string;
  stepIndex: number;
  totalSteps: number;
  status: StepStatus;
  error?: string;
  toolCallId?: string;
  organizeOperationId?: string;
}

export interface OrganizeExecutionCompletedEvent {
  toolCallId: string;
  result: PlanExecutionResult;
}

export interface OrganizeExecutionTimedOutEvent {
  toolCallId: string;
  planId: string;
  message: string;
  result: PlanExecutionResult;
}

export interface OrganizeExecutionFailedEvent {
  toolCallId: string;
  message: string;
}

// ---- File bank and backend client ----

/** The keys every backend-facing request carries. */
export interface BackendAccess {
  supabaseUrl: string;
  publishableKey: string;
  authToken: string;
  orgId: string;
}

export interface FileBankScanRequest {
  path: string;
  grantToken?: string;
  /** true when absent. */
  includeSubfolders?: boolean;
  /** 100 when absent. */
  chunkSize?: number;
}

export interface ScannedFile {
  name: string;
  path: string;
  /** Lower case, without dot. */
  extension: string;
  size: number;
  hasSidecar: boolean;
}

export interface ScanAnalysis {
  includedCountByExtension: Record<string, number>;
  excludedCountByExtension: Record<string, number>;
  symlinkCount: number;
  subdirectoryCount: number;
  totalIncluded: number;
  totalExcluded: number;
}

export interface ScanResult {
  operationId: string;
  includedFiles: ScannedFile[];
  analysis: ScanAnalysis;
}

export interface FindExistingFilesByContentRequest extends BackendAccess {
  files: string[];
  grantToken?: string;
}

export interface FindExistingFilesByContentResponse {
  /** Local path to backend file id. */
  matches: Record<string, string>;
}

export interface FileBankUploadRequest extends BackendAccess {
  files: string[];
  grantToken?: string;
  cancelKey?: string;
}

export interface UploadedFile {
  localPath: string;
  fileId: string;
  hasSidecar: boolean;
  sidecarSchemaVersion?: string;
  sidecarClassification?: string;
  isDuplicate: boolean;
  canonicalFilename: string;
}

export interface FailedUpload {
  localPath: string;
  /** "Cancelled" for a file skipped by cancellation. */
  error: string;
}

export interface UploadResult {
  operationId: string;
  uploaded: UploadedFile[];
  failed: FailedUpload[];
}

// ---- Sidecars ----

export interface FileBankWriteSidecarsRequest {
  fileIds: string[];
  orgId: string;
  grantToken?: string;
  supabaseUrl: string;
  publishableKey: string;
  authToken: string;
}

export interface SidecarWriteResult {
  operationId: string;
  written: string[];
  available: string[];
  skipped: string[];
  failed: Array<{ fileId: string; error: string }>;
}

export interface RehydrateFileRequest extends BackendAccess {
  fileId: string;
  localPath: string;
  grantToken?: string;
}

/** The same seven keys as a rehydration. */
export type IngestSimpleTextFileRequest = RehydrateFileRequest;

// ---- PDF editing ----

export interface PageOrientation {
  pageNumber: number;
  originalOrientationAngle: number;
}

export interface SplitSegment {
  startPage: number;
  endPage: number;
  outputPath: string;
}

/** Page numbers are 1-based; paths absolute. */
export type PdfEditOperation =
  | { operationType: "rotatePages"; sourcePath: string; pageNumbers: number[]; rotationDegrees: number; outputPath: string }
  | { operationType: "autoRotatePages"; sourcePath: string; pageOrientations: PageOrientation[]; outputPath: string }
  | { operationType: "deletePages"; sourcePath: string; excludePageNumbers: number[]; outputPath: string }
  | { operationType: "reorderPages"; sourcePath: string; newOrder: number[]; outputPath: string }
  | { operationType: "merge"; sourcePaths: string[]; outputPath: string }
  | { operationType: "split"; sourcePath: string; segments: SplitSegment[] };

export interface ValidatePdfEditsRequest {
  pickedRoot: string;
  operations: PdfEditOperation[];
  delimiter: string;
}

export interface PdfEditValidationRow {
  index: number;
  ok: boolean;
  message: string | null;
  pageCount: number | null;
}

export interface ValidatePdfEditsResponse {
  results: PdfEditValidationRow[];
  /** The operations with each output path replaced by the name execution will write. */
  operations: PdfEditOperation[];
}

export interface ExecutePdfEditsRequest {
  pickedRoot: string;
  toolCallId: string;
  /** In execution order, producers before consumers. */
  operations: PdfEditOperation[];
  delimiter: string;
}

export interface StartPdfEditExecutionResponse {
  totalOperations: number;
}

export interface PdfEditResultRow {
  index: number;
  ok: boolean;
  message: string | null;
  outputPaths: string[];
  isIntermediate: boolean;
}

export interface ShelvedSource {
  originalPath: string;
  finalPath: string;
  suffixApplied: boolean;
}

export interface PdfEditCompletedEvent {
  toolCallId: string;
  results: PdfEditResultRow[];
  shelvedSources: ShelvedSource[];
}

// ---- PDF export and calendar ----

export interface PdfExportTempFile {
  htmlPath: string;
  preparedHtml: string;
}

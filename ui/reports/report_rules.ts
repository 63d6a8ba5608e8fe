// When a report may be generated, and which of the tab's actions show: pure rules over the tab's two
// folders, their file-bank figures and the report phase.

import { isFileAccessible, isFileInFlight } from "../file-bank/queries";
import type { FileBankState } from "../file-bank/state";
import { MAX_REPORT_FILES_PER_FOLDER } from "./generate_report";
import type { TdrReport } from "./report_response";
import type { UsableFile } from "./resolve_file_ids";
import { isSameFolder } from "./tax_years";

export type ReportPhase = "idle" | "generating" | "report" | "error";

export interface SlotFigures {
  /** The bank holds the folder as an entry. */
  inBank: boolean;
  total: number;
  processed: number;
  failed: number;
  inProgress: number;
  usable: UsableFile[];
}

export function slotFigures(state: FileBankState, folder: string | null): SlotFigures {
  const entry = folder === null ? undefined : state.entries.find((candidate) => isSameFolder(candidate.localPath, folder));
  const files = entry?.files ?? [];
  const usable: UsableFile[] = [];
  for (const file of files) {
    if (isFileAccessible(file) && "fileId" in file && file.fileId !== undefined) {
      usable.push({ localPath: file.localPath, fileId: file.fileId, hasSidecar: file.hasSidecar });
    }
  }
  return {
    inBank: entry !== undefined,
    total: files.length,
    processed: files.filter((file) => file.status === "completed" || file.status === "duplicate").length,
    failed: files.filter((file) => file.status === "failed").length,
    inProgress: files.filter(isFileInFlight).length,
    usable,
  };
}

export type BlockedReason =
  | { key: "yearOrder"; text: string }
  | { key: "blockedFailedFiles"; count: number }
  | { key: "blockedNoFileIds" }
  | { key: "blockedTooManyFiles"; max: number }
  | { key: "processingFiles" };

export interface ReportRuleInput {
  priorFolder: string | null;
  currentFolder: string | null;
  prior: SlotFigures;
  current: SlotFigures;
  /** The bank has a folder being discovered or a file in flight. */
  processing: boolean;
  /** The year-order text of the two folders, when their years are out of order. */
  yearOrderMessage: string | null;
  phase: ReportPhase;
  report: TdrReport | null;
}

export function blockedReason(input: ReportRuleInput): BlockedReason | null {
  if (input.yearOrderMessage !== null) return { key: "yearOrder", text: input.yearOrderMessage };
  const failed = input.prior.failed + input.current.failed;
  if (failed > 0) return { key: "blockedFailedFiles", count: failed };
  if (input.prior.usable.length === 0 || input.current.usable.length === 0) return { key: "blockedNoFileIds" };
  if (input.prior.usable.length > MAX_REPORT_FILES_PER_FOLDER || input.current.usable.length > MAX_REPORT_FILES_PER_FOLDER) {
    return { key: "blockedTooManyFiles", max: MAX_REPORT_FILES_PER_FOLDER };
  }
  if (input.processing) return { key: "processingFiles" };
  return null;
}

export interface ReportFlags {
  generateReportDisabled: boolean;
  retryReportDisabled: boolean;
  showStartOver: boolean;
  showReportActions: boolean;
  showHeaderGenerate: boolean;
  showHeaderActions: boolean;
}

export function reportFlags(input: ReportRuleInput): ReportFlags {
  const blocked = blockedReason(input) !== null;
  const bothSet = input.priorFolder !== null && input.currentFolder !== null;
  const bothInBank = bothSet && input.prior.inBank && input.current.inBank;
  const everyFileReady =
    bothInBank &&
    !input.processing &&
    input.prior.usable.length === input.prior.total &&
    input.current.usable.length === input.current.total;
  const showStartOver = input.priorFolder !== null || input.currentFolder !== null || input.phase !== "idle" || input.report !== null;
  const showReportActions = input.phase === "report" && input.report !== null && everyFileReady;
  const showHeaderGenerate = bothInBank && !input.processing && input.phase === "idle";
  return {
    generateReportDisabled: input.phase === "generating" || blocked || !bothSet,
    retryReportDisabled: blocked || !bothSet,
    showStartOver,
    showReportActions,
    showHeaderGenerate,
    showHeaderActions: showStartOver || showReportActions || showHeaderGenerate,
  };
}

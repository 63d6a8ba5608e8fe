// What the file-bank panel and the folder review show, derived from the state alone.

import type { ScanAnalysis } from "../bridge";
import type { FileBankFile, FileBankState, PendingScan } from "./state";

export type PanelIcon = "spinner" | "error" | "warning" | "ready";

export type PanelSummary =
  | { kind: "processing"; completed: number; total: number }
  | { kind: "failed"; completed: number; total: number; failed: number }
  | { kind: "incomplete"; count: number; total: number }
  | { kind: "ready"; count: number };

export interface PanelModel {
  processing: FileBankFile[];
  completed: FileBankFile[];
  failed: FileBankFile[];
  /** A file is in the processing group or an entry is being discovered. */
  active: boolean;
  /** Completed files over all files, rounded. */
  percentage: number;
  summary: PanelSummary;
  icon: PanelIcon;
}

export function panelModel(state: FileBankState): PanelModel {
  const files = state.entries.flatMap((entry) => entry.files);
  const processing = files.filter((file) => file.status === "pending" || file.status === "uploading" || file.status === "processing");
  const completed = files.filter((file) => file.status === "completed" || file.status === "duplicate");
  const failed = files.filter((file) => file.status === "failed");
  const discovering = state.entries.some((entry) => entry.status === "discovering");
  const active = processing.length > 0 || discovering;
  const total = files.length;
  const percentage = total === 0 ? 0 : Math.round((completed.length / total) * 100);
  const incomplete = completed.filter((file) => file.status === "completed" && file.processingIncomplete === true).length;

  let summary: PanelSummary;
  let icon: PanelIcon;
  if (active) {
    summary = { kind: "processing", completed: completed.length, total: Math.max(total, 1) };
    icon = "spinner";
  } else if (failed.length > 0) {
    summary = { kind: "failed", completed: completed.length, total, failed: failed.length };
    icon = "error";
  } else if (incomplete > 0) {
    summary = { kind: "incomplete", count: incomplete, total };
    icon = "warning";
  } else {
    summary = { kind: "ready", count: total };
    icon = "ready";
  }
  return { processing, completed, failed, active, percentage, summary, icon };
}

export interface ReviewModel {
  included: number;
  excluded: number;
  skippedBySidecars: number;
  needProcessing: number;
  /** "3 PDF, 1 TXT", or null when there is none. */
  includedByExtension: string | null;
  excludedByExtension: string | null;
}

export function extensionCounts(counts: Readonly<Record<string, number>>): string | null {
  const listed = Object.entries(counts)
    .filter(([, count]) => count > 0)
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([extension, count]) => `${count} ${extension.toUpperCase()}`);
  return listed.length === 0 ? null : listed.join(", ");
}

export function reviewModel(pending: Pick<PendingScan, "includedFiles"> & { analysis: ScanAnalysis }): ReviewModel {
  const skippedBySidecars = pending.includedFiles.filter((file) => file.hasSidecar).length;
  return {
    included: pending.analysis.totalIncluded,
    excluded: pending.analysis.totalExcluded,
    skippedBySidecars,
    needProcessing: Math.max(0, pending.analysis.totalIncluded - skippedBySidecars),
    includedByExtension: extensionCounts(pending.analysis.includedCountByExtension),
    excludedByExtension: extensionCounts(pending.analysis.excludedCountByExtension),
  };
}

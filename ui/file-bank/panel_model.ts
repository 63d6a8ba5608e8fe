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
  /** Files pending, uploading or processing. */
  processingCount: number;
  /** Files completed or duplicates of an earlier upload. */
  completedCount: number;
  failedCount: number;
  /** A file is in the processing group or an entry is being discovered. */
  active: boolean;
  /** Completed files over all files, rounded. */
  percentage: number;
  summary: PanelSummary;
  icon: PanelIcon;
}

/** The files of the panel's details, by group. */
export interface PanelGroups {
  processing: FileBankFile[];
  completed: FileBankFile[];
  failed: FileBankFile[];
}

type Group = keyof PanelGroups;

function groupOf(file: FileBankFile): Group {
  if (file.status === "pending" || file.status === "uploading" || file.status === "processing") return "processing";
  return file.status === "failed" ? "failed" : "completed";
}

/** The summary counts in one pass over the files: the panel shows it after every change of a large bank. */
export function panelModel(state: FileBankState): PanelModel {
  let processing = 0;
  let completed = 0;
  let failed = 0;
  let incomplete = 0;
  let discovering = false;
  for (const entry of state.entries) {
    if (entry.status === "discovering") discovering = true;
    for (const file of entry.files) {
      const group = groupOf(file);
      if (group === "processing") processing += 1;
      else if (group === "failed") failed += 1;
      else {
        completed += 1;
        if (file.status === "completed" && file.processingIncomplete === true) incomplete += 1;
      }
    }
  }
  const active = processing > 0 || discovering;
  const total = processing + completed + failed;
  const percentage = total === 0 ? 0 : Math.round((completed / total) * 100);

  let summary: PanelSummary;
  let icon: PanelIcon;
  if (active) {
    summary = { kind: "processing", completed, total: Math.max(total, 1) };
    icon = "spinner";
  } else if (failed > 0) {
    summary = { kind: "failed", completed, total, failed };
    icon = "error";
  } else if (incomplete > 0) {
    summary = { kind: "incomplete", count: incomplete, total };
    icon = "warning";
  } else {
    summary = { kind: "ready", count: total };
    icon = "ready";
  }
  return { processingCount: processing, completedCount: completed, failedCount: failed, active, percentage, summary, icon };
}

/** The files by group, in the bank's order; only the shown details need them. */
export function panelGroups(state: FileBankState): PanelGroups {
  const groups: PanelGroups = { processing: [], completed: [], failed: [] };
  for (const entry of state.entries) for (const file of entry.files) groups[groupOf(file)].push(file);
  return groups;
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

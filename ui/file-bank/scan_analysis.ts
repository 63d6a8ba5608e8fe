// The one check of a native answer on the page: the folder review shows the scan's counts as they come.

import type { ScanAnalysis } from "../bridge";

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function isCountTable(value: unknown): value is Record<string, number> {
  return (
    typeof value === "object" && value !== null && !Array.isArray(value) && Object.values(value).every(isFiniteNumber)
  );
}

export function isScanAnalysis(value: unknown): value is ScanAnalysis {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const analysis = value as Record<string, unknown>;
  return (
    isCountTable(analysis["includedCountByExtension"]) &&
    isCountTable(analysis["excludedCountByExtension"]) &&
    ["symlinkCount", "subdirectoryCount", "totalIncluded", "totalExcluded"].every((key) => isFiniteNumber(analysis[key]))
  );
}

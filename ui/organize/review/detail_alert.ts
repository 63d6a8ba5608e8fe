// The one alert the detail panel shows for a blocked rename, chosen in a fixed order.

import type { RenameIssue } from "../../domain/naming";

export type DetailAlertKey =
  | "detailUnresolvedScheduleAndFilenameAndMetadata"
  | "detailUnresolvedScheduleAndMetadata"
  | "detailUnresolvedScheduleAndFilename"
  | "detailUnresolvedSchedulePrefix"
  | "detailInvalidFilenameCharacters"
  | "detailRenameAndFilenameIncomplete"
  | "detailRenameMetadataIncomplete"
  | "filenameIncomplete";

const INCOMPLETE: ReadonlySet<string> = new Set(["empty_basename", "empty_enabled_segment", "stem_only_delimiters"]);

export function detailAlertFor(issues: readonly RenameIssue[]): { key: DetailAlertKey; missingFields: string[] } | undefined {
  if (issues.length === 0) return undefined;
  const incomplete = issues.some((issue) => INCOMPLETE.has(issue.code));
  const missingFields = [...new Set(issues.flatMap((issue) => (issue.code === "missing_metadata_for_rename" ? (issue.missingMetadataFields ?? []) : [])))];
  const missing = missingFields.length > 0;
  const unresolved = issues.some((issue) => issue.code === "unresolved_schedule_prefix");
  const invalid = issues.some((issue) => issue.code === "invalid_filename_characters");
  const key: DetailAlertKey =
    unresolved && missing && incomplete
      ? "detailUnresolvedScheduleAndFilenameAndMetadata"
      : unresolved && missing
        ? "detailUnresolvedScheduleAndMetadata"
        : unresolved && incomplete
          ? "detailUnresolvedScheduleAndFilename"
          : unresolved
            ? "detailUnresolvedSchedulePrefix"
            : invalid
              ? "detailInvalidFilenameCharacters"
              : missing && incomplete
                ? "detailRenameAndFilenameIncomplete"
                : missing
                  ? "detailRenameMetadataIncomplete"
                  : "filenameIncomplete";
  return { key, missingFields };
}

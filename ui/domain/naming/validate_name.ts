// The checks that decide whether a composed name may be accepted.

import { isEmptyValue, isTaxFormKind, trimmedText } from "./metadata_values";
import { composeStem, isEmptyNameValue } from "./compose_rename";
import { effectiveDelimiter, type NamingSettings } from "./naming_settings";
import { namingTemplateFor } from "./naming_templates";
import type { NameBreakdown, NameSegment, RenameCompletenessSnapshot, RenameIssue } from "./naming_types";
import { formatSegmentValue } from "./segment_format";
import { UNRESOLVED_SCHEDULE_PREFIX, deriveTaxYear, kindMissingFields, taxFormMissingFields } from "./tax_naming";

/** Longest file name component on Linux file systems, in UTF-8 bytes. */
const MAX_COMPONENT_BYTES = 255;
// eslint-disable-next-line no-control-regex -- control characters are among those a file name may not hold
const FORBIDDEN_CHARACTERS = /[\u0000-\u001f\u007f-\u009f<>:"/\\|?*]/u;
const utf8 = new TextEncoder();

/** Whether a single path component cannot be used as a file name. */
export function isInvalidFilename(component: string): boolean {
  if (component === "" || component === "." || component === "..") return true;
  if (FORBIDDEN_CHARACTERS.test(component)) return true;
  return utf8.encode(component).length > MAX_COMPONENT_BYTES;
}

/** The metadata a breakdown holds; segments win over available segments unless theirs is empty. */
export function metadataHeldInBreakdown(breakdown: NameBreakdown): Record<string, unknown> {
  const held: Record<string, unknown> = {};
  const put = (field: string, value: unknown, preferExisting: boolean) => {
    if (preferExisting && isEmptyValue(value) && Object.prototype.hasOwnProperty.call(held, field) && !isEmptyValue(held[field])) return;
    held[field] = value;
  };
  const take = (segment: NameSegment, fromSegments: boolean) => {
    if (segment.fieldType === "computed") {
      for (const input of segment.computedInputs ?? []) put(input.field, input.value, fromSegments);
    } else {
      put(segment.field, segment.rawValue, fromSegments);
    }
  };
  for (const segment of breakdown.availableSegments ?? []) take(segment, false);
  for (const segment of breakdown.segments) take(segment, true);
  return held;
}

const ALWAYS_NEEDED_TAX_FORM_FIELDS: ReadonlySet<string> = new Set(["schedule_prefix", "tax_year", "form_name"]);

const isBlank = (text: string) => text.trim() === "";

function issueKey(issue: RenameIssue): string {
  return JSON.stringify([issue.code, issue.segmentIndex ?? null, issue.field ?? null, [...(issue.missingMetadataFields ?? [])].sort()]);
}

/**
 * Required template fields that have no value anywhere in the breakdown. Composition reports them as
 * missing; without this check such a name would still pass review (tax forms are covered by their own
 * rules).
 */
function missingRequiredTemplateFields(breakdown: NameBreakdown, held: Record<string, unknown>, kind: string | null | undefined): string[] {
  if (isTaxFormKind(kind)) return [];
  const inSegments = new Set(breakdown.segments.map((s) => s.field));
  const missing: string[] = [];
  for (const template of namingTemplateFor(kind)?.segments ?? []) {
    if (!template.required || template.fieldType === "computed" || inSegments.has(template.field)) continue;
    const value = held[template.field];
    const present = template.field === "tax_year" ? deriveTaxYear(kind, held) !== undefined : !isEmptyNameValue(template.field, value);
    if (!present) missing.push(template.field);
  }
  return missing;
}

export function validateNameBreakdown(
  breakdown: NameBreakdown,
  settings: NamingSettings,
  kind: string | null | undefined,
  snapshot?: RenameCompletenessSnapshot | null,
): RenameIssue[] {
  const issues: RenameIssue[] = [];
  const taxForm = isTaxFormKind(kind);
  const held = metadataHeldInBreakdown(breakdown);
  const { segments } = breakdown;

  if (segments.length === 0) {
    issues.push({ code: "empty_basename" });
  } else {
    const neededForForm = taxForm ? new Set(taxFormMissingFields(held, trimmedText(held["form_name"]))) : new Set<string>();
    const mustHaveValue = (segment: NameSegment) =>
      !taxForm || ALWAYS_NEEDED_TAX_FORM_FIELDS.has(segment.field) || neededForForm.has(segment.field);
    const formatted = segments.map((segment) => formatSegmentValue(segment, settings, kind));
    segments.forEach((segment, index) => {
      if (isBlank(formatted[index] as string) && mustHaveValue(segment)) {
        issues.push({ code: "empty_enabled_segment", segmentIndex: index, field: segment.field });
      }
    });

    const named = taxForm ? segments.filter((segment, index) => !isBlank(formatted[index] as string) || mustHaveValue(segment)) : segments;
    const stem = composeStem(named, settings, kind);
    if (isBlank(stem)) {
      issues.push({ code: "empty_basename" });
    } else {
      if (stem.split(effectiveDelimiter(settings)).every((part) => part === "")) issues.push({ code: "stem_only_delimiters" });
      if (isInvalidFilename(stem + breakdown.extension)) issues.push({ code: "invalid_filename_characters" });
    }

    segments.forEach((segment, index) => {
      if (
        segment.fieldType === "computed" &&
        segment.field === "schedule_prefix" &&
        segment.formattedValue === UNRESOLVED_SCHEDULE_PREFIX &&
        !segment.manualOverride
      ) {
        issues.push({ code: "unresolved_schedule_prefix", segmentIndex: index, field: segment.field });
      }
    });
  }

  const metadata: Record<string, unknown> = { ...held };
  if (taxForm) {
    const segmentFields = new Set(segments.map((s) => s.field));
    for (const [field, present] of Object.entries(snapshot?.fieldPresent ?? {})) {
      if (present && isEmptyValue(metadata[field]) && !segmentFields.has(field)) metadata[field] = true;
    }
    const formName = trimmedText(held["form_name"]) || (snapshot?.form_name ?? "");
    const missingForForm = taxFormMissingFields(metadata, formName);
    if (missingForForm.length > 0) issues.push({ code: "missing_metadata_for_rename", missingMetadataFields: missingForForm });
  }
  const missingForKind = kindMissingFields(kind, metadata);
  const missingRequired = missingRequiredTemplateFields(breakdown, held, kind).filter((f) => !missingForKind.includes(f));
  if (missingRequired.length > 0) issues.push({ code: "missing_metadata_for_rename", missingMetadataFields: missingRequired });
  if (missingForKind.length > 0) issues.push({ code: "missing_metadata_for_rename", missingMetadataFields: missingForKind });

  const seen = new Set<string>();
  return issues.filter((issue) => {
    const key = issueKey(issue);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

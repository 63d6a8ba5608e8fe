// Applying the assistant's or a reviewer's preferences (field order, overrides) to a composed name.

import { trimmedText } from "./metadata_values";
import type { NamingSettings } from "./naming_settings";
import { FIELD_ALIASES, mapOntoFields, nameFieldsFor, namingTemplateFor } from "./naming_templates";
import type { NameBreakdown, NameSegment, RenamePreferences } from "./naming_types";
import { formatSegmentValue } from "./segment_format";
import { SCHEDULE_PREFIX_RULES } from "./tax_naming";
import { metadataHeldInBreakdown } from "./validate_name";

/** The form a breakdown names, from its segments or available segments. */
function formNameOf(breakdown: NameBreakdown): string {
  return trimmedText(metadataHeldInBreakdown(breakdown)["form_name"]);
}

/** Segments for `fields` in that order, from the breakdown's segments, else its available segments. */
export function segmentsInOrder(breakdown: NameBreakdown, fields: readonly string[]): NameSegment[] {
  const out: NameSegment[] = [];
  for (const field of fields) {
    const segment = breakdown.segments.find((s) => s.field === field) ?? breakdown.availableSegments?.find((s) => s.field === field);
    if (segment) out.push(segment);
  }
  return out;
}

/** Keys mapped onto the name fields of the breakdown's kind (and form), without repeats. */
export function mapKeysOntoName(keys: readonly string[], breakdown: NameBreakdown, kind: string | null | undefined): string[] {
  const fields = nameFieldsFor(kind, formNameOf(breakdown));
  const mapped: string[] = [];
  for (const key of keys) {
    const field = mapOntoFields(key, fields);
    if (field !== undefined && !mapped.includes(field)) mapped.push(field);
  }
  return mapped;
}

function mapRecordOntoName<V>(
  record: Readonly<Record<string, V>> | undefined,
  breakdown: NameBreakdown,
  kind: string | null | undefined,
): Map<string, V> {
  const fields = nameFieldsFor(kind, formNameOf(breakdown));
  const mapped = new Map<string, V>();
  for (const [key, value] of Object.entries(record ?? {})) {
    const field = mapOntoFields(key, fields);
    if (field !== undefined) mapped.set(field, value);
  }
  return mapped;
}

export function applyRenamePreferences(
  breakdown: NameBreakdown,
  preferences: RenamePreferences | null | undefined,
  settings: NamingSettings,
  kind: string | null | undefined,
): NameBreakdown {
  if (!preferences) return breakdown;
  const order = mapKeysOntoName(preferences.segmentFieldOrder ?? [], breakdown, kind);
  const segmentOverrides = mapRecordOntoName(preferences.segmentOverrides, breakdown, kind);
  const computedOverrides = mapRecordOntoName(preferences.computedFormattedOverrides, breakdown, kind);
  if (order.length === 0 && segmentOverrides.size === 0 && computedOverrides.size === 0) return breakdown;

  let segments: readonly NameSegment[] = breakdown.segments;
  if (order.length > 0) {
    const ordered = segmentsInOrder(breakdown, order);
    if (ordered.length > 0) segments = ordered;
  }
  segments = segments.map((segment) => {
    if (segment.fieldType === "computed") {
      const text = computedOverrides.get(segment.field);
      return text === undefined ? segment : { ...segment, formattedValue: text, manualOverride: true };
    }
    if (!segmentOverrides.has(segment.field)) return segment;
    const changed: NameSegment = { ...segment, rawValue: segmentOverrides.get(segment.field) };
    return { ...changed, formattedValue: formatSegmentValue(changed, settings, kind) };
  });
  return { ...breakdown, segments };
}

const PREFIX_INPUT_FIELDS: ReadonlySet<string> = new Set(
  SCHEDULE_PREFIX_RULES.flatMap((rule) => (rule.input ? [rule.input.field] : [])),
);

/** Preference keys that name no field of the kind's template, in order of first appearance. */
export function unknownPreferenceKeys(preferences: RenamePreferences | null | undefined, kind: string | null | undefined): string[] {
  const template = namingTemplateFor(kind);
  if (!template || !preferences) return [];
  const fields = new Set(template.segments.map((s) => s.field));
  const keys = [
    ...(preferences.segmentFieldOrder ?? []),
    ...Object.keys(preferences.segmentOverrides ?? {}),
    ...Object.keys(preferences.computedFormattedOverrides ?? {}),
    ...Object.keys(preferences.metadataOverrides ?? {}),
  ];
  const unknown: string[] = [];
  for (const key of keys) {
    const known =
      fields.has(key) ||
      PREFIX_INPUT_FIELDS.has(key) ||
      mapOntoFields(key, fields) !== undefined ||
      Object.prototype.hasOwnProperty.call(FIELD_ALIASES, key);
    if (!known && !unknown.includes(key)) unknown.push(key);
  }
  return unknown;
}

// Every field of a kind's schema as a segment, so a review can offer further fields for the name.

import type { MetadataFieldDefinition } from "../kinds/schema_types";
import { isTaxFormKind, readField, type Metadata } from "./metadata_values";
import type { NamingSettings } from "./naming_settings";
import type { NameSegment } from "./naming_types";
import { formatSegmentValue } from "./segment_format";

const TAX_FORM_SUFFIXES = [
  ["correction_suffix", "correction_indicator"],
  ["void_suffix", "void_indicator"],
] as const;

export function buildAvailableSegments(
  schemaFields: readonly MetadataFieldDefinition[] | null | undefined,
  metadata: Metadata | null | undefined,
  settings: NamingSettings,
  kind: string | null | undefined,
): NameSegment[] {
  const segments: NameSegment[] = (schemaFields ?? []).map((definition) => {
    const segment: NameSegment = {
      field: definition.field,
      rawValue: readField(metadata, definition.field) ?? null,
      formattedValue: "",
      fieldType: definition.fieldType,
    };
    return { ...segment, formattedValue: formatSegmentValue(segment, settings, kind) };
  });
  if (isTaxFormKind(kind)) {
    for (const [field, input] of TAX_FORM_SUFFIXES) {
      if (segments.some((s) => s.field === field)) continue;
      segments.push({ field, rawValue: null, formattedValue: "", fieldType: "computed", computedInputs: [{ field: input, value: false }] });
    }
  }
  return segments;
}

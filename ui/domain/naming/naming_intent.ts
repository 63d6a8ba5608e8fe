// Reading which fields a user wants in file names from the free text of their messages.

import type { NameBreakdown } from "./naming_types";
import { kindsWithTemplates, namingTemplateFor } from "./naming_templates";
import { mapKeysOntoName, segmentsInOrder } from "./rename_preferences";

const INTENT_PHRASES: readonly RegExp[] = [
  /\brename\s+(?:the\s+)?files?\s+to\b(?:\s+be\b)?\s*:?/i,
  /\brename\s+to\b(?:\s+be\b)?\s*:?/i,
  /\b(?:file\s+)?names?\s+should\s+(?:be|use)\b\s*:?/i,
];

const NAMED_FIELDS: readonly (readonly [string, RegExp])[] = [
  ["invoice_date", /\binvoice\s+dates?\b/],
  ["receipt_date", /\breceipt\s+dates?\b/],
  ["invoice_number", /\binvoice\s+(?:numbers?\b|#|no\b\.?)/],
  ["vendor_name", /\bvendor(?:\s+names?)?\b/],
  ["total_amount", /\b(?:total\s+)?amounts?\b/],
];

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** Every template field of every kind, at least four characters long, as a whole-word pattern. */
const TEMPLATE_FIELD_PATTERNS: readonly (readonly [string, RegExp])[] = (() => {
  const patterns: [string, RegExp][] = [];
  for (const kind of kindsWithTemplates()) {
    for (const { field } of namingTemplateFor(kind)?.segments ?? []) {
      if (field.length < 4 || patterns.some(([f]) => f === field)) continue;
      const words = field.split("_").filter((w) => w !== "").map(escapeRegExp);
      patterns.push([field, new RegExp(`\\b${words.join("\\s+")}\\b`)]);
    }
  }
  return patterns;
})();

/** The field keys the text asks for, in a fixed collection order (not the order of the words). */
export function extractNamingIntent(text: string | null | undefined): string[] {
  let scope = text ?? "";
  for (const phrase of INTENT_PHRASES) {
    const match = phrase.exec(scope);
    if (match) {
      scope = scope.slice(match.index + match[0].length);
      break;
    }
  }
  scope = scope.toLowerCase();
  if (scope.trim() === "") return [];
  const fields: string[] = [];
  for (const [field, pattern] of [...NAMED_FIELDS, ...TEMPLATE_FIELD_PATTERNS]) {
    if (!fields.includes(field) && pattern.test(scope)) fields.push(field);
  }
  return fields;
}

/** The breakdown rebuilt from the requested fields in their order; unchanged when none is found. */
export function selectSegmentsByIntent(breakdown: NameBreakdown, fieldKeys: readonly string[], kind: string | null | undefined): NameBreakdown {
  const segments = segmentsInOrder(breakdown, mapKeysOntoName(fieldKeys, breakdown, kind));
  return segments.length === 0 ? breakdown : { ...breakdown, segments };
}

// The naming tab's choices and the example line, written exactly as rename composition writes names.

import type { OrgSettingsRow } from "../core/orgs/org_settings";
import type { NameSegment, NamingSettings } from "../domain/naming";
import { composeStem } from "../domain/naming/compose_rename";

// "/" and "\" are left out: either would make every composed name a path, and organising refuses both.
export const DELIMITER_CHOICES = [
  { value: "-", key: "dash" },
  { value: "_", key: "underscore" },
  { value: ".", key: "dot" },
  { value: " ", key: "space" },
  { value: "", key: "none" },
] as const;

export type DelimiterChoiceKey = (typeof DELIMITER_CHOICES)[number]["key"];

/** What a selector's badge shows: "∅" for none and a non-breaking blank for the blank. */
export function delimiterBadge(value: string): string {
  if (value === "") return "∅";
  if (value === " ") return "\u00a0";
  return value;
}

const text = (field: string, value: string): NameSegment => ({ field, rawValue: value, formattedValue: value, fieldType: "text" });

/** Quick Fox and Lazy Brown Dog as two segments of a composed name (the defaults give Quick_Fox-Lazy_Brown_Dog). */
export function delimiterExample(delimiter: string, subdelimiter: string): string {
  const settings: NamingSettings = { delimiter, subdelimiter, date_format: "" };
  return composeStem([text("vendor_name", "Quick Fox"), text("client_name", "Lazy Brown Dog")], settings, null);
}

export interface NamingForm {
  delimiter: string;
  subdelimiter: string;
  date_format: string;
}

export function namingFormOf(row: Pick<OrgSettingsRow, keyof NamingForm> | null | undefined): NamingForm {
  const read = (key: keyof NamingForm, fallback: string) => row?.[key] ?? fallback;
  return { delimiter: read("delimiter", "-"), subdelimiter: read("subdelimiter", "_"), date_format: read("date_format", "") };
}

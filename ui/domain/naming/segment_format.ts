// Writing one segment's value into a filename: enumerations humanised, text sanitised, dates per the
// template, amounts rounded to cents.

import { enumValuesFor } from "../kinds/document_kinds";
import { calendarDateOf, formatCalendarDate, parseDateTemplate } from "./date_template";
import { finiteNumberOf, isEmptyValue } from "./metadata_values";
import { effectiveSubdelimiter, type NamingSettings } from "./naming_settings";
import type { NameSegment } from "./naming_types";

/** A raw metadata value as plain text (nothing gives empty text). */
export function valueAsText(value: unknown): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean" || typeof value === "bigint") return String(value);
  return JSON.stringify(value) ?? "";
}

const LOWER_WORD = /^[a-z]+$/;
const DIGITS = /^[0-9]+$/;

function capitalise(word: string): string {
  return word.length === 1 ? word.toUpperCase() : word.charAt(0).toUpperCase() + word.slice(1).toLowerCase();
}

/** Word tokens next to digit tokens merge: w 2 -> W2, 1099 int -> 1099INT; lone words are capitalised. */
function convertTokens(tokens: readonly string[]): string[] {
  const out: string[] = [];
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i] as string;
    const next = tokens[i + 1];
    if (LOWER_WORD.test(token) && next !== undefined && DIGITS.test(next)) {
      out.push(capitalise(token) + next);
      i++;
    } else if (DIGITS.test(token) && next !== undefined && LOWER_WORD.test(next)) {
      out.push(token + next.toUpperCase());
      i++;
    } else if (LOWER_WORD.test(token)) {
      out.push(capitalise(token));
    } else {
      out.push(token);
    }
  }
  return out;
}

const splitTokens = (value: string) => value.split("_").filter((t) => t !== "");

/** Joins form-name tokens, with "-" only after a lone capital letter with digits before a digit token (K1-1065). */
function joinFormTokens(tokens: readonly string[]): string {
  let text = "";
  for (const token of tokens) {
    if (/^[A-Z][0-9]+$/.test(text) && /^[0-9]/.test(token)) text += "-";
    text += token;
  }
  return text;
}

/** The readable form of an enumerated value: `1099_int` -> 1099INT, `money_market` -> Money Market. */
export function humanizeEnumValue(field: string, value: string): string {
  const trimmed = value.trim();
  if (trimmed === "") return "";
  const tokens = splitTokens(trimmed);
  switch (field) {
    case "form_name":
      return joinFormTokens(convertTokens(tokens));
    case "fiscal_period":
      return trimmed === "year" ? "Year" : convertTokens(tokens).join(" ");
    case "sex":
      return trimmed.charAt(0).toUpperCase();
    case "usage_unit":
      if (trimmed === "k_wh") return "kWh";
      if (trimmed === "m_bps") return "Mbps";
      return convertTokens(tokens).join(" ");
    case "return_type":
      if (tokens.length >= 2 && DIGITS.test(tokens[0] as string)) return joinFormTokens(convertTokens(tokens));
      return convertTokens(tokens).join(" ");
    default:
      return /^[a-z0-9_]+$/.test(trimmed) ? convertTokens(tokens).join(" ") : trimmed;
  }
}

/**
 * Makes text safe to stand between delimiters: blanks, the delimiter and path separators become the
 * sub-delimiter. Other characters a filename cannot hold are left for validation to catch.
 */
export function sanitizeForFilename(text: string, settings: NamingSettings): string {
  const sub = effectiveSubdelimiter(settings);
  let out = text.replace(/\s+/gu, sub);
  if (settings.delimiter !== "" && settings.delimiter !== sub) out = out.split(settings.delimiter).join(sub);
  // eslint-disable-next-line no-control-regex -- a name segment may not carry a NUL into the file name
  return out.replace(/[/\\\u0000]/g, sub);
}

/** Cents, rounded half away from zero after trimming float noise; negatives in parentheses. */
export function formatCurrencyValue(value: unknown): string {
  const amount = finiteNumberOf(value);
  if (amount === undefined) return valueAsText(value);
  const cents = Math.round(Number((Math.abs(amount) * 100).toPrecision(12)));
  let rounded = (Math.sign(amount) * cents) / 100;
  if (Object.is(rounded, -0)) rounded = 0;
  const text = Math.abs(rounded).toFixed(2);
  return rounded < 0 ? `(${text})` : text;
}

function formatDateValue(value: unknown, settings: NamingSettings): string {
  const template = parseDateTemplate(settings.date_format);
  if (!template) return valueAsText(value);
  const date = calendarDateOf(value);
  if (!date) return valueAsText(value);
  return formatCalendarDate(date, template, settings.subdelimiter);
}

const INDICATOR_TEXTS: Readonly<Record<string, string>> = { correction_indicator: "CORRECTED", void_indicator: "VOID" };

export function isTrueIndicator(value: unknown): boolean {
  return value === true || value === "true";
}

function formatTextValue(segment: NameSegment, settings: NamingSettings, kind: string | null | undefined): string {
  const { field, rawValue } = segment;
  if (field === "correction_indicator" || field === "void_indicator") {
    return isTrueIndicator(rawValue) ? (INDICATOR_TEXTS[field] as string) : "";
  }
  if (enumValuesFor(kind, field) !== undefined) {
    return sanitizeForFilename(humanizeEnumValue(field, valueAsText(rawValue)), settings);
  }
  if (Array.isArray(rawValue)) {
    return rawValue
      .filter((item) => !isEmptyValue(item))
      .map((item) => sanitizeForFilename(valueAsText(item), settings))
      .join(effectiveSubdelimiter(settings));
  }
  return sanitizeForFilename(valueAsText(rawValue), settings);
}

/** The text a segment puts into the name. */
export function formatSegmentValue(segment: NameSegment, settings: NamingSettings, kind: string | null | undefined): string {
  switch (segment.fieldType) {
    case "date":
      return formatDateValue(segment.rawValue, settings);
    case "text":
      return formatTextValue(segment, settings, kind);
    case "number":
      return valueAsText(segment.rawValue);
    case "currency":
      return formatCurrencyValue(segment.rawValue);
    case "computed":
      return segment.formattedValue;
  }
}

// Date templates such as "{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}" and the writing of dates with them.

import { leadingIsoDate } from "./metadata_values";

export type DatePartType = "year" | "month" | "day";

export interface DatePart {
  readonly type: DatePartType;
  readonly format: string;
}

export interface DateTemplate {
  /** The three parts in the order they are written. */
  readonly parts: readonly [DatePart, DatePart, DatePart];
  /** The text between the first and second placeholder (possibly empty). */
  readonly delimiter: string;
}

export interface CalendarDate {
  readonly year: number;
  readonly month: number;
  readonly day: number;
}

const PLACEHOLDER = /\{\{\s*([A-Za-z]+)\.([^{}\s]+)\s*\}\}/g;
const PART_TYPES: ReadonlySet<string> = new Set(["year", "month", "day"]);
const MONTH_ABBREVIATIONS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

/** A template is valid only with exactly three year, month and day placeholders, one of each. */
export function parseDateTemplate(text: string | null | undefined): DateTemplate | undefined {
  if (!text || text.trim() === "") return undefined;
  const found: { part: DatePart; start: number; end: number }[] = [];
  for (const match of text.matchAll(PLACEHOLDER)) {
    const type = match[1] as string;
    if (!PART_TYPES.has(type)) continue;
    const start = match.index ?? 0;
    found.push({ part: { type: type as DatePartType, format: match[2] as string }, start, end: start + match[0].length });
  }
  if (found.length !== 3 || new Set(found.map((f) => f.part.type)).size !== 3) return undefined;
  const [first, second, third] = found as [(typeof found)[0], (typeof found)[0], (typeof found)[0]];
  return { parts: [first.part, second.part, third.part], delimiter: text.slice(first.end, second.start) };
}

/** The template as text, in the canonical "{{ type.FORMAT }}" form, joined by `delimiter`. */
export function renderDateTemplate(template: DateTemplate, delimiter: string = template.delimiter): string {
  return template.parts.map((p) => `{{ ${p.type}.${p.format} }}`).join(delimiter);
}

function writePart(part: DatePart, date: CalendarDate): string {
  switch (part.type) {
    case "year": {
      const year = String(date.year).padStart(4, "0");
      return part.format === "YYYY" ? year : year.slice(-2);
    }
    case "month":
      return part.format === "MM" ? String(date.month).padStart(2, "0") : (MONTH_ABBREVIATIONS[date.month - 1] ?? "");
    case "day":
      return String(date.day).padStart(2, "0");
  }
}

/** The date written per the template; parts joined by the sub-delimiter, else by the template's own. */
export function formatCalendarDate(date: CalendarDate, template: DateTemplate, subdelimiter: string): string {
  const joiner = subdelimiter !== "" ? subdelimiter : template.delimiter;
  return template.parts.map((p) => writePart(p, date)).join(joiner);
}

/** Whether the day exists in the calendar (1 to 12 for months, no 30 February). */
export function isExistingDate(date: CalendarDate): boolean {
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  const probe = new Date(Date.UTC(2000, date.month - 1, date.day));
  probe.setUTCFullYear(date.year);
  return probe.getUTCMonth() === date.month - 1 && probe.getUTCDate() === date.day;
}

/**
 * The calendar day of a metadata value: a text starting with YYYY-MM-DD is that day as written; anything
 * else goes through the platform's date parse in local time.
 */
export function calendarDateOf(value: unknown): CalendarDate | undefined {
  const leading = leadingIsoDate(value);
  // A written day that does not exist (30 February) is unparsable, not rolled over into March.
  if (leading) return isExistingDate(leading) ? leading : undefined;
  if (typeof value !== "string" && typeof value !== "number") return undefined;
  if (typeof value === "string" && value.trim() === "") return undefined;
  const parsed = new Date(value);
  if (Number.isNaN(parsed.getTime())) return undefined;
  return { year: parsed.getFullYear(), month: parsed.getMonth() + 1, day: parsed.getDate() };
}

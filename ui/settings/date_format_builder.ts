// The date-format builder's model: three date parts in order, written with the sub-delimiter.

import { parseDateTemplate, renderDateTemplate, type DatePart, type DateTemplate } from "../domain/naming";
import { formatCalendarDate } from "../domain/naming/date_template";

export type BuilderParts = readonly [DatePart, DatePart, DatePart];

export const DEFAULT_BUILDER_PARTS: BuilderParts = [
  { type: "year", format: "YYYY" },
  { type: "month", format: "MM" },
  { type: "day", format: "DD" },
];

export const PART_FORMATS = {
  year: ["YYYY", "YY"],
  month: ["MM", "MMM"],
  day: ["DD"],
} as const;

/** The stored template's parts, or year, month, day when it is empty or invalid. */
export function builderPartsOf(stored: string): BuilderParts {
  return parseDateTemplate(stored)?.parts ?? DEFAULT_BUILDER_PARTS;
}

export function renderBuilder(parts: BuilderParts, subdelimiter: string): string {
  return renderDateTemplate({ parts, delimiter: subdelimiter });
}

/** After the sub-delimiter changed: a valid template with another delimiter is written again with it. */
export function rejoinForSubdelimiter(stored: string, subdelimiter: string): string {
  const parsed = parseDateTemplate(stored);
  if (parsed === undefined || parsed.delimiter === subdelimiter) return stored;
  return renderDateTemplate(parsed, subdelimiter);
}

export function moveBuilderPart(parts: BuilderParts, from: number, to: number): BuilderParts {
  const list = [...parts];
  const [moved] = list.splice(from, 1);
  list.splice(to, 0, moved!);
  return list as unknown as BuilderParts;
}

export function setPartFormat(parts: BuilderParts, index: number, format: string): BuilderParts {
  return parts.map((part, i) => (i === index ? { ...part, format } : part)) as unknown as BuilderParts;
}

/** Today's date written with the builder's parts. */
export function previewDate(parts: BuilderParts, subdelimiter: string, today: Date): string {
  const template: DateTemplate = { parts, delimiter: subdelimiter };
  return formatCalendarDate({ year: today.getFullYear(), month: today.getMonth() + 1, day: today.getDate() }, template, subdelimiter);
}

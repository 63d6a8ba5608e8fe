// Rewriting the last component of a move or new-folder destination to the naming conventions.

import { formatCalendarDate, isExistingDate, parseDateTemplate, type CalendarDate } from "./date_template";
import { effectiveDelimiter, type NamingSettings } from "./naming_settings";

type DateOrder = "ymd" | "dmy" | "compact";

// A date form must not run on into further digits: "123456789" is one token, not a date and a "9".
const TOKEN_FORMS: readonly (readonly [RegExp, DateOrder | null])[] = [
  [/(\d{4})[-_./](\d{2})[-_./](\d{2})(?!\d)/y, "ymd"],
  [/(\d{2})[-_./](\d{2})[-_./](\d{4})(?!\d)/y, "dmy"],
  [/(\d{4})(\d{2})(\d{2})(?!\d)/y, "compact"],
  [/[^-_.\s]+/uy, null],
];

function dateOf(order: DateOrder, match: RegExpExecArray): CalendarDate {
  const [a, b, c] = [Number(match[1]), Number(match[2]), Number(match[3])];
  return order === "dmy" ? { year: c, month: b, day: a } : { year: a, month: b, day: c };
}

function tokensOf(stem: string, settings: NamingSettings): string[] {
  const template = parseDateTemplate(settings.date_format);
  const tokens: string[] = [];
  let position = 0;
  scan: while (position < stem.length) {
    for (const [pattern, order] of TOKEN_FORMS) {
      pattern.lastIndex = position;
      const match = pattern.exec(stem);
      if (!match) continue;
      position += match[0].length;
      const date = order ? dateOf(order, match) : undefined;
      tokens.push(template && date && isExistingDate(date) ? formatCalendarDate(date, template, settings.subdelimiter) : match[0]);
      continue scan;
    }
    position += 1;
  }
  return tokens;
}

/**
 * The component with its words joined by the delimiter and its dates written per the template:
 * "Client Docs 03.05.2024.pdf" -> "Client-Docs-2024_05_03.pdf". A component with no word left is kept, and
 * so is one that the conventions would split into folders.
 */
export function normalizeDestinationBasename(component: string, settings: NamingSettings): string {
  const dot = component.lastIndexOf(".");
  let stem = dot >= 0 ? component.slice(0, dot) : component;
  const extension = dot >= 0 ? component.slice(dot) : "";
  const leadingDot = stem.startsWith(".") ? "." : "";
  if (leadingDot) stem = stem.slice(1);
  const tokens = tokensOf(stem, settings);
  if (tokens.length === 0) return component;
  const normalized = leadingDot + tokens.join(effectiveDelimiter(settings)) + extension;
  // A "/" or "\" delimiter would turn one name into nested folders; such a name stays as given.
  return /[/\\]/.test(normalized) ? component : normalized;
}

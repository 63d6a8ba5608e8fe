// Appointments the assistant writes as iCalendar text: read for the card, and completed into a whole
// calendar file for the desktop's calendar program.

export const ICS_PRODUCT_ID = "-//Ondrel//Ondrel Agent//EN";

export interface ParsedEvent {
  raw: string;
  summary?: string;
  dtstart?: string;
  dtend?: string;
  description?: string;
  location?: string;
}

const FRAMING_LINES = new Set(["BEGIN:VCALENDAR", "END:VCALENDAR", "BEGIN:VEVENT", "END:VEVENT"]);
const SHOWN_PROPERTIES = {
  SUMMARY: "summary",
  DTSTART: "dtstart",
  DTEND: "dtend",
  DESCRIPTION: "description",
  LOCATION: "location",
} as const satisfies Record<string, keyof ParsedEvent>;
type ShownProperty = keyof typeof SHOWN_PROPERTIES;

function isShown(name: string): name is ShownProperty {
  return Object.hasOwn(SHOWN_PROPERTIES, name);
}

// SUMMARY, DESCRIPTION and LOCATION are TEXT values: "\\", "\;", "\," and "\n" (or "\N") stand for
// a backslash, a semicolon, a comma and a line break.
const TEXT_PROPERTIES: ReadonlySet<keyof ParsedEvent> = new Set(["summary", "description", "location"]);

export function unescapeIcsText(value: string): string {
  return value.replace(/\\([\\;,nN])/g, (_escape, char: string) => (char === "n" || char === "N" ? "\n" : char));
}

/** The five shown properties of an event; folded lines are joined, parameters dropped, TEXT unescaped. */
export function parseEvent(raw: string): ParsedEvent {
  const event: ParsedEvent = { raw };
  let reading: keyof ParsedEvent | null = null;
  for (const line of raw.replace(/\r\n?/g, "\n").split("\n")) {
    if (FRAMING_LINES.has(line.trim())) {
      reading = null;
      continue;
    }
    if (line.startsWith(" ") || line.startsWith("\t")) {
      if (reading !== null) event[reading] = (event[reading] ?? "") + line.slice(1);
      continue;
    }
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const name = line.slice(0, colon).split(";")[0]!.toUpperCase();
    if (isShown(name)) {
      reading = SHOWN_PROPERTIES[name];
      event[reading] = line.slice(colon + 1);
    } else {
      reading = null;
    }
  }
  // Unescaped only once the folds are joined: a fold may fall between a backslash and its character.
  for (const key of TEXT_PROPERTIES) {
    const value = event[key];
    if (value !== undefined) event[key] = unescapeIcsText(value);
  }
  return event;
}

export type EventTime =
  | { kind: "utc"; date: Date }
  | { kind: "local"; date: Date }
  | { kind: "date"; date: Date };

/** A DATE or DATE-TIME value; null when it is neither. */
export function readEventTime(value: string): EventTime | null {
  const text = value.slice(value.lastIndexOf(":") + 1).trim();
  const match = /^(\d{4})(\d{2})(\d{2})(?:T(\d{2})(\d{2})(\d{2})(Z?))?$/.exec(text);
  if (match === null) return null;
  const [year, month, day, hours, minutes, seconds] = match.slice(1, 7).map((part) => (part === undefined ? 0 : Number(part))) as [
    number,
    number,
    number,
    number,
    number,
    number,
  ];
  if (match[4] === undefined) return valid("date", new Date(year, month - 1, day), year, month, day);
  if (match[7] === "Z") return valid("utc", new Date(Date.UTC(year, month - 1, day, hours, minutes, seconds)), year, month, day, true);
  return valid("local", new Date(year, month - 1, day, hours, minutes, seconds), year, month, day);
}

// "20261345" is no date: the fields must come back as written.
function valid(kind: EventTime["kind"], date: Date, year: number, month: number, day: number, utc = false): EventTime | null {
  const [y, m, d] = utc ? [date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate()] : [date.getFullYear(), date.getMonth() + 1, date.getDate()];
  return y === year && m === month && d === day ? { kind, date } : null;
}

/** The language of the web view, as dates are shown in it; "en-US" when it names none that dates know. */
export function viewLocale(language = typeof navigator !== "undefined" ? navigator.language : ""): string {
  try {
    // A POSIX "C" or other tag that is no language would make every date call throw.
    if (language !== "" && Intl.DateTimeFormat.supportedLocalesOf([language]).length > 0) return language;
  } catch {
    // A malformed tag is no language either.
  }
  return "en-US";
}

function formatOne(value: string, locale: string): string {
  const time = readEventTime(value);
  if (time === null) return value;
  if (time.kind === "date") {
    return time.date.toLocaleDateString(locale, { weekday: "long", month: "long", day: "numeric", year: "numeric" });
  }
  return time.date.toLocaleString(locale, {
    weekday: "short",
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The card's date line: one value, or a start and an end. */
export function formatEventDates(start: string, end: string | undefined, locale = viewLocale()): string {
  if (end === undefined) return formatOne(start, locale);
  const from = readEventTime(start);
  const to = readEventTime(end);
  if (from !== null && to !== null && from.kind !== "date" && to.kind !== "date" && sameLocalDay(from.date, to.date)) {
    const day = from.date.toLocaleDateString(locale, { weekday: "short", month: "short", day: "numeric" });
    const clock = (d: Date) => d.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
    return `${day}, ${clock(from.date)} – ${clock(to.date)}`;
  }
  return `${formatOne(start, locale)} – ${formatOne(end, locale)}`;
}

/**
 * The text handed to the calendar program: CR LF line ends, and the VCALENDAR (and VEVENT) framing
 * added when the block lacks it. Every line ends in CR LF, the last one too, as RFC 5545 has it.
 */
export function normaliseIcs(block: string): string {
  const text = block.trim().replace(/\r\n|\r|\n/g, "\r\n");
  if (text.startsWith("BEGIN:VCALENDAR")) return `${text}\r\n`;
  const event = text.includes("BEGIN:VEVENT") && text.includes("END:VEVENT") ? text : ["BEGIN:VEVENT", text, "END:VEVENT"].join("\r\n");
  return `${["BEGIN:VCALENDAR", "VERSION:2.0", `PRODID:${ICS_PRODUCT_ID}`, event, "END:VCALENDAR"].join("\r\n")}\r\n`;
}

/** The address a page outside the desktop shell opens the event with. */
export function calendarDataUrl(ics: string): string {
  return `data:text/calendar;charset=utf-8,${encodeURIComponent(ics)}`;
}

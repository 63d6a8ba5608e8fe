import { describe, expect, it } from "vitest";

import { ICS_PRODUCT_ID, formatEventDates, normaliseIcs, parseEvent, readEventTime, viewLocale } from "./ics";

const CRLF = "\r\n";
const wrapped = (...eventLines: string[]) =>
  ["BEGIN:VCALENDAR", "VERSION:2.0", `PRODID:${ICS_PRODUCT_ID}`, ...eventLines, "END:VCALENDAR"].join(CRLF) + CRLF;

describe("normaliseIcs", () => {
  it.each([
    {
      name: "bare properties get both framings",
      block: "SUMMARY:Review\nDTSTART:20261101T120000Z\nDTEND:20261101T130000Z",
      ics: wrapped("BEGIN:VEVENT", "SUMMARY:Review", "DTSTART:20261101T120000Z", "DTEND:20261101T130000Z", "END:VEVENT"),
    },
    {
      name: "an event gets the calendar around it",
      block: "BEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT",
      ics: wrapped("BEGIN:VEVENT", "SUMMARY:Review", "END:VEVENT"),
    },
    {
      name: "a whole calendar is kept, its line ends made CR LF",
      block: "\n  BEGIN:VCALENDAR\nPRODID:-//Other//EN\rBEGIN:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n\n",
      ics: ["BEGIN:VCALENDAR", "PRODID:-//Other//EN", "BEGIN:VEVENT", "END:VEVENT", "END:VCALENDAR"].join(CRLF) + CRLF,
    },
    {
      name: "folded lines keep their fold",
      block: "SUMMARY:Quarterly\n  review",
      ics: wrapped("BEGIN:VEVENT", "SUMMARY:Quarterly", "  review", "END:VEVENT"),
    },
    { name: "an empty block still has the framing", block: "  \n", ics: wrapped("BEGIN:VEVENT", "", "END:VEVENT") },
  ])("$name", ({ block, ics }) => {
    const out = normaliseIcs(block);
    expect(out).toBe(ics);
    // No lone LF or CR anywhere: every line ends in CR LF.
    expect(out.replace(/\r\n/g, "")).not.toMatch(/[\r\n]/);
  });
});

describe("parseEvent", () => {
  it.each([
    {
      name: "the five shown properties, parameters dropped, names in any case",
      raw: "BEGIN:VEVENT\nsummary:Tax review\nDTSTART;TZID=Europe/Berlin:20261101T120000\nDTEND:20261101T130000\nLOCATION:Office: room 2\nDESCRIPTION:Bring W-2\nUID:abc\nEND:VEVENT",
      want: {
        summary: "Tax review",
        dtstart: "20261101T120000",
        dtend: "20261101T130000",
        location: "Office: room 2",
        description: "Bring W-2",
      },
    },
    {
      name: "folded lines are joined without their first character",
      raw: "SUMMARY:Quarterly\r\n  review\r\n\tof books\r\nUID:1\r\n continuation of UID",
      want: { summary: "Quarterly reviewof books" },
    },
    {
      name: "a later line replaces an earlier one; lines without a colon are skipped",
      raw: "SUMMARY:First\nnot a property\nSUMMARY:Second",
      want: { summary: "Second" },
    },
    { name: "framing ends a folded property", raw: "SUMMARY:A\nEND:VEVENT\n tail", want: { summary: "A" } },
    {
      name: "TEXT values are unescaped: comma, semicolon, backslash and line break",
      raw: "SUMMARY:Smith\\, Jones\nLOCATION:Room 2\\; floor 3\nDESCRIPTION:Bring W-2\\nand 1099\\Nforms in C:\\\\docs",
      want: { summary: "Smith, Jones", location: "Room 2; floor 3", description: "Bring W-2\nand 1099\nforms in C:\\docs" },
    },
    {
      name: "an escape split by a fold is read whole; a backslash before any other character stays",
      raw: "SUMMARY:Smith\\\n , Jones \\x\nDTSTART:2026\\,1101",
      want: { summary: "Smith, Jones \\x", dtstart: "2026\\,1101" },
    },
  ])("$name", ({ raw, want }) => {
    const { raw: _raw, ...fields } = parseEvent(raw);
    expect(fields).toEqual(want);
  });
});

describe("readEventTime", () => {
  it.each([
    { value: "20261101T120000Z", kind: "utc", iso: "2026-11-01T12:00:00.000Z" },
    { value: "TZID=Europe/Berlin:20261101T120000", kind: "local", local: [2026, 10, 1, 12, 0] },
    { value: "20261101T120000", kind: "local", local: [2026, 10, 1, 12, 0] },
    { value: "20261101", kind: "date", local: [2026, 10, 1, 0, 0] },
  ])("$value is a $kind value", ({ value, kind, iso, local }) => {
    const time = readEventTime(value);
    expect(time?.kind).toBe(kind);
    if (iso !== undefined) expect(time?.date.toISOString()).toBe(iso);
    if (local !== undefined) {
      const d = time!.date;
      expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()]).toEqual(local);
    }
  });

  it.each(["tomorrow", "2026-11-01", "20261301", "20261101T1200", "20261101T120000+01", ""])("%j does not parse", (value) => {
    expect(readEventTime(value)).toBeNull();
  });
});

describe("formatEventDates", () => {
  it.each([
    {
      name: "one day, two times",
      start: "20261101T120000",
      end: "20261101T133000",
      shown: "Sun, Nov 1, 12:00 PM – 1:30 PM",
    },
    { name: "a date alone", start: "20261101", end: undefined, shown: "Sunday, November 1, 2026" },
    { name: "a time alone", start: "20261101T091500", end: undefined, shown: "Sun, Nov 1, 2026, 9:15 AM" },
    {
      name: "different days",
      start: "20261101",
      end: "20261103",
      shown: "Sunday, November 1, 2026 – Tuesday, November 3, 2026",
    },
    { name: "an unreadable value as written", start: "next Monday", end: undefined, shown: "next Monday" },
  ])("$name", ({ start, end, shown }) => {
    expect(formatEventDates(start, end, "en-US").replace(/\u202f|\u2009/g, " ")).toBe(shown);
  });

  it("UTC times on one local day show that day once and both times", () => {
    const [from, to] = [new Date(Date.UTC(2026, 10, 1, 12)), new Date(Date.UTC(2026, 10, 1, 13))];
    const clock = (d: Date) => d.toLocaleTimeString("en-US", { hour: "numeric", minute: "2-digit" });
    const day = from.toLocaleDateString("en-US", { weekday: "short", month: "short", day: "numeric" });
    expect(from.getDate()).toBe(to.getDate());
    expect(formatEventDates("20261101T120000Z", "20261101T130000Z", "en-US")).toBe(`${day}, ${clock(from)} – ${clock(to)}`);
  });
});

describe("viewLocale", () => {
  it.each([
    { language: "es-ES", locale: "es-ES" },
    { language: "zh-Hant", locale: "zh-Hant" },
    { language: "c", locale: "en-US" },
    { language: "C.UTF-8", locale: "en-US" },
    { language: "", locale: "en-US" },
  ])("$language shows dates as $locale", ({ language, locale }) => {
    expect(viewLocale(language)).toBe(locale);
    expect(() => new Date().toLocaleDateString(viewLocale(language))).not.toThrow();
  });
});

import { describe, expect, it } from "vitest";

import { calendarDateOf, formatCalendarDate, isExistingDate, parseDateTemplate, renderDateTemplate } from "./date_template";

describe("parseDateTemplate", () => {
  it("reads the parts in text order and the text between the first two as the delimiter", () => {
    expect(parseDateTemplate("{{ month.MMM }}-{{ day.DD }}.{{ year.YY }}")).toEqual({
      parts: [
        { type: "month", format: "MMM" },
        { type: "day", format: "DD" },
        { type: "year", format: "YY" },
      ],
      delimiter: "-",
    });
    expect(parseDateTemplate("{{year.YYYY}}{{month.MM}}{{day.DD}}")?.delimiter).toBe("");
    expect(parseDateTemplate("x{{ year.YYYY }} / {{ month.MM }}_{{ day.DD }} {{ hour.HH }}")?.delimiter).toBe(" / ");
  });

  it.each([
    [""],
    ["   "],
    [null],
    ["{{ year.YYYY }}_{{ month.MM }}"],
    ["{{ year.YYYY }}_{{ month.MM }}_{{ month.MM }}"],
    ["{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}_{{ day.DD }}"],
    ["{{ Year.YYYY }}_{{ month.MM }}_{{ day.DD }}"],
    ["YYYY-MM-DD"],
  ])("%j is invalid", (text) => {
    expect(parseDateTemplate(text)).toBeUndefined();
  });

  it("renders back with one blank inside the braces", () => {
    const template = parseDateTemplate("{{year.YYYY}}.{{  month.MM}}.{{day.DD }}");
    expect(template && renderDateTemplate(template)).toBe("{{ year.YYYY }}.{{ month.MM }}.{{ day.DD }}");
    expect(template && renderDateTemplate(template, "_")).toBe("{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}");
  });
});

describe("formatCalendarDate", () => {
  const date = { year: 2024, month: 3, day: 5 };
  it.each([
    ["{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}", "_", "2024_03_05"],
    ["{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}", "", "2024_03_05"],
    ["{{ day.DD }}.{{ month.MMM }}.{{ year.YY }}", "-", "05-Mar-24"],
    ["{{ day.DD }}{{ month.MON }}{{ year.YYYY }}", "", "05Mar2024"],
    ["{{ day.D }}{{ month.MM }}{{ year.YYYY }}", "", "05032024"],
  ])("%s with %j -> %s", (text, sub, expected) => {
    const template = parseDateTemplate(text);
    expect(template && formatCalendarDate(date, template, sub)).toBe(expected);
  });
});

describe("calendar dates", () => {
  it.each([
    [{ year: 2024, month: 2, day: 29 }, true],
    [{ year: 2023, month: 2, day: 29 }, false],
    [{ year: 2024, month: 13, day: 1 }, false],
    [{ year: 2024, month: 4, day: 31 }, false],
    [{ year: 2024, month: 1, day: 0 }, false],
    [{ year: 12, month: 12, day: 31 }, true],
  ])("%j exists: %s", (date, expected) => {
    expect(isExistingDate(date)).toBe(expected);
  });

  it.each([
    ["2024-03-05", { year: 2024, month: 3, day: 5 }],
    ["2024-03-05T23:59:59Z", { year: 2024, month: 3, day: 5 }],
    ["2024-03-05 garbage", { year: 2024, month: 3, day: 5 }],
    ["2024-07-04T12:00:00", { year: 2024, month: 7, day: 4 }],
    ["not a date", undefined],
    ["", undefined],
    [true, undefined],
    [{ year: 2024 }, undefined],
  ])("%j -> %j", (value, expected) => {
    expect(calendarDateOf(value)).toEqual(expected);
  });
});

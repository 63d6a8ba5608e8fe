import { describe, expect, it } from "vitest";

import { DEFAULT_NAMING_SETTINGS, effectiveDelimiter, effectiveSubdelimiter, loadNamingSettings, namingSettingsFromRow } from "./naming_settings";

describe("naming settings", () => {
  it.each([
    [null, DEFAULT_NAMING_SETTINGS],
    ["row", DEFAULT_NAMING_SETTINGS],
    [{ delimiter: "_", subdelimiter: ".", date_format: "{{ day.DD }}{{ month.MM }}{{ year.YYYY }}" }, { delimiter: "_", subdelimiter: ".", date_format: "{{ day.DD }}{{ month.MM }}{{ year.YYYY }}" }],
    [{ delimiter: "", subdelimiter: null }, { ...DEFAULT_NAMING_SETTINGS, delimiter: "", subdelimiter: "_" }],
  ])("row %j -> %j", (row, expected) => {
    expect(namingSettingsFromRow(row)).toEqual(expected);
  });

  it("counts empty delimiters as the defaults", () => {
    const none = { ...DEFAULT_NAMING_SETTINGS, delimiter: "", subdelimiter: "" };
    expect(effectiveDelimiter(none)).toBe("-");
    expect(effectiveSubdelimiter(none)).toBe("_");
    expect(effectiveDelimiter({ ...none, delimiter: "." })).toBe(".");
  });
});

describe("loadNamingSettings", () => {
  it("reads the row", async () => {
    const reports: unknown[] = [];
    const loaded = await loadNamingSettings(async () => ({ org_id: "o", delimiter: ".", subdelimiter: " ", date_format: "x" }), (e) => reports.push(e));
    expect(loaded).toEqual({ delimiter: ".", subdelimiter: " ", date_format: "x" });
    expect(reports).toEqual([]);
  });

  it("gives the defaults for no row", async () => {
    expect(await loadNamingSettings(async () => null, () => undefined)).toEqual(DEFAULT_NAMING_SETTINGS);
  });

  it("reports a failed read under settings/load and gives the defaults", async () => {
    const reports: [unknown, unknown][] = [];
    const failure = new Error("permission denied");
    const loaded = await loadNamingSettings(
      () => Promise.reject(failure),
      (error, context) => reports.push([error, context]),
    );
    expect(loaded).toEqual(DEFAULT_NAMING_SETTINGS);
    expect(reports).toEqual([[failure, { feature: "settings", action: "load" }]]);
  });
});

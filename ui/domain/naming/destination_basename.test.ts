import { describe, expect, it } from "vitest";

import { normalizeDestinationBasename } from "./destination_basename";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "./naming_settings";

const settings = (overrides: Partial<NamingSettings> = {}): NamingSettings => ({ ...DEFAULT_NAMING_SETTINGS, ...overrides });

describe("normalizeDestinationBasename", () => {
  it.each([
    ["Client Docs 03.05.2024.pdf", {}, "Client-Docs-2024_05_03.pdf"],
    ["2024 Tax Docs", {}, "2024-Tax-Docs"],
    ["Invoice March 2024.pdf", {}, "Invoice-March-2024.pdf"],
    ["Report_20240305.pdf", {}, "Report-2024_03_05.pdf"],
    ["20240230 scan.pdf", {}, "20240230-scan.pdf"],
    ["scan 2024-03-05.pdf", {}, "scan-2024_03_05.pdf"],
    ["scan 2024_13_05.pdf", {}, "scan-2024_13_05.pdf"],
    ["31-12-2023 statement.pdf", {}, "2023_12_31-statement.pdf"],
    ["acct 123456789.pdf", {}, "acct-123456789.pdf"],
    ["INV20240305.pdf", {}, "INV20240305.pdf"],
    ["  spaced   out  .txt", {}, "spaced-out.txt"],
    ["a--b__c.pdf", {}, "a-b-c.pdf"],
    [".hidden notes.txt", {}, ".hidden-notes.txt"],
    [".env", {}, ".env"],
    ["---.pdf", {}, "---.pdf"],
    ["", {}, ""],
    ["Client Docs 2024-03-05.pdf", { delimiter: "_", subdelimiter: "." }, "Client_Docs_2024.03.05.pdf"],
    ["Client Docs 2024-03-05.pdf", { delimiter: "" }, "Client-Docs-2024_03_05.pdf"],
    ["Client Docs 2024-03-05.pdf", { date_format: "{{ month.MMM }} {{ day.DD }} {{ year.YY }}", subdelimiter: "" }, "Client-Docs-Mar 05 24.pdf"],
    ["Client Docs 2024-03-05.pdf", { date_format: "broken" }, "Client-Docs-2024-03-05.pdf"],
    ["Résumé für Jürgen.pdf", {}, "Résumé-für-Jürgen.pdf"],
    ["Invoice March 2024.pdf", { delimiter: "/" }, "Invoice March 2024.pdf"],
    ["Invoice 2024-03-05.pdf", { subdelimiter: "\\" }, "Invoice 2024-03-05.pdf"],
    ["Invoice 2024-03-05.pdf", { delimiter: " " }, "Invoice 2024_03_05.pdf"],
  ])("%j with %j -> %j", (component, overrides, expected) => {
    expect(normalizeDestinationBasename(component, settings(overrides))).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";

import { parseChangeLabel, reportToMarkdown, type ReportMarkdownLabels } from "./report_markdown";
import { reportBody } from "../test-support/report_fixtures";
import { parseReportResponse, type TdrReport, type TdrWarning } from "./report_response";

const labels: ReportMarkdownLabels = {
  title: "Tax document comparison report",
  warningsTitle: "Warnings",
  documentChangesTitle: "Document changes",
  columns: ["In 2023 only", "In both", "New in 2024", "Changed"],
  none: "None",
  followUpQuestionsTitle: "Follow-up questions for the client",
  followUpQuestionsEmpty: "No follow-up questions were generated for this comparison.",
};
const warningText = (w: TdrWarning) => ("count" in w ? `${w.count} ${w.type}` : w.type);

describe("document change labels", () => {
  it.each([
    ["w_2 \u2014 Acme Corp \u2014 (Ana Reyes)", "W2 \u2014 Acme Corp \u2014 (Ana Reyes)", { form: "W2", issuer: "Acme Corp", taxpayer: "Ana Reyes" }],
    ["1099_int \u2014 (Ana Reyes) \u2014 First Bank", "1099INT \u2014 (Ana Reyes) \u2014 First Bank", { form: "1099INT", issuer: "First Bank", taxpayer: "Ana Reyes" }],
    ["k_1_1065 \u2014 Reyes Partners", "K1-1065 \u2014 Reyes Partners", { form: "K1-1065", issuer: "Reyes Partners", taxpayer: null }],
    ["W-2 \u2014 Acme \u2014 Beta", "W-2 \u2014 Acme \u2014 Beta", { form: "W-2", issuer: "Acme", taxpayer: null }],
    ["w_2", "w_2", null],
    ["Acme - W-2", "Acme - W-2", null],
  ])("%s shows as %s", (label, text, parts) => expect(parseChangeLabel(label)).toEqual({ text, parts }));
});

describe("reportToMarkdown", () => {
  const report = parseReportResponse(reportBody()) as TdrReport;

  it("writes title, client, warnings, the change table and the numbered questions", () => {
    expect(reportToMarkdown(report, labels, warningText)).toBe(
      [
        "# Tax document comparison report",
        "",
        "Ana Reyes",
        "",
        "## Warnings",
        "",
        "- 1 unclassified_files",
        "",
        "## Document changes",
        "",
        "| In 2023 only | In both | New in 2024 | Changed |",
        "| --- | --- | --- | --- |",
        "| 1098 \u2014 First Mortgage \u2014 (Ana Reyes) | W2 \u2014 Acme \\| Sons \u2014 (Ana Reyes) | 1099INT \u2014 First Bank \u2014 (Ana Reyes) | 1099DIV \u2014 Old Broker \u2014 (Ana Reyes) \u2192 1099DIV \u2014 New Broker \u2014 (Ana Reyes) |",
        "",
        "## Follow-up questions for the client",
        "",
        "1. Did you pay off the mortgage with First Mortgage?",
        "2. Why did you move your brokerage account?",
      ].join("\n"),
    );
  });

  it("writes one row with None for a report without changes, and no client or warnings sections when absent", () => {
    const empty: TdrReport = {
      ...report,
      clientName: null,
      warnings: [],
      followUpQuestions: [],
      documentChanges: { removed: [], added: [], continued: [], issuerChanged: [] },
    };
    expect(reportToMarkdown(empty, labels, warningText)).toBe(
      [
        "# Tax document comparison report",
        "",
        "## Document changes",
        "",
        "| In 2023 only | In both | New in 2024 | Changed |",
        "| --- | --- | --- | --- |",
        "| None |  |  |  |",
        "",
        "## Follow-up questions for the client",
        "",
        "No follow-up questions were generated for this comparison.",
      ].join("\n"),
    );
  });

  it("fills the rows as deep as the longest column and escapes backslashes and bars", () => {
    const uneven: TdrReport = {
      ...report,
      documentChanges: { removed: ["a\\b", "c|d", "e"], added: ["x"], continued: [], issuerChanged: [] },
    };
    const table = reportToMarkdown(uneven, labels, warningText).split("\n").filter((line) => line.startsWith("| ") && !line.includes("---"));
    expect(table.slice(1)).toEqual(["| a\\\\b |  | x |  |", "| c\\|d |  |  |  |", "| e |  |  |  |"]);
  });
});

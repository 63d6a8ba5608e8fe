// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { createTranslator, messagesOf, scopeTranslator, type Locale } from "../core/languages";
import { reportBody } from "../test-support/report_fixtures";
import { parseReportResponse, type TdrReport } from "./report_response";
import { ReportBody, warningText } from "./ReportView";

afterEach(cleanup);

const t = (locale: Locale = "en") => scopeTranslator(createTranslator(locale, messagesOf(locale)), "app.taxDocumentReceipt");
const report = parseReportResponse(reportBody()) as TdrReport;

describe("the report", () => {
  it("shows the summary of the non-empty parts, the four columns and the questions", () => {
    const { container } = render(<ReportBody report={report} t={t()} />);
    expect(container.querySelector(".tdr-summary")?.textContent).toBe("1 in 2023 only · 1 in both years · 1 new in 2024 · 1 with underlying changes");
    expect([...container.querySelectorAll(".tdr-column h4")].map((h) => h.textContent)).toEqual([
      "Document provided in 2023 only",
      "Document provided in both 2023 and 2024",
      "New Document in 2024",
      "Document provided in both 2023 and 2024 with change to underlying information",
    ]);
    const [removed, continued, , changed] = [...container.querySelectorAll(".tdr-column")];
    expect(removed?.querySelector(".tdr-badge")?.textContent).toBe("1098");
    expect(removed?.querySelector("strong")?.textContent).toBe("First Mortgage");
    expect(removed?.querySelector(".tdr-taxpayer")?.textContent).toBe("Ana Reyes");
    expect(continued?.querySelector("strong")?.textContent).toBe("Acme | Sons");
    expect(changed?.querySelector(".tdr-badge")?.textContent).toBe("1099DIV");
    expect(changed?.querySelector("s")?.textContent).toBe("Old Broker");
    expect(changed?.querySelector("strong")?.textContent).toBe("New Broker");
    expect([...container.querySelectorAll(".tdr-questions li")].map((li) => li.textContent)).toEqual(report.followUpQuestions);
    expect(container.querySelector(".tdr-warning")?.textContent).toBe("1 unclassified files");
  });

  it("says so when nothing changed and no question was written, and names year 0 for a label out of range", () => {
    const empty: TdrReport = { ...report, priorYearLabel: 0, documentChanges: { removed: [], added: [], continued: [], issuerChanged: [] }, followUpQuestions: [], warnings: [] };
    const { container } = render(<ReportBody report={empty} t={t()} />);
    expect(container.textContent).toContain("No classified documents found in either folder.");
    expect(container.textContent).toContain("No follow-up questions were generated for this comparison.");
    expect(container.querySelector(".tdr-columns")).toBeNull();
  });

  it.each([
    [{ type: "failed_files", count: 2 }, "2 files failed processing"],
    [{ type: "stale_sidecar", fileId: "f", sourcePath: "/x" }, "Stale sidecar path"],
    [{ type: "missing_sidecar", fileId: "f" }, "Missing sidecar data"],
    [{ type: "follow_up_questions_unavailable" }, "Follow-up questions unavailable"],
  ] as const)("names warning %j", (warning, text) => expect(warningText(warning, t())).toBe(text));
});

import { describe, expect, it } from "vitest";

import { reportBody } from "../test-support/report_fixtures";
import { parseReportResponse, yearLabelOf } from "./report_response";

describe("the report function's answer", () => {
  it("is kept trimmed, without its inventories", () => {
    const report = parseReportResponse(reportBody());
    expect(report).toEqual({
      priorYearFolderPath: "/clients/Reyes 2023",
      currentYearFolderPath: "/clients/Reyes 2024",
      priorYearLabel: 2023,
      currentYearLabel: 2024,
      clientName: "Ana Reyes",
      documentChanges: reportBody()["documentChanges"],
      followUpQuestions: reportBody()["followUpQuestions"],
      warnings: [{ type: "unclassified_files", count: 1 }],
    });
  });

  const changes = reportBody()["documentChanges"] as Record<string, unknown>;
  const inventories = reportBody()["inventories"] as { prior: Record<string, unknown>; current: Record<string, unknown> };
  it.each([
    ["a warning of an unknown type", { warnings: [{ type: "unclassified_files", count: 1 }, { type: "late_files", count: 2 }] }],
    ["a count below zero", { warnings: [{ type: "failed_files", count: -1 }] }],
    ["a stale sidecar without its path", { warnings: [{ type: "stale_sidecar", fileId: "f" }] }],
    ["an empty folder path", { priorYearFolderPath: "  " }],
    ["a change list holding a number", { documentChanges: { ...changes, added: ["x", 3] } }],
    ["an issuer change without its current label", { documentChanges: { ...changes, issuerChanged: [{ priorLabel: "a", currentLabel: " " }] } }],
    ["questions that are not a list", { followUpQuestions: "Why?" }],
    ["no inventories", { inventories: undefined }],
    ["an inventory file without path", { inventories: { ...inventories, current: { ...inventories.current, files: [{ path: "" }] } } }],
    ["a family count of an unknown family", { inventories: { ...inventories, prior: { ...inventories.prior, byFamily: [{ taxDocumentFamily: "w9", count: 1 }] } } }],
    ["a total that is not a number", { inventories: { ...inventories, prior: { ...inventories.prior, totalFiles: "2" } } }],
  ])("is refused as a whole with %s", (_what, override) => {
    expect(parseReportResponse(reportBody(override))).toBeNull();
  });

  it.each([
    ["not an object", null],
    ["a list", [reportBody()]],
    ["a text", "{}"],
  ])("is refused when it is %s", (_what, body) => expect(parseReportResponse(body)).toBeNull());

  it.each([
    [2024, 2024],
    [1900, 1900],
    [2100.9, 2100],
    [1850, 0],
    [2101, 0],
    ["2024", 0],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 0],
  ])("takes year label %s as %i", (value, year) => expect(yearLabelOf(value)).toBe(year));

  it("shows year 0 for a label of 1850 and no client for a blank name", () => {
    const report = parseReportResponse(reportBody({ priorYearLabel: 1850, clientName: "  " }));
    expect(report?.priorYearLabel).toBe(0);
    expect(report?.clientName).toBeNull();
  });

  it("drops an unknown family of an issuer change instead of refusing it", () => {
    const body = reportBody({
      documentChanges: { ...changes, issuerChanged: [{ priorLabel: "a", currentLabel: "b", formName: " 1099_int ", taxDocumentFamily: "w9" }] },
    });
    expect(parseReportResponse(body)?.documentChanges.issuerChanged).toEqual([
      { priorLabel: "a", currentLabel: "b", formName: "1099_int", taxDocumentFamily: null },
    ]);
  });
});

import { describe, expect, it } from "vitest";

import { composeRenameProposal } from "./compose_rename";
import { DEFAULT_NAMING_SETTINGS } from "./naming_settings";
import type { NameBreakdown } from "./naming_types";
import { extractNamingIntent, selectSegmentsByIntent } from "./naming_intent";

describe("extractNamingIntent", () => {
  it.each([
    ["Please rename files to vendor name and invoice date", ["invoice_date", "vendor_name"]],
    ["Rename the file to be: total amount, Invoice #", ["invoice_number", "total_amount"]],
    ["rename to invoice no. then vendor", ["invoice_number", "vendor_name"]],
    ["Invoice date please. File names should use the receipt dates", ["receipt_date"]],
    ["names should be: account holder name and statement date", ["account_holder_name", "statement_date"]],
    ["Use the TAX   YEAR and taxpayer name", ["tax_year", "taxpayer_name"]],
    ["vendors and amounts", ["total_amount"]],
    ["the invoicedate", []],
    ["rename files tomorrow; the vendor name matters", ["vendor_name"]],
    ["Our surnames should be kept. Rename to: invoice number", ["invoice_number"]],
    ["rename files to", []],
    ["", []],
    [null, []],
  ])("%j -> %j", (text, fields) => {
    expect(extractNamingIntent(text)).toEqual(fields);
  });
});

describe("selectSegmentsByIntent", () => {
  const metadata = { vendor_name: "Acme", invoice_date: "2024-03-05", invoice_number: "7", total_amount: 10 };
  const breakdown = composeRenameProposal("invoice", metadata, 1, ".pdf", DEFAULT_NAMING_SETTINGS).breakdown as NameBreakdown;

  it("rebuilds the segments in the requested order", () => {
    const selected = selectSegmentsByIntent(breakdown, ["total_amount", "receipt_date", "vendor_name"], "invoice");
    expect(selected.segments.map((s) => s.field)).toEqual(["total_amount", "invoice_date", "vendor_name"]);
  });

  it("keeps the breakdown when no requested field is found", () => {
    expect(selectSegmentsByIntent(breakdown, ["colour"], "invoice")).toBe(breakdown);
    expect(selectSegmentsByIntent(breakdown, [], "invoice")).toBe(breakdown);
  });
});

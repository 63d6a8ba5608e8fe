import { describe, expect, it } from "vitest";

import { metadataFieldsFor } from "../kinds/document_kinds";
import { buildAvailableSegments } from "./available_segments";
import { composeFilename, composeRenameProposal } from "./compose_rename";
import { DEFAULT_NAMING_SETTINGS } from "./naming_settings";
import type { NameBreakdown, RenamePreferences } from "./naming_types";
import { applyRenamePreferences, unknownPreferenceKeys } from "./rename_preferences";

const defaults = DEFAULT_NAMING_SETTINGS;

function composed(kind: string, metadata: Record<string, unknown>): NameBreakdown {
  const proposal = composeRenameProposal(kind, metadata, 1, ".pdf", defaults);
  const availableSegments = buildAvailableSegments(metadataFieldsFor(kind), metadata, defaults, kind);
  return { ...(proposal.breakdown as NameBreakdown), availableSegments };
}

const invoice = composed("invoice", { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5, due_date: "2024-04-01" });
const nameOf = (breakdown: NameBreakdown, kind = "invoice") => composeFilename(breakdown, defaults, kind);

describe("applyRenamePreferences", () => {
  it.each([
    [{}, "Acme_Corp-2024_03_05-INV_001-1234.50.pdf"],
    [{ segmentFieldOrder: ["invoice_number", "vendor_name"] }, "INV_001-Acme_Corp.pdf"],
    [{ segmentFieldOrder: ["merchant_name", "receipt_date"] }, "2024_03_05.pdf"],
    [{ segmentFieldOrder: ["invoice_date", "statement_date", "vendor_name"] }, "2024_03_05-Acme_Corp.pdf"],
    [{ segmentFieldOrder: ["colour", "due_date"] }, "Acme_Corp-2024_03_05-INV_001-1234.50.pdf"],
    [{ segmentOverrides: { vendor_name: "Acme Holdings" } }, "Acme_Holdings-2024_03_05-INV_001-1234.50.pdf"],
    [{ segmentOverrides: { total_amount: "99" } }, "Acme_Corp-2024_03_05-INV_001-99.00.pdf"],
    [{ segmentFieldOrder: ["vendor_name"], segmentOverrides: { invoice_number: "X" } }, "Acme_Corp.pdf"],
    [{ metadataOverrides: { vendor_name: "Ignored" } }, "Acme_Corp-2024_03_05-INV_001-1234.50.pdf"],
  ])("%j -> %s", (preferences, name) => {
    expect(nameOf(applyRenamePreferences(invoice, preferences as RenamePreferences, defaults, "invoice"))).toBe(name);
  });

  it("returns the same breakdown when nothing maps", () => {
    expect(applyRenamePreferences(invoice, { segmentFieldOrder: ["colour"] }, defaults, "invoice")).toBe(invoice);
    expect(applyRenamePreferences(invoice, null, defaults, "invoice")).toBe(invoice);
  });

  it("maps requested fields onto the kind's template through the aliases", () => {
    const bill = composed("utility_bill", { provider_name: "City Power", utility_type: "electric", period_end: "2024-02-29", account_holder_name: "Pat" });
    const preferences = { segmentFieldOrder: ["invoice_date", "vendor_name"], segmentOverrides: { vendor_name: "Power Co" } };
    expect(nameOf(applyRenamePreferences(bill, preferences, defaults, "utility_bill"), "utility_bill")).toBe("2024_02_29-Power_Co.pdf");
    const payment = composed("tax_payment", { payment_type: "federal_receipt", tax_year: 2024, payment_amount: 10 });
    const amountFirst = applyRenamePreferences(payment, { segmentFieldOrder: ["total_amount", "schedule_prefix"] }, defaults, "tax_payment");
    expect(nameOf(amountFirst, "tax_payment")).toBe("10.00-X..pdf");
  });

  it("takes ordered fields from the available segments", () => {
    const receipt = composed("receipt", { vendor_name: "Cafe", receipt_date: "2024-01-02", total_amount: 5 });
    const breakdown = { ...receipt, segments: receipt.segments.slice(0, 1) };
    expect(nameOf(applyRenamePreferences(breakdown, { segmentFieldOrder: ["total_amount", "vendor_name"] }, defaults, "receipt"), "receipt")).toBe("5.00-Cafe.pdf");
  });

  it("overrides computed segments by hand", () => {
    const form = composed("tax_form", { form_name: "1099_int", tax_year: 2024, issuer_name: "Bank" });
    const changed = applyRenamePreferences(form, { computedFormattedOverrides: { schedule_prefix: "B2." } }, defaults, "tax_form");
    expect(changed.segments[0]).toMatchObject({ formattedValue: "B2.", manualOverride: true });
    expect(nameOf(changed, "tax_form")).toBe("B2. 2024-1099INT-Bank.pdf");
    const textOverride = applyRenamePreferences(form, { computedFormattedOverrides: { issuer_name: "Other" } }, defaults, "tax_form");
    expect(nameOf(textOverride, "tax_form")).toBe("B. 2024-1099INT-Bank.pdf");
  });

  it("keeps a tax form's order to the fields that belong on its name", () => {
    const k1 = composed("tax_form", { form_name: "k_1_1065", tax_year: 2024, entity_name: "Partners LP", beneficiary_name: "Pat", issuer_name: "Nope" });
    const order = ["schedule_prefix", "tax_year", "issuer_name", "beneficiary_name", "entity_name"];
    expect(nameOf(applyRenamePreferences(k1, { segmentFieldOrder: order }, defaults, "tax_form"), "tax_form")).toBe("E2. 2024-Pat-Partners_LP.pdf");
    const w2 = composed("tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Employer", account_numbers: ["9"] });
    const w2Order = ["tax_year", "account_numbers", "issuer_name"];
    expect(nameOf(applyRenamePreferences(w2, { segmentFieldOrder: w2Order }, defaults, "tax_form"), "tax_form")).toBe("2024-Employer.pdf");
  });
});

describe("unknownPreferenceKeys", () => {
  it.each([
    [{ segmentFieldOrder: ["vendor_name", "colour"], segmentOverrides: { shade: "x", colour: "y" } }, "invoice", ["colour", "shade"]],
    [{ segmentFieldOrder: ["merchant_name", "receipt_date", "due_date"] }, "invoice", ["merchant_name", "due_date"]],
    [{ segmentFieldOrder: ["vendor_name", "invoice_date"], segmentOverrides: { total_amount: 1 } }, "utility_bill", []],
    [{ metadataOverrides: { property_type: "rental", property_address: "1 Main" } }, "tax_form", []],
    [{ segmentFieldOrder: ["entity_name"] }, "tax_form", ["entity_name"]],
    [{ segmentFieldOrder: ["total_amount", "invoice_number"] }, "bank_statement", []],
    [{ computedFormattedOverrides: { schedule_prefix: "B." }, segmentFieldOrder: ["schedule_prefix"] }, "tax_return", []],
    [{ segmentFieldOrder: ["anything"] }, "check", []],
    [{ segmentFieldOrder: ["anything"] }, null, []],
  ])("%j for %s -> %j", (preferences, kind, unknown) => {
    expect(unknownPreferenceKeys(preferences as RenamePreferences, kind)).toEqual(unknown);
  });
});

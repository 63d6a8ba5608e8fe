import { describe, expect, it } from "vitest";

import { composeFilename, composeRenameProposal, destinationForBreakdown } from "./compose_rename";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "./naming_settings";
import type { NameBreakdown, NameSegment } from "./naming_types";
import { kindsWithTemplates, namingTemplateFor } from "./naming_templates";

const defaults = DEFAULT_NAMING_SETTINGS;
const settings = (overrides: Partial<NamingSettings>): NamingSettings => ({ ...defaults, ...overrides });
const invoice = { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5 };

describe("naming templates", () => {
  it("registers 21 kinds in table order", () => {
    const kinds = kindsWithTemplates();
    expect(kinds).toHaveLength(21);
    expect(kinds.slice(0, 3)).toEqual(["invoice", "bank_statement", "brokerage_statement"]);
    expect(kinds.at(-1)).toBe("retirement_statement");
    expect(namingTemplateFor("check")).toBeUndefined();
    expect(namingTemplateFor(undefined)).toBeUndefined();
  });

  it("gives computed segments their inputs", () => {
    const taxForm = namingTemplateFor("tax_form")?.segments ?? [];
    expect(taxForm[0]).toEqual({ field: "schedule_prefix", fieldType: "computed", required: true, computedInputs: ["form_name", "schedule_placement", "property_type"] });
    expect(namingTemplateFor("tax_bill")?.segments.at(-1)?.computedInputs).toEqual(["installment_number", "total_installments"]);
    expect(namingTemplateFor("tax_return")?.segments[0]?.computedInputs).toEqual(["classification"]);
  });
});

describe("composeRenameProposal names", () => {
  it.each([
    ["invoice", invoice, defaults, "Acme_Corp-2024_03_05-INV_001-1234.50.pdf"],
    ["invoice", { ...invoice, total_amount: -12.3 }, defaults, "Acme_Corp-2024_03_05-INV_001-(12.30).pdf"],
    ["invoice", { vendor_name: "Smith-Jones LLC", invoice_date: "2024-03-05" }, defaults, "Smith_Jones_LLC-2024_03_05.pdf"],
    ["invoice", invoice, settings({ delimiter: "_", subdelimiter: "." }), "Acme.Corp_2024.03.05_INV-001_1234.50.pdf"],
    ["invoice", invoice, settings({ delimiter: "" }), "Acme_Corp-2024_03_05-INV-001-1234.50.pdf"],
    ["invoice", invoice, settings({ date_format: "{{ year.YYYY }}_{{ month.MM }}" }), "Acme_Corp-2024-03-05-INV_001-1234.50.pdf"],
    ["tax_form", { form_name: "1099_int", tax_year: 2024, issuer_name: "Sample Bank", taxpayer_name: "Client A" }, defaults, "B. 2024-1099INT-Sample_Bank-Client_A.pdf"],
    ["tax_form", { form_name: "k_1_1065", tax_year: 2024, entity_name: "Smith Partners LP", taxpayer_name: "Pat Doe" }, defaults, "E2. 2024-K1_1065-Smith_Partners_LP-Pat_Doe.pdf"],
    ["tax_form", { form_name: "1098_t", tax_year: 2024, college_name: "State U", tuition_student_name: "Ann", issuer_name: "Ignored" }, defaults, "X. 2024-1098T-State_U-Ann.pdf"],
    ["tax_form", { form_name: "1098", tax_year: 2024, property_type: "Rental", issuer_name: "Bank", property_address: "1 Main St" }, defaults, "E. 2024-1098-Bank-1_Main_St.pdf"],
    ["tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Employer", account_numbers: ["1"] }, defaults, "1. 2024-W2-Employer.pdf"],
    ["tax_form", { form_name: "1099_misc", tax_year: 2024, issuer_name: "Payer" }, defaults, "X. 2024-1099MISC-Payer.pdf"],
    ["tax_form", { form_name: "1099_div", tax_year: 2024, issuer_name: "Fund", correction_indicator: true, void_indicator: "true" }, defaults, "B. 2024-1099DIV-Fund-CORRECTED-VOID.pdf"],
    ["tax_form", { form_name: "1040_es", tax_year: 2025, fiscal_period: "q_1", state_code: "CA", taxpayer_name: "Pat" }, defaults, "X. 2025-1040ES-Q1-CA-Pat.pdf"],
    ["tax_form", { form_name: "1099_int", tax_year: 2024, issuer_name: "Bank", account_numbers: ["12", "34"] }, defaults, "B. 2024-1099INT-Bank-12_34.pdf"],
    ["tax_return", { return_type: "1040_sr", tax_year: 2023, taxpayer_name: "Pat Doe" }, defaults, "X. 1040SR-2023-Pat_Doe.pdf"],
    ["tax_organizer", { tax_year: 2024, client_name: "Lee" }, defaults, "0. 2024-Lee.pdf"],
    ["donation_receipt", { charity_name: "Red Cross", donation_date: "2023-12-31", donation_amount: 50 }, defaults, "A. 2023-Red_Cross-2023_12_31-50.00.pdf"],
    ["childcare_expense", { tax_year: 2024, provider_name: "Sunny Days", children: [{ child_name: "Ann" }, { child_name: " Bob " }, { child_name: "" }] }, defaults, "2. 2024-Ann_Bob-Sunny_Days.pdf"],
    ["tax_bill", { bill_type: "property", tax_year: 2024, property_address: "1 Elm", installment_number: 1, total_installments: 2 }, defaults, "A. 2024-1_Elm-1of2.pdf"],
    ["tax_bill", { bill_type: "property", tax_year: 2024, property_address: "1 Elm", installment_number: "2" }, defaults, "A. 2024-1_Elm-2.pdf"],
    ["tax_notice", { authority: "federal", notice_description: "CP2000", notice_date: "2024-05-01" }, defaults, "X. Federal-CP2000-2024_05_01.pdf"],
    ["tax_payment", { payment_type: "federal_receipt", tax_year: 2024, payment_amount: 10 }, defaults, "X. Federal_Receipt-2024-10.00.pdf"],
    ["bank_statement", { institution_name: "Big Bank", account_holder_name: "Pat", account_type: "money_market", statement_date: "2024-01-31" }, defaults, "Big_Bank-Pat-Money_Market-2024_01_31.pdf"],
    ["retirement_statement", { institution_name: "Fund Co", account_holder_name: "Pat", account_type: "401k", statement_date: "2024-06-30" }, defaults, "Fund_Co-Pat-401k-2024_06_30.pdf"],
  ])("%s %j -> %s", (kind, metadata, namingSettings, name) => {
    const proposal = composeRenameProposal(kind, metadata, 0.95, ".pdf", namingSettings);
    expect(proposal.reasons).toEqual([]);
    expect(proposal.status).toBe("ok");
    expect(proposal.proposedName).toBe(name);
  });

  it("takes the beneficiary from the taxpayer when it is empty", () => {
    const proposal = composeRenameProposal("tax_form", { form_name: "k_1_1041", tax_year: 2024, entity_name: "Trust", beneficiary_name: " ", taxpayer_name: "Pat" }, null, ".pdf", defaults);
    expect(proposal.proposedName).toBe("E2. 2024-K1_1041-Trust-Pat.pdf");
  });

  it("keeps the segments' raw values and formatted texts", () => {
    const proposal = composeRenameProposal("invoice", invoice, 1, ".pdf", defaults);
    expect(proposal.breakdown).toEqual({
      extension: ".pdf",
      segments: [
        { field: "vendor_name", rawValue: "Acme Corp", formattedValue: "Acme_Corp", fieldType: "text" },
        { field: "invoice_date", rawValue: "2024-03-05", formattedValue: "2024_03_05", fieldType: "date" },
        { field: "invoice_number", rawValue: "INV-001", formattedValue: "INV_001", fieldType: "text" },
        { field: "total_amount", rawValue: 1234.5, formattedValue: "1234.50", fieldType: "currency" },
      ],
    });
  });

  it("stores a derived tax year in the segments", () => {
    const proposal = composeRenameProposal("donation_receipt", { charity_name: "X", donation_date: "2023-12-31", tax_year: "2024" }, 1, ".pdf", defaults);
    expect(proposal.breakdown?.segments[1]).toMatchObject({ field: "tax_year", rawValue: 2023, formattedValue: "2023" });
  });

  it("describes the schedule prefix's inputs", () => {
    const proposal = composeRenameProposal("tax_form", { form_name: "1098", tax_year: 2024, property_type: " rental ", issuer_name: "B" }, 1, ".pdf", defaults);
    expect(proposal.breakdown?.segments[0]).toEqual({
      field: "schedule_prefix",
      rawValue: null,
      formattedValue: "E.",
      fieldType: "computed",
      computedInputs: [
        { field: "form_name", value: "1098" },
        { field: "property_type", value: "rental", options: ["primary", "rental"] },
      ],
    });
    const kindPrefix = composeRenameProposal("tax_organizer", { tax_year: 2024, client_name: "Lee" }, 1, ".pdf", defaults);
    expect(kindPrefix.breakdown?.segments[0]?.computedInputs).toEqual([{ field: "classification", value: "tax_organizer" }]);
  });
});

describe("composeRenameProposal statuses", () => {
  it("marks low confidence last and still names the file", () => {
    const proposal = composeRenameProposal("invoice", invoice, 0.65, ".pdf", defaults);
    expect(proposal.status).toBe("low_confidence");
    expect(proposal.proposedName).toBe("Acme_Corp-2024_03_05-INV_001-1234.50.pdf");
    expect(proposal.reasons.at(-1)).toBe("Envelope confidence 0.65 is below threshold 0.7.");
  });

  it.each([[0.7], [null], [undefined], [Number.NaN]])("confidence %j is not low", (confidence) => {
    expect(composeRenameProposal("invoice", invoice, confidence, ".pdf", defaults).status).toBe("ok");
  });

  it.each([
    ["check", 'No naming template registered for classification "check".'],
    [null, 'No naming template registered for classification "(none)".'],
    ["", 'No naming template registered for classification "(none)".'],
    ["tax_form_1099", 'No naming template registered for classification "tax_form_1099".'],
  ])("kind %j has no template", (kind, reason) => {
    expect(composeRenameProposal(kind, invoice, 1, ".pdf", defaults)).toEqual({
      status: "no_template",
      breakdown: null,
      proposedName: null,
      reasons: [reason],
      missingFields: [],
    });
  });

  it("leaves multiform PDFs to the split workflow", () => {
    expect(composeRenameProposal("multiform_pdf", {}, 1, ".pdf", defaults)).toEqual({
      status: "multiform_pdf",
      breakdown: null,
      proposedName: null,
      reasons: ["Classification is multiform_pdf; the split workflow owns naming for this source."],
      missingFields: [],
    });
  });

  it.each([
    [
      "invoice",
      { vendor_name: "Acme", invoice_number: "1" },
      ["invoice_date"],
      ['Required field "invoice_date" is missing from metadata.'],
    ],
    [
      "tax_form",
      { form_name: "1099_int", tax_year: "2024", issuer_name: "Bank" },
      ["tax_year"],
      ['Required field "tax_year" is missing from metadata.'],
    ],
    [
      "tax_form",
      { form_name: "1099_int", tax_year: 2024 },
      ["issuer_name", "taxpayer_name"],
      [
        'Required for tax_form rename: "issuer_name" is missing from metadata.',
        'Required for tax_form rename: "taxpayer_name" is missing from metadata.',
      ],
    ],
    [
      "tax_bill",
      { bill_type: "vehicle", tax_year: 2024 },
      ["vehicle_description"],
      ['Required for tax_bill rename: "vehicle_description" is missing from metadata.'],
    ],
    [
      "childcare_expense",
      { tax_year: 2024, provider_name: "Sunny", children: [] },
      ["children"],
      ['Required for childcare_expense rename: "children" is missing from metadata.'],
    ],
  ])("%s %j misses %j", (kind, metadata, missing, reasons) => {
    const proposal = composeRenameProposal(kind, metadata, 1, ".pdf", defaults);
    expect(proposal.status).toBe("missing_required_field");
    expect(proposal.proposedName).toBeNull();
    expect(proposal.breakdown).not.toBeNull();
    expect(proposal.missingFields).toEqual(missing);
    expect(proposal.reasons).toEqual(reasons);
  });

  it("leaves a 1098 without property type unresolved, naming the field", () => {
    const proposal = composeRenameProposal("tax_form", { form_name: "1098", tax_year: 2024, issuer_name: "Bank" }, 1, ".pdf", defaults);
    expect(proposal.status).toBe("unresolved_schedule_prefix");
    expect(proposal.proposedName).toBeNull();
    expect(proposal.breakdown?.segments[0]?.formattedValue).toBe("?.");
    expect(proposal.reasons).toEqual(['Computed segment "schedule_prefix" needs "property_type" to disambiguate prefix for form "1098".']);
  });

  it("gives an unknown form the marker and lists form_name as missing", () => {
    const proposal = composeRenameProposal("tax_form", { form_name: "Form 9999", tax_year: 2024, issuer_name: "X" }, 1, ".pdf", defaults);
    expect(proposal.status).toBe("unresolved_schedule_prefix");
    expect(proposal.missingFields).toEqual(["form_name"]);
    expect(proposal.reasons).toEqual([
      'Computed segment "schedule_prefix" could not resolve schedule prefix for form "Form 9999".',
      'Required for tax_form rename: "form_name" is missing from metadata.',
    ]);
  });

  it("requires a form name for a tax form's prefix", () => {
    const proposal = composeRenameProposal("tax_form", { tax_year: 2024, issuer_name: "X" }, 1, ".pdf", defaults);
    expect(proposal.status).toBe("unresolved_schedule_prefix");
    expect(proposal.missingFields).toEqual(["form_name"]);
    expect(proposal.reasons).toEqual([
      'Computed segment "schedule_prefix" requires "form_name" to be present in metadata.',
      'Required field "form_name" is missing from metadata.',
    ]);
  });

  it("treats a metadata record that is not an object as empty", () => {
    const proposal = composeRenameProposal("receipt", "not an object" as never, 1, ".pdf", defaults);
    expect(proposal.missingFields).toEqual(["vendor_name", "receipt_date"]);
  });
});

describe("composeFilename and destinations", () => {
  const breakdown: NameBreakdown = {
    extension: ".pdf",
    segments: [
      { field: "schedule_prefix", rawValue: null, formattedValue: "B.", fieldType: "computed" },
      { field: "tax_year", rawValue: 2024, formattedValue: "2024", fieldType: "number" },
      { field: "issuer_name", rawValue: "", formattedValue: "", fieldType: "text" },
      { field: "taxpayer_name", rawValue: "Pat", formattedValue: "Pat", fieldType: "text" },
    ],
  };

  it("joins empty segments like any other and puts one blank after the prefix", () => {
    expect(composeFilename(breakdown, defaults, "tax_form")).toBe("B. 2024--Pat.pdf");
  });

  it("formats segments afresh from their raw values", () => {
    const stale: NameSegment = { field: "vendor_name", rawValue: "A B", formattedValue: "stale", fieldType: "text" };
    expect(composeFilename({ segments: [stale], extension: "" }, defaults, "invoice")).toBe("A_B");
  });

  it.each([
    ["/clients/a/scan.pdf", "/clients/a/B. 2024--Pat.pdf"],
    ["/clients/a/folder//", "/clients/a/B. 2024--Pat.pdf"],
    ["/clients/a/scan\\2024.pdf", "/clients/a/B. 2024--Pat.pdf"],
    ["/scan.pdf", "/B. 2024--Pat.pdf"],
    ["scan.pdf", "B. 2024--Pat.pdf"],
    ["", undefined],
    [null, undefined],
  ])("destination of %j is %j", (source, destination) => {
    expect(destinationForBreakdown(source, breakdown, defaults, "tax_form")).toBe(destination);
  });

  it("gives no destination without segments", () => {
    expect(destinationForBreakdown("/a/b.pdf", { segments: [], extension: ".pdf" }, defaults, "invoice")).toBeUndefined();
  });
});

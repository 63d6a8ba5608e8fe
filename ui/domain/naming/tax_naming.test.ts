import { describe, expect, it } from "vitest";

import { taxFormNames } from "../kinds/document_kinds";
import {
  FORMS_WITHOUT_IDENTITY,
  SCHEDULE_PREFIX_RULES,
  WORKPAPER_FORMS,
  canonicalFormName,
  deriveTaxYear,
  excludedNameFieldsFor,
  extraNameFieldsFor,
  identityFieldsFor,
  kindMissingFields,
  resolveSchedulePrefix,
  schedulePrefixForKind,
  taxFormMissingFields,
} from "./tax_naming";

describe("form tables", () => {
  it("map 37 forms and file 62 as workpapers, covering every form name once", () => {
    expect(SCHEDULE_PREFIX_RULES).toHaveLength(37);
    expect(WORKPAPER_FORMS).toHaveLength(62);
    const all = [...SCHEDULE_PREFIX_RULES.map((r) => r.form), ...WORKPAPER_FORMS].sort();
    expect(all).toEqual([...taxFormNames()].sort());
  });

  it("lists 32 known forms that need no identity field", () => {
    expect(FORMS_WITHOUT_IDENTITY.size).toBe(32);
    for (const form of FORMS_WITHOUT_IDENTITY) expect(taxFormNames()).toContain(form);
  });
});

describe("canonicalFormName", () => {
  it.each([
    ["W-2", "w_2"],
    ["w 2", "w_2"],
    ["W2", "w_2"],
    ["w_2", "w_2"],
    ["1099-MISC", "1099_misc"],
    ["  1099-int ", "1099_int"],
    ["K-1 (1065)", "k_1_1065"],
    ["1099/DIV", "1099_div"],
    ["FBAR", "fbar"],
    ["", undefined],
    ["   ", undefined],
    [null, undefined],
    ["W-22", undefined],
    ["constructor", undefined],
  ])("%j -> %j", (text, expected) => {
    expect(canonicalFormName(text)).toBe(expected);
  });
});

describe("resolveSchedulePrefix", () => {
  it.each([
    ["w_2", {}, "1.", "mapped"],
    ["W-2", {}, "1.", "mapped"],
    ["1099_int", {}, "B.", "mapped"],
    ["ssa_1099", {}, "1.1.", "mapped"],
    ["k_1_1065", {}, "E2.", "mapped"],
    ["8283", {}, "A.", "mapped"],
    ["1098", { property_type: "primary" }, "A.", "mapped"],
    ["1098", { property_type: "Rental" }, "E.", "mapped"],
    ["1098", { property_type: " RENTAL " }, "E.", "mapped"],
    ["1098", { property_type: "vacation" }, "A.", "mapped"],
    ["1098", { property_type: "" }, "?.", "unresolved"],
    ["1098", {}, "?.", "unresolved"],
    ["1098", null, "?.", "unresolved"],
    ["1099_misc", {}, "X.", "mapped"],
    ["1099_misc", { property_address: "  " }, "X.", "mapped"],
    ["1099_misc", { property_address: "1 Main St" }, "E.", "mapped"],
    ["1099_misc", null, "?.", "unresolved"],
    ["1098_t", {}, "X.", "workpaper"],
    ["Form 5498", {}, "?.", "unresolved"],
    ["5498", {}, "X.", "workpaper"],
    ["not_a_form", {}, "?.", "unresolved"],
    ["", {}, "?.", "unresolved"],
  ])("%j with %j -> %s %s", (form, metadata, prefix, status) => {
    const resolution = resolveSchedulePrefix(form, metadata);
    expect(resolution.prefix).toBe(prefix);
    expect(resolution.status).toBe(status);
  });

  it("reports the rule's input field and its choices", () => {
    const resolution = resolveSchedulePrefix("1098", { property_type: "" });
    expect(resolution.rule?.form).toBe("1098");
    expect(resolution.inputFields).toEqual([{ field: "property_type", choices: ["primary", "rental"] }]);
    expect(resolveSchedulePrefix("1099_misc", {}).inputFields).toEqual([{ field: "property_address", choices: [] }]);
    expect(resolveSchedulePrefix("w_2", {}).inputFields).toEqual([]);
  });
});

describe("kind prefixes and name fields", () => {
  it.each([
    ["tax_organizer", "0."],
    ["childcare_expense", "2."],
    ["rental_income_summary", "E."],
    ["tax_return", "X."],
    ["donation_receipt", "A."],
    ["tax_form", undefined],
    ["invoice", undefined],
    [null, undefined],
  ])("%j -> %j", (kind, prefix) => {
    expect(schedulePrefixForKind(kind)).toBe(prefix);
  });

  it.each([
    ["w_2", ["issuer_name", "taxpayer_name"]],
    ["1098_t", ["college_name", "tuition_student_name"]],
    ["k_3_1120_s", ["entity_name", "beneficiary_name"]],
    ["K-1 1065", ["issuer_name", "taxpayer_name"]],
    [undefined, ["issuer_name", "taxpayer_name"]],
  ])("identity fields of %j", (form, fields) => {
    expect(identityFieldsFor(form)).toEqual(fields);
  });

  it("adds property_address to 1098 names and drops account_numbers from W-2 names", () => {
    expect(extraNameFieldsFor("1098")).toEqual(["property_address"]);
    expect(extraNameFieldsFor("w_2")).toEqual([]);
    expect(excludedNameFieldsFor("w_2")).toEqual(["account_numbers"]);
    expect(excludedNameFieldsFor("state_w_2")).toEqual(["account_numbers"]);
    expect(excludedNameFieldsFor("1098")).toEqual([]);
  });
});

describe("deriveTaxYear", () => {
  it.each([
    ["invoice", { tax_year: 2024 }, 2024],
    ["invoice", { tax_year: "2024" }, undefined],
    ["invoice", { tax_year: 1999 }, undefined],
    ["donation_receipt", { donation_date: "2023-12-31" }, 2023],
    ["donation_receipt", { tax_year: "2024", donation_date: "2023-12-31" }, 2023],
    ["donation_receipt", { donation_date: "", period_end: "2022-06-30T00:00:00Z" }, 2022],
    ["donation_receipt", { donation_date: "1999-12-31", period_end: "2021-01-01" }, 2021],
    ["donation_receipt", { donation_date: "12/31/2023" }, undefined],
    ["tax_return", { amended_tax_year: 2021 }, 2021],
    ["tax_return", { amended_tax_year: "2021" }, undefined],
    ["tax_notice", { notice_date: "2025-02-01" }, 2025],
    ["tax_form", { period_end: "2024-12-31" }, undefined],
    ["invoice", { invoice_date: "2024-01-01" }, undefined],
    ["tax_bill", {}, undefined],
    ["tax_bill", null, undefined],
  ])("%s %j -> %j", (kind, metadata, year) => {
    expect(deriveTaxYear(kind, metadata)).toBe(year);
  });
});

describe("taxFormMissingFields", () => {
  it.each([
    [{ tax_year: 2024, issuer_name: "Bank" }, "1099_int", []],
    [{ tax_year: 2024 }, "1099_int", ["issuer_name", "taxpayer_name"]],
    [{ tax_year: 2024, taxpayer_name: "Pat" }, "W-2", []],
    [{ tax_year: "2024", issuer_name: "Bank" }, "1099_int", ["tax_year"]],
    [{ tax_year: 2024 }, "2441", []],
    [{ tax_year: 2024 }, "1099_g", []],
    [{ tax_year: 2024 }, "k_1_1065", ["entity_name", "beneficiary_name"]],
    [{ tax_year: 2024, issuer_name: [" ", null] }, "1098", ["issuer_name", "taxpayer_name"]],
    [{ tax_year: 2024 }, "form 9999", ["form_name"]],
    [{}, "", ["form_name", "tax_year"]],
    [null, "1098_t", ["tax_year", "college_name", "tuition_student_name"]],
  ])("%j of %j -> %j", (metadata, form, missing) => {
    expect(taxFormMissingFields(metadata, form)).toEqual(missing);
  });
});

describe("kindMissingFields", () => {
  it.each([
    ["tax_bill", { bill_type: "vehicle" }, ["vehicle_description"]],
    ["tax_bill", { bill_type: " Vehicle ", vehicle_description: "Sedan" }, []],
    ["tax_bill", { bill_type: "property" }, ["property_address"]],
    ["tax_bill", { bill_type: "personal_property", jurisdiction_name: "County" }, []],
    ["tax_bill", { bill_type: "personal_property" }, ["property_address"]],
    ["tax_bill", { bill_type: "" }, ["bill_type"]],
    ["tax_bill", {}, ["bill_type"]],
    ["tax_bill", { bill_type: "boat" }, []],
    ["childcare_expense", {}, ["provider_name", "children"]],
    ["childcare_expense", { provider_name: "Sunny", children: [{ child_name: " " }] }, ["children"]],
    ["childcare_expense", { provider_name: "Sunny", children: [{ child_name: "Ann" }] }, []],
    ["childcare_expense", { provider_name: "Sunny", children: ["Ann"] }, ["children"]],
    ["tax_payment", { payment_type: "federal_receipt" }, []],
    ["tax_payment", { payment_type: "federal_estimated" }, ["fiscal_period", "payment_amount", "tax_year"]],
    ["tax_payment", { payment_type: " state_estimated ", fiscal_period: "q_1", payment_amount: 100, tax_year: 2024 }, ["state_code"]],
    ["tax_payment", { payment_type: "local_estimated", fiscal_period: "q_1", payment_amount: 0, tax_year: 2024, state_code: "CA" }, []],
    ["tax_form", {}, []],
    ["invoice", {}, []],
  ])("%s %j -> %j", (kind, metadata, missing) => {
    expect(kindMissingFields(kind, metadata)).toEqual(missing);
  });
});

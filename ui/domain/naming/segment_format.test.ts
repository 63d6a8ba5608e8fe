import { describe, expect, it } from "vitest";

import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "./naming_settings";
import type { NameSegment } from "./naming_types";
import { formatCurrencyValue, formatSegmentValue, humanizeEnumValue, sanitizeForFilename } from "./segment_format";

const settings = (overrides: Partial<NamingSettings> = {}): NamingSettings => ({ ...DEFAULT_NAMING_SETTINGS, ...overrides });
const segment = (field: string, fieldType: NameSegment["fieldType"], rawValue: unknown): NameSegment => ({
  field,
  fieldType,
  rawValue,
  formattedValue: "",
});

describe("humanizeEnumValue", () => {
  it.each([
    ["form_name", "w_2", "W2"],
    ["form_name", "1099_int", "1099INT"],
    ["form_name", "k_1_1065", "K1-1065"],
    ["form_name", "k_2_1120_s", "K2-1120S"],
    ["form_name", "w_2_g", "W2G"],
    ["form_name", "state_w_2", "StateW2"],
    ["form_name", "ssa_1099", "Ssa1099"],
    ["form_name", "5498_esa", "5498ESA"],
    ["form_name", "1099", "1099"],
    ["form_name", "fbar", "Fbar"],
    ["form_name", "__w__2_", "W2"],
    ["return_type", "1040_sr", "1040SR"],
    ["return_type", "1040", "1040"],
    ["return_type", "state_tax_return", "State Tax Return"],
    ["fiscal_period", "q_1", "Q1"],
    ["fiscal_period", "year", "Year"],
    ["fiscal_period", "h_2", "H2"],
    ["sex", "f", "F"],
    ["sex", " m ", "M"],
    ["usage_unit", "k_wh", "kWh"],
    ["usage_unit", "m_bps", "Mbps"],
    ["usage_unit", "cubic_feet", "Cubic Feet"],
    ["account_type", "money_market", "Money Market"],
    ["account_type", "401k", "401k"],
    ["account_type", "traditional_ira", "Traditional Ira"],
    ["account_type", "Money Market", "Money Market"],
    ["account_type", "  ", ""],
  ])("%s %j -> %j", (field, value, expected) => {
    expect(humanizeEnumValue(field, value)).toBe(expected);
  });
});

describe("sanitizeForFilename", () => {
  it.each([
    ["Smith-Jones LLC", {}, "Smith_Jones_LLC"],
    ["Acme  Corp\tInc", {}, "Acme_Corp_Inc"],
    ["a/b\\c\u0000d", {}, "a_b_c_d"],
    ["K1-1065", {}, "K1_1065"],
    ["Smith-Jones", { delimiter: "" }, "Smith-Jones"],
    ["Smith-Jones LLC", { subdelimiter: "" }, "Smith_Jones_LLC"],
    ["Smith_Jones LLC", { delimiter: "_", subdelimiter: "." }, "Smith.Jones.LLC"],
    ["a_b c", { delimiter: "_", subdelimiter: "_" }, "a_b_c"],
    ["What? <x>", {}, "What?_<x>"],
  ])("%j with %j -> %j", (text, overrides, expected) => {
    expect(sanitizeForFilename(text, settings(overrides))).toBe(expected);
  });
});

describe("formatCurrencyValue", () => {
  it.each([
    [1234.5, "1234.50"],
    [-12.3, "(12.30)"],
    [-0.004, "0.00"],
    [0, "0.00"],
    [1.005, "1.01"],
    [-0.125, "(0.13)"],
    [2.675, "2.68"],
    [0.1 + 0.2, "0.30"],
    [" 99.999 ", "100.00"],
    ["1e3", "1000.00"],
    ["12 USD", "12 USD"],
    ["", ""],
    [null, ""],
    [Number.NaN, "NaN"],
  ])("%j -> %j", (value, expected) => {
    expect(formatCurrencyValue(value)).toBe(expected);
  });
});

describe("formatSegmentValue", () => {
  it.each([
    [segment("invoice_date", "date", "2024-03-05"), {}, "2024_03_05"],
    [segment("invoice_date", "date", "2024-03-05T23:30:00-08:00"), {}, "2024_03_05"],
    [segment("invoice_date", "date", "2024-03-05"), { date_format: "{{ month.MMM }}-{{ day.DD }}-{{ year.YY }}" }, "Mar_05_24"],
    [segment("invoice_date", "date", "2024-03-05"), { subdelimiter: "" }, "2024_03_05"],
    [segment("invoice_date", "date", "2024-03-05"), { subdelimiter: "", date_format: "{{year.YYYY}}{{month.MM}}{{day.DD}}" }, "20240305"],
    [segment("invoice_date", "date", "2024-03-05"), { date_format: "{{ year.YYYY }}_{{ month.MM }}" }, "2024-03-05"],
    [segment("invoice_date", "date", "2024-03-05"), { date_format: "" }, "2024-03-05"],
    [segment("invoice_date", "date", "sometime"), {}, "sometime"],
    [segment("invoice_date", "date", "2024-02-30"), {}, "2024-02-30"],
    [segment("invoice_date", "date", null), {}, ""],
    [segment("invoice_date", "date", "2024-12-01T10:00:00"), {}, "2024_12_01"],
    [segment("vendor_name", "text", "Smith-Jones LLC"), {}, "Smith_Jones_LLC"],
    [segment("vendor_name", "text", null), {}, ""],
    [segment("vendor_name", "text", 42), {}, "42"],
    [segment("account_numbers", "text", ["1234", " ", null, "5678 9"]), {}, "1234_5678_9"],
    [segment("correction_indicator", "text", true), {}, "CORRECTED"],
    [segment("correction_indicator", "text", "true"), {}, "CORRECTED"],
    [segment("correction_indicator", "text", "yes"), {}, ""],
    [segment("void_indicator", "text", true), {}, "VOID"],
    [segment("form_name", "text", "k_1_1065"), {}, "K1_1065"],
    [segment("form_name", "text", "1099_int"), {}, "1099INT"],
    [segment("account_type", "text", "money_market"), {}, "Money_Market"],
    [segment("tax_year", "number", 2024), {}, "2024"],
    [segment("tax_year", "number", "2024 "), {}, "2024 "],
    [segment("total_amount", "currency", 1234.5), {}, "1234.50"],
    [{ ...segment("schedule_prefix", "computed", null), formattedValue: "B." }, {}, "B."],
  ])("%j with %j -> %j", (seg, overrides, expected) => {
    const kind = seg.field === "form_name" ? "tax_form" : seg.field === "account_type" ? "bank_statement" : "invoice";
    expect(formatSegmentValue(seg, settings(overrides), kind)).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";

import {
  enumValuesFor,
  isSidecarSchemaCurrent,
  metadataFieldsFor,
  namingConfig,
  schemaVersionFor,
  supportedClassifications,
  taxFormNames,
} from "./document_kinds";

describe("document kinds", () => {
  it("lists the 37 kinds in order, each at schema v1", () => {
    expect(supportedClassifications).toHaveLength(37);
    expect(supportedClassifications.slice(0, 4)).toEqual(["invoice", "bank_statement", "check", "brokerage_statement"]);
    expect(supportedClassifications.at(-1)).toBe("multiform_pdf");
    expect(new Set(supportedClassifications).size).toBe(37);
    for (const kind of supportedClassifications) expect(schemaVersionFor(kind)).toBe("v1");
  });

  it.each([["unknown"], [""], [null], [undefined], ["constructor"], ["__proto__"]])("%j has no schema version", (kind) => {
    expect(schemaVersionFor(kind)).toBeUndefined();
    expect(metadataFieldsFor(kind)).toBeUndefined();
  });

  it.each([
    ["invoice", "v1", true],
    ["invoice", "v2", false],
    ["", "v1", false],
    ["invoice", "", false],
    ["foo", "v1", false],
    ["multiform_pdf", "v1", true],
    [null, null, false],
  ])("isSidecarSchemaCurrent(%j, %j) is %s", (kind, version, expected) => {
    expect(isSidecarSchemaCurrent(kind, version)).toBe(expected);
  });

  it("has a metadata schema for every kind except multiform_pdf", () => {
    const withSchema = supportedClassifications.filter((k) => metadataFieldsFor(k) !== undefined);
    expect(withSchema).toHaveLength(36);
    expect(metadataFieldsFor("multiform_pdf")).toBeUndefined();
  });

  it("keeps fields in schema order with their types and required marks", () => {
    expect(metadataFieldsFor("invoice")?.slice(0, 5)).toEqual([
      { field: "invoice_date", fieldType: "date", required: true },
      { field: "invoice_number", fieldType: "text", required: true },
      { field: "vendor_name", fieldType: "text", required: true },
      { field: "vendor_address", fieldType: "text", required: false },
      { field: "total_amount", fieldType: "currency", required: true },
    ]);
    expect(metadataFieldsFor("invoice")).toHaveLength(17);
    const returnType = metadataFieldsFor("tax_return")?.find((f) => f.field === "return_type");
    expect(returnType).toMatchObject({ fieldType: "text", required: true });
    expect(returnType?.enumValues?.[0]).toBe("1040");
    expect(metadataFieldsFor("tax_form")?.map((f) => f.field)).toContain("beneficiary_name");
    expect(metadataFieldsFor("rental_income_summary")?.find((f) => f.field === "rental_days")?.fieldType).toBe("currency");
  });

  it.each([
    ["bank_statement", "account_type", 8, "checking"],
    ["retirement_statement", "account_type", 10, "401k"],
    ["utility_bill", "usage_unit", 9, "k_wh"],
    ["tax_form", "fiscal_period", 7, "q_1"],
    ["tax_form", "form_name", 99, "w_2"],
  ])("enumValuesFor(%s, %s) gives %i values from %s", (kind, field, count, first) => {
    const values = enumValuesFor(kind, field);
    expect(values).toHaveLength(count);
    expect(values?.[0]).toBe(first);
  });

  it.each([
    ["invoice", "vendor_name"],
    ["invoice", "no_such_field"],
    ["nope", "account_type"],
    ["multiform_pdf", "form_name"],
  ])("enumValuesFor(%s, %s) gives nothing", (kind, field) => {
    expect(enumValuesFor(kind, field)).toBeUndefined();
  });

  it("lists the 99 tax form names in order", () => {
    const names = taxFormNames();
    expect(names).toHaveLength(99);
    expect(new Set(names).size).toBe(99);
    expect(names.slice(0, 3)).toEqual(["w_2", "state_w_2", "w_3"]);
    expect(names.at(-1)).toBe("2848");
  });

  it("is frozen", () => {
    expect(Object.isFrozen(namingConfig)).toBe(true);
    expect(Object.isFrozen(namingConfig.namingTemplates["invoice"]?.segments[0])).toBe(true);
    expect(Object.isFrozen(metadataFieldsFor("invoice"))).toBe(true);
    expect(() => (taxFormNames() as string[]).push("x")).toThrow(TypeError);
  });

  it("carries the generated notice and 21 naming templates", () => {
    expect(Object.keys(namingConfig)).toEqual(["_generated", "schemaVersion", "supportedClassifications", "namingTemplates"]);
    expect(namingConfig._generated).toMatch(/Do not edit/);
    expect(namingConfig.schemaVersion).toBe("v1");
    expect(Object.keys(namingConfig.namingTemplates)).toHaveLength(21);
  });
});

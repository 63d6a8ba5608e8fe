import { describe, expect, it } from "vitest";

import { metadataFieldsFor } from "../kinds/document_kinds";
import { buildAvailableSegments } from "./available_segments";
import { DEFAULT_NAMING_SETTINGS } from "./naming_settings";

describe("buildAvailableSegments", () => {
  it("gives every schema field in order with its value", () => {
    const segments = buildAvailableSegments(metadataFieldsFor("receipt"), { vendor_name: "Cafe Luna", total_amount: 5 }, DEFAULT_NAMING_SETTINGS, "receipt");
    expect(segments.map((s) => s.field)).toEqual(metadataFieldsFor("receipt")?.map((f) => f.field));
    expect(segments[0]).toEqual({ field: "vendor_name", rawValue: "Cafe Luna", formattedValue: "Cafe_Luna", fieldType: "text" });
    expect(segments[1]).toEqual({ field: "vendor_address", rawValue: null, formattedValue: "", fieldType: "text" });
    expect(segments.find((s) => s.field === "total_amount")?.formattedValue).toBe("5.00");
  });

  it("appends the correction and void suffixes for tax forms", () => {
    const segments = buildAvailableSegments(metadataFieldsFor("tax_form"), { correction_indicator: true }, DEFAULT_NAMING_SETTINGS, "tax_form");
    expect(segments.slice(-2)).toEqual([
      { field: "correction_suffix", rawValue: null, formattedValue: "", fieldType: "computed", computedInputs: [{ field: "correction_indicator", value: false }] },
      { field: "void_suffix", rawValue: null, formattedValue: "", fieldType: "computed", computedInputs: [{ field: "void_indicator", value: false }] },
    ]);
    expect(segments.find((s) => s.field === "correction_indicator")?.formattedValue).toBe("CORRECTED");
  });

  it("gives nothing without schema fields", () => {
    expect(buildAvailableSegments(undefined, {}, DEFAULT_NAMING_SETTINGS, "multiform_pdf")).toEqual([]);
  });
});

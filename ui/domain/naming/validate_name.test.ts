import { describe, expect, it } from "vitest";

import { buildAvailableSegments } from "./available_segments";
import { composeRenameProposal } from "./compose_rename";
import { metadataFieldsFor } from "../kinds/document_kinds";
import { DEFAULT_NAMING_SETTINGS } from "./naming_settings";
import type { NameBreakdown, NameSegment } from "./naming_types";
import { isInvalidFilename, validateNameBreakdown } from "./validate_name";

const defaults = DEFAULT_NAMING_SETTINGS;
const text = (field: string, rawValue: unknown): NameSegment => ({ field, rawValue, formattedValue: String(rawValue ?? ""), fieldType: "text" });
const prefix = (formattedValue: string, extra: Partial<NameSegment> = {}): NameSegment => ({
  field: "schedule_prefix",
  rawValue: null,
  formattedValue,
  fieldType: "computed",
  ...extra,
});
const pdf = (segments: NameSegment[], availableSegments?: NameSegment[]): NameBreakdown => ({
  segments,
  extension: ".pdf",
  ...(availableSegments ? { availableSegments } : {}),
});

describe("isInvalidFilename", () => {
  it.each([
    ["", true],
    [".", true],
    ["..", true],
    ["a\u0000b", true],
    ["tab\there", true],
    ["del\u007f", true],
    ["c1\u0085", true],
    ...[..."<>:\"/\\|?*"].map((c) => [`a${c}b.pdf`, true] as [string, boolean]),
    ["Acme_Corp-2024_03_05.pdf", false],
    ["B. 2024-1099INT.pdf", false],
    ["...", false],
    ["Résumé – 2024 (final).pdf", false],
    ["a".repeat(255), false],
    ["a".repeat(256), true],
    ["é".repeat(127) + "a", false],
    ["é".repeat(128), true],
  ])("%j -> %s", (name, expected) => {
    expect(isInvalidFilename(name)).toBe(expected);
  });
});

describe("validateNameBreakdown", () => {
  it("accepts a complete composed invoice", () => {
    const metadata = { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001" };
    const proposal = composeRenameProposal("invoice", metadata, 1, ".pdf", defaults);
    expect(validateNameBreakdown(proposal.breakdown as NameBreakdown, defaults, "invoice")).toEqual([]);
  });

  it("reports no segments as an empty basename", () => {
    expect(validateNameBreakdown(pdf([]), defaults, "invoice")).toEqual([
      { code: "empty_basename" },
      { code: "missing_metadata_for_rename", missingMetadataFields: ["vendor_name", "invoice_date"] },
    ]);
  });

  it("reports blank segments, a stem of only delimiters, once each", () => {
    const breakdown = pdf([text("vendor_name", ""), text("invoice_number", ""), text("invoice_date", null)]);
    expect(validateNameBreakdown(breakdown, defaults, "receipt")).toEqual([
      { code: "empty_enabled_segment", segmentIndex: 0, field: "vendor_name" },
      { code: "empty_enabled_segment", segmentIndex: 1, field: "invoice_number" },
      { code: "empty_enabled_segment", segmentIndex: 2, field: "invoice_date" },
      { code: "stem_only_delimiters" },
      { code: "missing_metadata_for_rename", missingMetadataFields: ["receipt_date"] },
    ]);
  });

  it("reports a blank stem as an empty basename", () => {
    expect(validateNameBreakdown(pdf([text("vendor_name", null)]), defaults, "receipt")).toEqual([
      { code: "empty_enabled_segment", segmentIndex: 0, field: "vendor_name" },
      { code: "empty_basename" },
      { code: "missing_metadata_for_rename", missingMetadataFields: ["receipt_date"] },
    ]);
  });

  it("keeps blanks in a value: sanitising makes them sub-delimiters, not an empty segment", () => {
    const breakdown = pdf([text("vendor_name", " "), { field: "receipt_date", rawValue: "2024-01-02", formattedValue: "", fieldType: "date" }]);
    expect(validateNameBreakdown(breakdown, defaults, "receipt")).toEqual([]);
  });

  it("reports characters a filename cannot hold", () => {
    const breakdown = pdf([text("vendor_name", "What? Inc"), { field: "receipt_date", rawValue: "2024-01-02", formattedValue: "", fieldType: "date" }]);
    expect(validateNameBreakdown(breakdown, defaults, "receipt")).toEqual([{ code: "invalid_filename_characters" }]);
  });

  it("blocks names that a path-separator delimiter would split into folders", () => {
    const slash = { ...defaults, delimiter: "/" };
    const proposal = composeRenameProposal("receipt", { vendor_name: "Cafe", receipt_date: "2024-01-02" }, 1, ".pdf", slash);
    expect(proposal.proposedName).toBe("Cafe/2024_01_02.pdf");
    expect(validateNameBreakdown(proposal.breakdown as NameBreakdown, slash, "receipt")).toEqual([{ code: "invalid_filename_characters" }]);
  });

  it("reports a name longer than a file system allows", () => {
    const breakdown = pdf([text("vendor_name", "x".repeat(300)), { field: "receipt_date", rawValue: "2024-01-02", formattedValue: "", fieldType: "date" }]);
    expect(validateNameBreakdown(breakdown, defaults, "receipt")).toEqual([{ code: "invalid_filename_characters" }]);
  });

  it("reports an unresolved prefix unless typed by hand", () => {
    const segments = [prefix("?."), { field: "tax_year", rawValue: 2024, formattedValue: "2024", fieldType: "number" as const }, text("client_name", "Lee")];
    expect(validateNameBreakdown(pdf(segments), defaults, "tax_organizer")).toEqual([
      { code: "invalid_filename_characters" },
      { code: "unresolved_schedule_prefix", segmentIndex: 0, field: "schedule_prefix" },
    ]);
    const typed = [prefix("Z.", { manualOverride: true }), ...segments.slice(1)];
    expect(validateNameBreakdown(pdf(typed), defaults, "tax_organizer")).toEqual([]);
  });

  it("reports required fields that have no value anywhere in the breakdown", () => {
    const proposal = composeRenameProposal("invoice", { vendor_name: "Acme", invoice_number: "1" }, 1, ".pdf", defaults);
    expect(proposal.status).toBe("missing_required_field");
    const breakdown = proposal.breakdown as NameBreakdown;
    expect(validateNameBreakdown(breakdown, defaults, "invoice")).toEqual([
      { code: "missing_metadata_for_rename", missingMetadataFields: ["invoice_date"] },
    ]);
    const available = buildAvailableSegments(metadataFieldsFor("invoice"), { vendor_name: "Acme", invoice_date: "2024-01-01" }, defaults, "invoice");
    expect(validateNameBreakdown({ ...breakdown, availableSegments: available }, defaults, "invoice")).toEqual([]);
  });

  it("counts a tax year derivable from the breakdown's dates", () => {
    const segments = [prefix("A."), text("charity_name", "Red Cross"), { field: "donation_date", rawValue: "2023-12-31", formattedValue: "", fieldType: "date" as const }];
    expect(validateNameBreakdown(pdf(segments), defaults, "donation_receipt")).toEqual([]);
    const undated = [prefix("A."), text("charity_name", "Red Cross")];
    expect(validateNameBreakdown(pdf(undated), defaults, "donation_receipt")).toEqual([
      { code: "missing_metadata_for_rename", missingMetadataFields: ["tax_year", "donation_date"] },
    ]);
  });

  it("reports the metadata a kind rule still needs", () => {
    const segments = [prefix("A."), { field: "tax_year", rawValue: 2024, formattedValue: "2024", fieldType: "number" as const }, text("taxpayer_name", "Pat")];
    const available = [text("bill_type", "vehicle")];
    expect(validateNameBreakdown(pdf(segments, available), defaults, "tax_bill")).toEqual([
      { code: "missing_metadata_for_rename", missingMetadataFields: ["vehicle_description"] },
    ]);
  });

  describe("tax forms", () => {
    const compose = (metadata: Record<string, unknown>) => {
      const proposal = composeRenameProposal("tax_form", metadata, 1, ".pdf", defaults);
      const available = buildAvailableSegments(metadataFieldsFor("tax_form"), metadata, defaults, "tax_form");
      return { ...(proposal.breakdown as NameBreakdown), availableSegments: available };
    };

    it("accepts a complete form", () => {
      const breakdown = compose({ form_name: "1099_int", tax_year: 2024, issuer_name: "Bank", taxpayer_name: "Pat" });
      expect(validateNameBreakdown(breakdown, defaults, "tax_form")).toEqual([]);
    });

    it("leaves out blank optional segments instead of reporting them", () => {
      const breakdown = compose({ form_name: "1099_int", tax_year: 2024, issuer_name: "Bank" });
      const withBlank = { ...breakdown, segments: [...breakdown.segments, text("state_code", "")] };
      expect(validateNameBreakdown(withBlank, defaults, "tax_form")).toEqual([]);
    });

    it("requires a value in blank prefix, year and form segments", () => {
      const breakdown = pdf([prefix("B."), { field: "tax_year", rawValue: null, formattedValue: "", fieldType: "number" }, text("form_name", "1099_int"), text("issuer_name", "Bank")]);
      expect(validateNameBreakdown(breakdown, defaults, "tax_form")).toEqual([
        { code: "empty_enabled_segment", segmentIndex: 1, field: "tax_year" },
        { code: "missing_metadata_for_rename", missingMetadataFields: ["tax_year"] },
      ]);
    });

    it("requires the identity fields when none has a value", () => {
      const breakdown = pdf([prefix("B."), { field: "tax_year", rawValue: 2024, formattedValue: "", fieldType: "number" }, text("form_name", "1099_int"), text("issuer_name", "")]);
      expect(validateNameBreakdown(breakdown, defaults, "tax_form")).toEqual([
        { code: "empty_enabled_segment", segmentIndex: 3, field: "issuer_name" },
        { code: "missing_metadata_for_rename", missingMetadataFields: ["issuer_name", "taxpayer_name"] },
      ]);
    });

    it("takes identity fields the snapshot marks present, unless they are segments", () => {
      const segments = [prefix("B."), { field: "tax_year", rawValue: 2024, formattedValue: "", fieldType: "number" as const }, text("form_name", "1099_int")];
      const snapshot = { fieldPresent: { taxpayer_name: true } };
      expect(validateNameBreakdown(pdf(segments), defaults, "tax_form", snapshot)).toEqual([]);
      const withSegment = [...segments, text("taxpayer_name", "")];
      expect(validateNameBreakdown(pdf(withSegment), defaults, "tax_form", snapshot)).toEqual([
        { code: "empty_enabled_segment", segmentIndex: 3, field: "taxpayer_name" },
        { code: "missing_metadata_for_rename", missingMetadataFields: ["issuer_name", "taxpayer_name"] },
      ]);
    });

    it("takes the form name from the snapshot when the breakdown has none", () => {
      const segments = [prefix("1."), { field: "tax_year", rawValue: 2024, formattedValue: "", fieldType: "number" as const }, text("issuer_name", "Employer")];
      expect(validateNameBreakdown(pdf(segments), defaults, "tax_form", { form_name: "W-2" })).toEqual([]);
      expect(validateNameBreakdown(pdf(segments), defaults, "tax_form")).toEqual([
        { code: "missing_metadata_for_rename", missingMetadataFields: ["form_name"] },
      ]);
    });

    it("reads a computed segment's inputs as metadata", () => {
      const breakdown = compose({ form_name: "1098", tax_year: 2024, issuer_name: "Bank", property_type: "primary" });
      expect(breakdown.segments[0]?.formattedValue).toBe("A.");
      const issues = validateNameBreakdown({ ...breakdown, availableSegments: [] }, defaults, "tax_form");
      expect(issues).toEqual([]);
    });
  });
});

import { describe, expect, it } from "vitest";

import { DEFAULT_NAMING_SETTINGS } from "../../domain/naming";
import { renameProposal } from "../../test-support/review_plans";
import {
  autoSaveAfterInput,
  availableFieldList,
  changeComputedInput,
  changeValue,
  editorIssues,
  fieldLabel,
  initialEditorState,
  previewFilename,
  saveEditor,
  savedPath,
  serialiseEditor,
  setCustomValue,
  toggleField,
  moveField,
  typeCustomValue,
} from "./editor_state";
import { formNameMatches, jaroWinkler, resolveFormName } from "./form_name_match";

const settings = DEFAULT_NAMING_SETTINGS;

function editorFor(kind: string, metadata: Record<string, unknown>) {
  const operation = renameProposal("/c/doc.pdf", kind, metadata);
  const breakdown = operation.nameBreakdown!;
  const context = { kind, settings };
  return { breakdown, context, state: initialEditorState(breakdown, kind), snapshot: operation.renameCompletenessSnapshot };
}

const invoice = { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001", total_amount: 1234.5 };

describe("the rename metadata editor", () => {
  it("chooses 1098: the prefix asks for the property type, shows ?. until chosen, rental gives E. and saves at once", () => {
    const { breakdown, context, state, snapshot } = editorFor("tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Bank", taxpayer_name: "Pat" });
    const as1098 = changeValue(state, "form_name", "1098", context);
    const prefix = as1098.segments.get("schedule_prefix")!;
    expect(prefix.formattedValue).toBe("?.");
    expect(prefix.computedInputs?.find((i) => i.field === "property_type")?.options).toEqual(["primary", "rental"]);
    expect(editorIssues(as1098, breakdown, context, snapshot).map((i) => i.code)).toContain("unresolved_schedule_prefix");
    const rental = changeComputedInput(as1098, "schedule_prefix", "property_type", "rental", context);
    expect(rental.segments.get("schedule_prefix")!.formattedValue).toBe("E.");
    expect(autoSaveAfterInput(rental, "schedule_prefix", "property_type", "rental")).toBe(true);
    expect(editorIssues(rental, breakdown, context, snapshot)).toEqual([]);
    expect(saveEditor(rental, breakdown, context, snapshot, "/c/doc.pdf")?.path).toBe("/c/E. 2024-1098-Bank-Pat.pdf");
  });

  it.each([
    ["W-2", "w_2"],
    ["w2", "w_2"],
    ["1099-MISC", "1099_misc"],
    ["1098", "1098"],
    ["not a form", undefined],
  ])("resolves the typed form name %s to %s", (typed, form) => {
    expect(resolveFormName(typed)).toBe(form);
  });

  it("lists up to eight similar form names, best first", () => {
    const matches = formNameMatches("W-2");
    expect(matches[0]).toBe("w_2");
    expect(matches.length).toBeLessThanOrEqual(8);
    expect(formNameMatches("")).toEqual([]);
    expect(formNameMatches("zzzzzzzzzzzz")).toEqual([]);
  });

  it.each([
    ["MARTHA", "MARHTA", 0.9611],
    ["DIXON", "DICKSONX", 0.8133],
    ["ABC", "ABC", 1],
    ["", "ABC", 0],
  ])("Jaro-Winkler of %s and %s is %f", (a, b, value) => {
    expect(jaroWinkler(a, b)).toBeCloseTo(value, 4);
  });

  it("takes a custom prefix as a manual override and refuses ?.; off computes it again", () => {
    const { context, state } = editorFor("tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Bank", taxpayer_name: "Pat" });
    const custom = typeCustomValue(setCustomValue(state, "schedule_prefix", true, context), "schedule_prefix", "X.");
    expect(custom.segments.get("schedule_prefix")).toMatchObject({ formattedValue: "X.", manualOverride: true });
    expect(typeCustomValue(custom, "schedule_prefix", "?.").segments.get("schedule_prefix")!.formattedValue).toBe("X.");
    expect(setCustomValue(custom, "schedule_prefix", false, context).segments.get("schedule_prefix")!.formattedValue).toBe("1.");
  });

  it("drops an unticked field from the preview at once and appends it at the end when ticked again", () => {
    const { breakdown, context, state } = editorFor("invoice", invoice);
    expect(previewFilename(state, breakdown, context)).toBe("Acme_Corp-2024_03_05-INV_001-1234.50.pdf");
    const without = toggleField(state, "invoice_number", false);
    expect(previewFilename(without, breakdown, context)).toBe("Acme_Corp-2024_03_05-1234.50.pdf");
    expect(previewFilename(toggleField(without, "invoice_number", true), breakdown, context)).toBe("Acme_Corp-2024_03_05-1234.50-INV_001.pdf");
    expect(previewFilename(moveField(state, 3, 0), breakdown, context)).toBe("1234.50-Acme_Corp-2024_03_05-INV_001.pdf");
  });

  it("derives the tax year from a changed donation date", () => {
    const { context, state } = editorFor("donation_receipt", { organization_name: "Food Bank", donation_amount: 50, donation_date: "2022-06-01" });
    const changed = changeValue(state, "donation_date", "2023-12-31", context);
    const year = changed.segments.get("tax_year");
    if (year !== undefined && year.fieldType === "number") expect(year.rawValue).toBe(2023);
    else expect.fail("a donation receipt offers a tax_year number field");
  });

  it("is dirty exactly while its serialisation differs from the opening one, and refuses to save with issues", () => {
    const { breakdown, context, state, snapshot } = editorFor("invoice", invoice);
    const baseline = serialiseEditor(state);
    const edited = changeValue(state, "vendor_name", "Beta LLC", context);
    expect(serialiseEditor(edited)).not.toBe(baseline);
    expect(serialiseEditor(changeValue(edited, "vendor_name", "Acme Corp", context))).toBe(baseline);
    expect(saveEditor(edited, breakdown, context, snapshot, "/c/old name.pdf")).toMatchObject({ path: "/c/Beta_LLC-2024_03_05-INV_001-1234.50.pdf" });
    const blank = changeValue(state, "vendor_name", "", context);
    expect(editorIssues(blank, breakdown, context, snapshot).map((i) => i.code)).toContain("empty_enabled_segment");
    expect(saveEditor(blank, breakdown, context, snapshot, "/c/doc.pdf")).toBeUndefined();
  });

  it("lists a tax form's fields that belong on its name, and all of them on request", () => {
    const { breakdown, state } = editorFor("tax_form", { form_name: "w_2", tax_year: 2024, issuer_name: "Bank", taxpayer_name: "Pat" });
    const list = availableFieldList(state, breakdown, "tax_form");
    expect(list.fields).not.toContain("form_box_amounts");
    expect(list.fields).not.toContain("correction_indicator");
    expect(list.requiredIdentity).toEqual(["issuer_name", "taxpayer_name"]);
    const all = availableFieldList({ ...state, showAll: true }, breakdown, "tax_form");
    expect(all.fields.length).toBe(list.totalCount);
    expect(list.someHidden).toBe(all.fields.length > list.fields.length);
  });

  it.each([
    ["issuer_name", "tax_form", "Payer / employer (on form)"],
    ["issuer_name", "invoice", "Issuer Name"],
    ["vendorName", "invoice", "Vendor Name"],
    ["address.postal_code", "invoice", "Postal Code"],
  ])("labels %s on %s as %s", (field, kind, label) => {
    expect(fieldLabel(field, kind, () => "Payer / employer (on form)")).toBe(label);
  });

  it.each([
    ["/c/d/old.pdf", "new.pdf", "/c/d/new.pdf"],
    ["/c/Invoice\\2024.pdf", "new.pdf", "/c/new.pdf"],
    ["/c/d/", "new.pdf", "/c/new.pdf"],
    ["old.pdf", "new.pdf", "new.pdf"],
    ["/old.pdf", "new.pdf", "/new.pdf"],
  ])("saves %s renamed to %s as %s", (destination, name, path) => {
    expect(savedPath(destination, name)).toBe(path);
  });
});

// Composing a destination filename from a document's kind and metadata under the naming conventions.

import { joinUnder, parentFolder } from "../../base/paths";
import type { TemplateSegment } from "../kinds/schema_types";
import { finiteNumberOf, isEmptyValue, isPlainObject, isTaxFormKind, isTaxYear, readField, trimmedText, type Metadata } from "./metadata_values";
import { effectiveDelimiter, effectiveSubdelimiter, type NamingSettings } from "./naming_settings";
import { templateSegmentsFor } from "./naming_templates";
import type { ComputedInput, NameBreakdown, NameSegment, RenameProposal } from "./naming_types";
import { formatSegmentValue, isTrueIndicator, sanitizeForFilename } from "./segment_format";
import {
  UNRESOLVED_SCHEDULE_PREFIX,
  deriveTaxYear,
  kindMissingFields,
  resolveSchedulePrefix,
  schedulePrefixForKind,
  taxFormMissingFields,
} from "./tax_naming";

export const LOW_CONFIDENCE_THRESHOLD = 0.7;

/** Segments joined by the delimiter, except a single blank after a computed schedule prefix. */
export function composeStem(segments: readonly NameSegment[], settings: NamingSettings, kind: string | null | undefined): string {
  const delimiter = effectiveDelimiter(settings);
  let stem = "";
  segments.forEach((segment, index) => {
    if (index > 0) {
      const previous = segments[index - 1] as NameSegment;
      stem += previous.fieldType === "computed" && previous.field === "schedule_prefix" ? " " : delimiter;
    }
    stem += formatSegmentValue(segment, settings, kind);
  });
  return stem;
}

export function composeFilename(breakdown: NameBreakdown, settings: NamingSettings, kind: string | null | undefined): string {
  return composeStem(breakdown.segments, settings, kind) + breakdown.extension;
}

/** The source's folder joined with the composed filename; nothing without a source or segments. */
export function destinationForBreakdown(
  sourcePath: string | null | undefined,
  breakdown: NameBreakdown,
  settings: NamingSettings,
  kind: string | null | undefined,
): string | undefined {
  if (!sourcePath || breakdown.segments.length === 0) return undefined;
  return joinUnder(parentFolder(sourcePath), composeFilename(breakdown, settings, kind));
}

interface ComputedResult {
  segment?: NameSegment;
  missing: string[];
  reasons: string[];
  unresolvedPrefix: boolean;
}

const computedSegment = (field: string, formattedValue: string, computedInputs: ComputedInput[]): NameSegment => ({
  field,
  rawValue: null,
  formattedValue,
  fieldType: "computed",
  computedInputs,
});

function schedulePrefixSegment(template: TemplateSegment, metadata: Metadata, kind: string | null | undefined): ComputedResult {
  const form = trimmedText(readField(metadata, "form_name"));
  if (form !== "") {
    const resolution = resolveSchedulePrefix(form, metadata);
    const inputField = resolution.rule?.input;
    const inputs: ComputedInput[] = [{ field: "form_name", value: form }];
    if (inputField) {
      inputs.push({
        field: inputField.field,
        value: trimmedText(readField(metadata, inputField.field)),
        options: inputField.choices.map((c) => c.value),
      });
    }
    const unresolvedPrefix = resolution.status === "unresolved";
    const reasons = !unresolvedPrefix
      ? []
      : inputField
        ? [`Computed segment "schedule_prefix" needs "${inputField.field}" to disambiguate prefix for form "${form}".`]
        : [`Computed segment "schedule_prefix" could not resolve schedule prefix for form "${form}".`];
    return { segment: computedSegment("schedule_prefix", resolution.prefix, inputs), missing: [], reasons, unresolvedPrefix };
  }
  const kindPrefix = schedulePrefixForKind(kind);
  if (kindPrefix !== undefined) {
    return {
      segment: computedSegment("schedule_prefix", kindPrefix, [{ field: "classification", value: kind }]),
      missing: [],
      reasons: [],
      unresolvedPrefix: false,
    };
  }
  const segment = computedSegment("schedule_prefix", UNRESOLVED_SCHEDULE_PREFIX, [{ field: "form_name", value: "" }]);
  if (!template.required) return { segment, missing: [], reasons: [], unresolvedPrefix: true };
  return {
    segment,
    missing: ["form_name"],
    reasons: ['Computed segment "schedule_prefix" requires "form_name" to be present in metadata.'],
    unresolvedPrefix: true,
  };
}

function childNamesSegment(metadata: Metadata, settings: NamingSettings): NameSegment | undefined {
  const children = readField(metadata, "children");
  const names = Array.isArray(children)
    ? children.filter(isPlainObject).map((child) => trimmedText(child["child_name"])).filter((name) => name !== "")
    : [];
  if (names.length === 0) return undefined;
  const text = names.map((name) => sanitizeForFilename(name, settings)).join(effectiveSubdelimiter(settings));
  return computedSegment("child_names_label", text, [{ field: "children", value: children }]);
}

function installmentSegment(metadata: Metadata): NameSegment | undefined {
  const number = finiteNumberOf(readField(metadata, "installment_number"));
  if (number === undefined) return undefined;
  const total = finiteNumberOf(readField(metadata, "total_installments"));
  const inputs: ComputedInput[] = [
    { field: "installment_number", value: readField(metadata, "installment_number") ?? null },
    { field: "total_installments", value: readField(metadata, "total_installments") ?? null },
  ];
  return computedSegment("installment_label", total === undefined ? `${number}` : `${number}of${total}`, inputs);
}

function indicatorSegment(field: string, inputField: string, text: string, metadata: Metadata): NameSegment | undefined {
  const value = readField(metadata, inputField);
  return isTrueIndicator(value) ? computedSegment(field, text, [{ field: inputField, value }]) : undefined;
}

function evaluateComputed(
  template: TemplateSegment,
  metadata: Metadata,
  kind: string | null | undefined,
  settings: NamingSettings,
): ComputedResult {
  const only = (segment: NameSegment | undefined): ComputedResult => ({
    ...(segment ? { segment } : {}),
    missing: [],
    reasons: [],
    unresolvedPrefix: false,
  });
  switch (template.field) {
    case "schedule_prefix":
      return schedulePrefixSegment(template, metadata, kind);
    case "correction_suffix":
      return only(indicatorSegment("correction_suffix", "correction_indicator", "CORRECTED", metadata));
    case "void_suffix":
      return only(indicatorSegment("void_suffix", "void_indicator", "VOID", metadata));
    case "installment_label":
      return only(installmentSegment(metadata));
    case "child_names_label":
      return only(childNamesSegment(metadata, settings));
    default:
      if (!template.required) return only(undefined);
      return {
        missing: [template.field],
        reasons: [`Unknown required computed segment "${template.field}".`],
        unresolvedPrefix: false,
      };
  }
}

/** A field's value for a name; notices fall back to their description, beneficiaries to the taxpayer. */
function nameValueOf(metadata: Metadata, field: string): unknown {
  const value = readField(metadata, field);
  if (!isEmptyValue(value)) return value;
  if (field === "notice_number") return readField(metadata, "notice_description");
  if (field === "beneficiary_name") {
    const taxpayer = readField(metadata, "taxpayer_name");
    if (!isEmptyValue(taxpayer)) return taxpayer;
  }
  return value;
}

/** Empty for a name: no usable value, and for `tax_year` anything but a number above 2000. */
export function isEmptyNameValue(field: string, value: unknown): boolean {
  return isEmptyValue(value) || (field === "tax_year" && !isTaxYear(value));
}

export function composeRenameProposal(
  kind: string | null | undefined,
  metadata: Metadata | null | undefined,
  confidence: number | null | undefined,
  extension: string,
  settings: NamingSettings,
): RenameProposal {
  if (kind === "multiform_pdf") {
    return {
      status: "multiform_pdf",
      breakdown: null,
      proposedName: null,
      reasons: ["Classification is multiform_pdf; the split workflow owns naming for this source."],
      missingFields: [],
    };
  }
  const received: Metadata = isPlainObject(metadata) ? metadata : {};
  const formName = trimmedText(readField(received, "form_name"));
  const templateSegments = templateSegmentsFor(kind, formName);
  if (templateSegments.length === 0) {
    return {
      status: "no_template",
      breakdown: null,
      proposedName: null,
      reasons: [`No naming template registered for classification "${kind || "(none)"}".`],
      missingFields: [],
    };
  }

  const working: Record<string, unknown> = { ...received };
  if (kind && !isTaxYear(readField(working, "tax_year"))) {
    const year = deriveTaxYear(kind, received);
    if (year !== undefined) working["tax_year"] = year;
  }

  const segments: NameSegment[] = [];
  const missing: string[] = [];
  const reasons: string[] = [];
  const addMissing = (field: string) => {
    if (!missing.includes(field)) missing.push(field);
  };
  let unresolvedPrefix = false;

  for (const template of templateSegments) {
    if (template.fieldType === "computed") {
      const result = evaluateComputed(template, working, kind, settings);
      if (result.segment) segments.push(result.segment);
      result.missing.forEach(addMissing);
      reasons.push(...result.reasons);
      unresolvedPrefix ||= result.unresolvedPrefix;
      continue;
    }
    const value = nameValueOf(working, template.field);
    if (isEmptyNameValue(template.field, value)) {
      if (template.required) {
        addMissing(template.field);
        reasons.push(`Required field "${template.field}" is missing from metadata.`);
      }
      continue;
    }
    const segment: NameSegment = { field: template.field, rawValue: value, formattedValue: "", fieldType: template.fieldType };
    segments.push({ ...segment, formattedValue: formatSegmentValue(segment, settings, kind) });
  }

  if (isTaxFormKind(kind)) {
    for (const field of taxFormMissingFields(received, formName)) {
      if (missing.includes(field)) continue;
      addMissing(field);
      reasons.push(`Required for tax_form rename: "${field}" is missing from metadata.`);
    }
  }
  for (const field of kindMissingFields(kind, working)) {
    if (missing.includes(field)) continue;
    addMissing(field);
    reasons.push(`Required for ${kind} rename: "${field}" is missing from metadata.`);
  }

  const breakdown: NameBreakdown = { segments, extension };
  if (unresolvedPrefix) return { status: "unresolved_schedule_prefix", breakdown, proposedName: null, reasons, missingFields: missing };
  if (missing.length > 0) return { status: "missing_required_field", breakdown, proposedName: null, reasons, missingFields: missing };
  const proposedName = composeFilename(breakdown, settings, kind);
  if (typeof confidence === "number" && Number.isFinite(confidence) && confidence < LOW_CONFIDENCE_THRESHOLD) {
    reasons.push(`Envelope confidence ${confidence.toFixed(2)} is below threshold ${LOW_CONFIDENCE_THRESHOLD}.`);
    return { status: "low_confidence", breakdown, proposedName, reasons, missingFields: missing };
  }
  return { status: "ok", breakdown, proposedName, reasons, missingFields: missing };
}

// The rename metadata editor's state and every edit it allows, kept pure: the component only renders it.

import { joinUnder, parentFolder } from "../../base/paths";
import { enumValuesFor } from "../../domain/kinds/document_kinds";
import {
  composeFilename,
  deriveTaxYear,
  formatSegmentValue,
  isTaxFormKind,
  resolveSchedulePrefix,
  schedulePrefixForKind,
  validateNameBreakdown,
  type ComputedInput,
  type NameBreakdown,
  type NameSegment,
  type NamingSettings,
  type RenameCompletenessSnapshot,
  type RenameIssue,
} from "../../domain/naming";
import { finiteNumberOf, isEmptyValue, isPlainObject, trimmedText } from "../../domain/naming/metadata_values";
import { nameFieldsFor } from "../../domain/naming/naming_templates";
import { FORMS_WITHOUT_IDENTITY, UNRESOLVED_SCHEDULE_PREFIX, canonicalFormName, identityFieldsFor, taxFormMissingFields } from "../../domain/naming/tax_naming";
import { isTrueIndicator, sanitizeForFilename } from "../../domain/naming/segment_format";
import { effectiveSubdelimiter } from "../../domain/naming";

export interface EditorState {
  /** The fields that make up the filename, in order. */
  readonly enabled: readonly string[];
  readonly segments: ReadonlyMap<string, NameSegment>;
  readonly showAll: boolean;
}

export interface EditorContext {
  readonly kind: string | undefined;
  readonly settings: NamingSettings;
}

const NEVER_LISTED_ON_TAX_FORMS: ReadonlySet<string> = new Set(["form_box_amounts", "correction_indicator", "void_indicator"]);
const INDICATOR_TEXT: Readonly<Record<string, string>> = { correction_indicator: "CORRECTED", void_indicator: "VOID" };
const SUFFIX_OF_INDICATOR: Readonly<Record<string, string>> = { correction_indicator: "correction_suffix", void_indicator: "void_suffix" };

export const isIndicatorField = (field: string) => field === "correction_indicator" || field === "void_indicator";

function valuesOf(segments: ReadonlyMap<string, NameSegment>): Record<string, unknown> {
  const values: Record<string, unknown> = {};
  for (const segment of segments.values()) {
    if (segment.fieldType === "computed") {
      for (const input of segment.computedInputs ?? []) if (!(input.field in values) || isEmptyValue(values[input.field])) values[input.field] = input.value;
    } else {
      values[segment.field] = segment.rawValue;
    }
  }
  return values;
}

export function formNameOfState(state: EditorState): string {
  const values = valuesOf(state.segments);
  return trimmedText(values["form_name"]);
}

const needsIdentity = (form: string | undefined) => form !== undefined && !FORMS_WITHOUT_IDENTITY.has(form);

/** The enabled keys made to fit a (known) tax form: its name's fields, its identity fields grouped in order. */
export function reconcileEnabled(state: EditorState, kind: string | undefined): EditorState {
  if (!isTaxFormKind(kind)) return state;
  const formName = formNameOfState(state);
  const form = canonicalFormName(formName);
  if (form === undefined) return state;
  const onName = nameFieldsFor(kind, form);
  let enabled = state.enabled.filter((field) => {
    if (NEVER_LISTED_ON_TAX_FORMS.has(field)) return false;
    if (state.segments.get(field)?.fieldType === "computed") return true;
    return state.showAll || onName.has(field);
  });
  if (needsIdentity(form)) {
    const identity = identityFieldsFor(form);
    for (const field of identity) if (state.segments.has(field) && !enabled.includes(field)) enabled.push(field);
    const firstAt = enabled.findIndex((field) => identity.includes(field));
    if (firstAt >= 0) {
      const others = enabled.filter((field) => !identity.includes(field));
      const grouped = identity.filter((field) => enabled.includes(field));
      const before = enabled.slice(0, firstAt).filter((field) => !identity.includes(field)).length;
      enabled = [...others.slice(0, before), ...grouped, ...others.slice(before)];
    }
  }
  return { ...state, enabled };
}

export function initialEditorState(breakdown: NameBreakdown, kind: string | undefined): EditorState {
  const segments = new Map<string, NameSegment>();
  for (const segment of breakdown.availableSegments ?? []) segments.set(segment.field, segment);
  for (const segment of breakdown.segments) segments.set(segment.field, segment);
  return reconcileEnabled({ enabled: breakdown.segments.map((s) => s.field), segments, showAll: false }, kind);
}

/** The dirty check's text: enabled keys and, per enabled segment, its values and computed inputs. */
export function serialiseEditor(state: EditorState): string {
  return JSON.stringify([
    state.enabled,
    state.enabled.map((field) => {
      const s = state.segments.get(field);
      return s
        ? [s.field, s.rawValue ?? null, s.formattedValue, s.manualOverride ?? false, (s.computedInputs ?? []).map((i) => [i.field, i.value ?? null])]
        : null;
    }),
  ]);
}

export interface FieldList {
  readonly fields: readonly string[];
  /** Listed before the tax-form filtering; the "Show all fields" count. */
  readonly totalCount: number;
  readonly someHidden: boolean;
  /** The form's identity fields when it needs them (marked with an asterisk). */
  readonly requiredIdentity: readonly string[];
}

/** The "Available Fields" checkbox list. */
export function availableFieldList(state: EditorState, breakdown: NameBreakdown, kind: string | undefined): FieldList {
  const source = breakdown.availableSegments && breakdown.availableSegments.length > 0 ? breakdown.availableSegments : breakdown.segments;
  const computedInSegments = new Set(breakdown.segments.filter((s) => s.fieldType === "computed").map((s) => s.field));
  let fields = source
    .map((s) => s.field)
    .filter((field) => !computedInSegments.has(field) || field === "correction_suffix" || field === "void_suffix");
  fields = [...new Set(fields)];
  if (!isTaxFormKind(kind)) return { fields, totalCount: fields.length, someHidden: false, requiredIdentity: [] };
  fields = fields.filter((field) => !NEVER_LISTED_ON_TAX_FORMS.has(field));
  const totalCount = fields.length;
  const form = canonicalFormName(formNameOfState(state));
  const onName = nameFieldsFor(kind, form ?? formNameOfState(state));
  const listed = state.showAll
    ? fields
    : fields.filter((field) => onName.has(field) || state.enabled.includes(field) || !isEmptyValue(state.segments.get(field)?.rawValue));
  return { fields: listed, totalCount, someHidden: listed.length < totalCount, requiredIdentity: needsIdentity(form) ? identityFieldsFor(form) : [] };
}

export function toggleField(state: EditorState, field: string, on: boolean): EditorState {
  if (on) return state.enabled.includes(field) ? state : { ...state, enabled: [...state.enabled, field] };
  return { ...state, enabled: state.enabled.filter((f) => f !== field) };
}

export function moveField(state: EditorState, from: number, to: number): EditorState {
  if (from === to || from < 0 || to < 0 || from >= state.enabled.length || to >= state.enabled.length) return state;
  const enabled = [...state.enabled];
  const [moved] = enabled.splice(from, 1);
  enabled.splice(to, 0, moved!);
  return { ...state, enabled };
}

function withSegment(state: EditorState, segment: NameSegment): EditorState {
  const segments = new Map(state.segments);
  segments.set(segment.field, segment);
  return { ...state, segments };
}

/** The tax year derived from all values, written into a `tax_year` number segment when one is found. */
function withDerivedTaxYear(state: EditorState, context: EditorContext): EditorState {
  const year = state.segments.get("tax_year");
  if (!context.kind || year === undefined || year.fieldType !== "number") return state;
  const derived = deriveTaxYear(context.kind, { ...valuesOf(state.segments), tax_year: undefined });
  if (derived === undefined) return state;
  return withSegment(state, { ...year, rawValue: derived, formattedValue: String(derived) });
}

/** A computed segment's value from its inputs. */
function recomputed(segment: NameSegment, state: EditorState, context: EditorContext): NameSegment {
  const inputs: Record<string, unknown> = {};
  for (const input of segment.computedInputs ?? []) inputs[input.field] = input.value;
  let text = segment.formattedValue;
  switch (segment.field) {
    case "schedule_prefix": {
      const formName = trimmedText(state.segments.get("form_name")?.rawValue) || trimmedText(inputs["form_name"]);
      if (formName !== "") text = resolveSchedulePrefix(formName, inputs).prefix;
      else text = schedulePrefixForKind(context.kind) ?? text;
      break;
    }
    case "correction_suffix":
      text = isTrueIndicator(inputs["correction_indicator"]) ? "CORRECTED" : "";
      break;
    case "void_suffix":
      text = isTrueIndicator(inputs["void_indicator"]) ? "VOID" : "";
      break;
    case "installment_label": {
      const number = finiteNumberOf(inputs["installment_number"]);
      const total = finiteNumberOf(inputs["total_installments"]);
      text = number === undefined ? "" : total === undefined ? `${number}` : `${number}of${total}`;
      break;
    }
    case "child_names_label": {
      const children = inputs["children"];
      const names = Array.isArray(children) ? children.filter(isPlainObject).map((c) => trimmedText(c["child_name"])).filter((n) => n !== "") : [];
      text = names.map((name) => sanitizeForFilename(name, context.settings)).join(effectiveSubdelimiter(context.settings));
      break;
    }
  }
  return { ...segment, formattedValue: text };
}

function reformatted(segment: NameSegment, context: EditorContext): NameSegment {
  return { ...segment, formattedValue: formatSegmentValue(segment, context.settings, context.kind) };
}

/** The prefix segment after a new form name: its inputs completed for the new form's rule, its value recomputed. */
function prefixForNewForm(state: EditorState, formName: string, context: EditorContext): EditorState {
  const prefix = state.segments.get("schedule_prefix");
  if (prefix === undefined || prefix.fieldType !== "computed" || prefix.manualOverride) return state;
  const resolution = resolveSchedulePrefix(formName, {});
  const inputs: ComputedInput[] = (prefix.computedInputs ?? []).filter((i) => i.field !== "form_name");
  inputs.unshift({ field: "form_name", value: formName });
  for (const field of resolution.inputFields) {
    if (!inputs.some((i) => i.field === field.field)) inputs.push({ field: field.field, value: "", options: field.choices });
  }
  const next = withSegment(state, { ...prefix, computedInputs: inputs });
  return withSegment(next, recomputed(next.segments.get("schedule_prefix")!, next, context));
}

export function changeValue(state: EditorState, field: string, rawValue: unknown, context: EditorContext): EditorState {
  const segment = state.segments.get(field);
  if (segment === undefined || segment.fieldType === "computed") return state;
  let next = withSegment(state, reformatted({ ...segment, rawValue }, context));
  if (field !== "tax_year") next = withDerivedTaxYear(next, context);
  if (field === "form_name") {
    const formName = trimmedText(rawValue);
    next = prefixForNewForm(next, formName, context);
    if (canonicalFormName(formName) !== undefined) next = reconcileEnabled(next, context.kind);
  }
  return next;
}

/** Ticking CORRECTED or VOID: the indicator's own segment and the suffix that follows from it. */
export function toggleIndicator(state: EditorState, field: string, ticked: boolean, context: EditorContext): EditorState {
  const segment = state.segments.get(field);
  let next = state;
  if (segment !== undefined) next = withSegment(next, { ...segment, rawValue: ticked, formattedValue: ticked ? INDICATOR_TEXT[field] ?? "" : "" });
  const suffixField = SUFFIX_OF_INDICATOR[field];
  const suffix = suffixField ? next.segments.get(suffixField) : undefined;
  if (suffix !== undefined) {
    const inputs = (suffix.computedInputs ?? []).map((i) => (i.field === field ? { ...i, value: ticked } : i));
    next = withSegment(next, recomputed({ ...suffix, computedInputs: inputs }, next, context));
  }
  return withDerivedTaxYear(next, context);
}

export function changeComputedInput(state: EditorState, field: string, inputField: string, value: unknown, context: EditorContext): EditorState {
  const segment = state.segments.get(field);
  if (segment === undefined || segment.fieldType !== "computed") return state;
  const inputs = (segment.computedInputs ?? []).map((i) => (i.field === inputField ? { ...i, value } : i));
  const updated = { ...segment, computedInputs: inputs };
  return withSegment(state, segment.manualOverride ? updated : recomputed(updated, state, context));
}

/** The custom value on: the text as typed (never "?."); off: the value computed from the inputs again. */
export function setCustomValue(state: EditorState, field: string, on: boolean, context: EditorContext): EditorState {
  const segment = state.segments.get(field);
  if (segment === undefined || segment.fieldType !== "computed") return state;
  if (on) return withSegment(state, { ...segment, manualOverride: true });
  const { manualOverride: _dropped, ...rest } = segment;
  return withSegment(state, recomputed(rest, state, context));
}

export function typeCustomValue(state: EditorState, field: string, text: string): EditorState {
  const segment = state.segments.get(field);
  if (segment === undefined || !segment.manualOverride || text === UNRESOLVED_SCHEDULE_PREFIX) return state;
  return withSegment(state, { ...segment, formattedValue: text });
}

/** The name the editor would save: the enabled segments; on tax forms blank segments that need no value left out. */
export function previewBreakdown(state: EditorState, breakdown: NameBreakdown, kind: string | undefined): NameBreakdown {
  let segments = state.enabled.map((field) => state.segments.get(field)).filter((s): s is NameSegment => s !== undefined);
  if (isTaxFormKind(kind)) {
    const values = valuesOf(state.segments);
    const needed = new Set(["schedule_prefix", "tax_year", "form_name", ...taxFormMissingFields(values, trimmedText(values["form_name"]))]);
    segments = segments.filter((s) => s.formattedValue.trim() !== "" || needed.has(s.field));
  }
  return { segments, extension: breakdown.extension, ...(breakdown.availableSegments ? { availableSegments: breakdown.availableSegments } : {}) };
}

export function editorIssues(
  state: EditorState,
  breakdown: NameBreakdown,
  context: EditorContext,
  snapshot: RenameCompletenessSnapshot | undefined,
): RenameIssue[] {
  const preview = previewBreakdown(state, breakdown, context.kind);
  return validateNameBreakdown({ ...preview, availableSegments: [...state.segments.values()] }, context.settings, context.kind, snapshot);
}

export function previewFilename(state: EditorState, breakdown: NameBreakdown, context: EditorContext): string {
  return composeFilename(previewBreakdown(state, breakdown, context.kind), context.settings, context.kind);
}

/** The destination's folder joined with the new name. */
export function savedPath(destination: string, filename: string): string {
  return joinUnder(parentFolder(destination), filename);
}

export interface SaveResult {
  readonly path: string;
  readonly breakdown: NameBreakdown;
}

/** Refused (nothing) while the name has issues. */
export function saveEditor(
  state: EditorState,
  breakdown: NameBreakdown,
  context: EditorContext,
  snapshot: RenameCompletenessSnapshot | undefined,
  destination: string,
): SaveResult | undefined {
  if (editorIssues(state, breakdown, context, snapshot).length > 0) return undefined;
  const preview = previewBreakdown(state, breakdown, context.kind);
  const saved: NameBreakdown = { segments: preview.segments, extension: breakdown.extension };
  return { path: savedPath(destination, composeFilename(saved, context.settings, context.kind)), breakdown: saved };
}

/** Form 1098 saves itself once its property type is chosen and nothing else is missing. */
export function autoSaveAfterInput(state: EditorState, field: string, inputField: string, value: unknown): boolean {
  return field === "schedule_prefix" && inputField === "property_type" && trimmedText(value) !== "" && canonicalFormName(formNameOfState(state)) === "1098";
}

/** The choices of a field with an enumeration, the current value added when it is not among them. */
export function enumChoices(kind: string | undefined, field: string, current: unknown): readonly string[] | undefined {
  const values = enumValuesFor(kind, field);
  if (values === undefined) return undefined;
  const text = trimmedText(current);
  return text !== "" && !values.includes(text) ? [...values, text] : values;
}

const TAX_FORM_LABELLED: ReadonlySet<string> = new Set(["issuer_name", "taxpayer_name", "entity_name", "beneficiary_name", "college_name", "tuition_student_name"]);

/** The label of a field: the catalogue's for a tax form's identity fields, else the key in words. */
export function fieldLabel(field: string, kind: string | undefined, catalogueLabel: (field: string) => string): string {
  if (isTaxFormKind(kind) && TAX_FORM_LABELLED.has(field)) return catalogueLabel(field);
  const key = field.slice(field.lastIndexOf(".") + 1);
  return key
    .replace(/([a-z0-9])([A-Z])/g, "$1 $2")
    .replace(/_/g, " ")
    .split(" ")
    .filter((word) => word !== "")
    .map((word) => word[0]!.toUpperCase() + word.slice(1))
    .join(" ");
}

/** Whether a segment must hold a value to be in the name (a blank one raises the red alert). */
export function segmentNeedsValue(issues: readonly RenameIssue[], field: string): boolean {
  return issues.some((issue) => issue.code === "empty_enabled_segment" && issue.field === field);
}

/** A tax-form field the completeness check still misses although the editor holds a value for it. */
export function renameRequiredMissing(issues: readonly RenameIssue[], field: string, segment: NameSegment | undefined): boolean {
  if (segment === undefined || segment.formattedValue.trim() === "") return false;
  return issues.some((issue) => issue.code === "missing_metadata_for_rename" && issue.missingMetadataFields?.includes(field));
}

export { UNRESOLVED_SCHEDULE_PREFIX };

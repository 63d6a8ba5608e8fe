// Tax document naming rules: schedule prefixes, identity fields, tax-year fallbacks and the metadata a
// tax rename still needs.

import { ownEntry, taxFormNames } from "../kinds/document_kinds";
import { isEmptyValue, isPlainObject, isTaxYear, leadingIsoDate, readField, trimmedText, type Metadata } from "./metadata_values";

export const UNRESOLVED_SCHEDULE_PREFIX = "?.";
export const WORKPAPER_SCHEDULE_PREFIX = "X.";

/** A form's prefix, and for the forms that need more metadata, the field that decides it. */
export interface SchedulePrefixRule {
  readonly form: string;
  readonly prefix: string;
  readonly input?: {
    readonly field: string;
    /** An optional input left empty gives the fallback prefix; a required one leaves the prefix unresolved. */
    readonly optional: boolean;
    readonly choices: readonly { readonly value: string; readonly prefix: string }[];
    /** The prefix for any non-empty value that matches no choice. */
    readonly presencePrefix?: string;
    readonly fallbackPrefix?: string;
  };
}

const PREFIX_GROUPS: readonly (readonly [string, readonly string[]])[] = [
  ["1.", ["w_2", "state_w_2"]],
  ["1.1.", ["1099_cap", "1099_da", "1099_g", "1099_h", "1099_ltc", "1099_qa", "1099_r", "1099_rrb", "1099_sb", "ssa_1099", "w_2_g"]],
  ["2.", ["2441"]],
  ["3.", ["8812"]],
  ["4.", ["8863"]],
  ["5.", ["5695"]],
  ["A.", ["1098", "1098_c", "1098_f", "1098_ma", "1098_q", "8283"]],
  ["B.", ["1099", "1099_div", "1099_int", "1099_oid"]],
  ["C.", ["1099_nec", "8829"]],
  ["D.", ["1099_b", "6781", "8824", "8949"]],
  ["E2.", ["k_1_1041", "k_1_1065", "k_1_1120_s"]],
  ["X.", ["1099_misc"]],
];

const RULES_WITH_INPUT: Readonly<Record<string, SchedulePrefixRule["input"]>> = {
  "1098": {
    field: "property_type",
    optional: false,
    choices: [
      { value: "primary", prefix: "A." },
      { value: "rental", prefix: "E." },
    ],
    fallbackPrefix: "A.",
  },
  "1099_misc": { field: "property_address", optional: true, choices: [], presencePrefix: "E.", fallbackPrefix: "X." },
};

export const SCHEDULE_PREFIX_RULES: readonly SchedulePrefixRule[] = PREFIX_GROUPS.flatMap(([prefix, forms]) =>
  forms.map((form) => {
    const input = ownEntry(RULES_WITH_INPUT, form);
    return input ? { form, prefix, input } : { form, prefix };
  }),
);

/** Forms filed as workpapers, under the prefix "X.". */
export const WORKPAPER_FORMS: readonly string[] = [
  "1040_es", "1042_s", "1095_a", "1095_b", "1095_c", "1098_e", "1098_t", "1099_a", "1099_c", "1099_composite",
  "1099_consolidated", "1099_k", "1099_patr", "1099_q", "1099_s", "1099_sa", "1116", "1310", "2210", "2555", "2848",
  "3921", "3922", "4562", "4797", "4868", "5329", "5498", "5498_esa", "5498_hsa", "5498_qa", "5498_sa", "6251", "7004",
  "7203", "8453", "8582", "8606", "8621", "8821", "8862", "8880", "8889", "8936", "8938", "8962", "8965", "8995", "940",
  "941", "944", "9465", "disability_income", "fbar", "k_2_1065", "k_2_1120_s", "k_3_1065", "k_3_1120_s", "state_1099",
  "w_3", "w_4", "w_9",
];

const KIND_SCHEDULE_PREFIXES: Readonly<Record<string, string>> = {
  childcare_expense: "2.",
  depreciation_schedule: "X.",
  donation_receipt: "A.",
  gambling_statement: "A.",
  medical_expense: "A.",
  rental_income_summary: "E.",
  tax_bill: "A.",
  tax_notice: "X.",
  tax_organizer: "0.",
  tax_payment: "X.",
  tax_return: "X.",
};

const DEFAULT_IDENTITY_FIELDS = ["issuer_name", "taxpayer_name"] as const;
const ENTITY_IDENTITY_FIELDS = ["entity_name", "beneficiary_name"] as const;
const IDENTITY_FIELDS: Readonly<Record<string, readonly string[]>> = {
  "1098_t": ["college_name", "tuition_student_name"],
  k_1_1041: ENTITY_IDENTITY_FIELDS,
  k_1_1065: ENTITY_IDENTITY_FIELDS,
  k_1_1120_s: ENTITY_IDENTITY_FIELDS,
  k_2_1065: ENTITY_IDENTITY_FIELDS,
  k_2_1120_s: ENTITY_IDENTITY_FIELDS,
  k_3_1065: ENTITY_IDENTITY_FIELDS,
  k_3_1120_s: ENTITY_IDENTITY_FIELDS,
};
const EXTRA_NAME_FIELDS: Readonly<Record<string, readonly string[]>> = { "1098": ["property_address"] };
const EXCLUDED_NAME_FIELDS: Readonly<Record<string, readonly string[]>> = {
  w_2: ["account_numbers"],
  state_w_2: ["account_numbers"],
};

/** Forms whose rename needs no identity field. */
export const FORMS_WITHOUT_IDENTITY: ReadonlySet<string> = new Set([
  "1116", "1310", "2210", "2441", "2555", "4562", "4797", "4868", "5329", "5695", "6251", "6781", "7004", "7203", "8283",
  "8582", "8606", "8621", "8812", "8824", "8829", "8862", "8863", "8880", "8889", "8936", "8938", "8949", "8962", "8965",
  "8995", "1099_g",
]);

const TAX_YEAR_FALLBACK_FIELDS: Readonly<Record<string, readonly string[]>> = {
  childcare_expense: ["payment_date", "service_period_end", "service_period_start"],
  depreciation_schedule: ["period_end", "period_start"],
  donation_receipt: ["donation_date", "period_end", "period_start"],
  gambling_statement: ["period_end", "period_start"],
  medical_expense: ["service_date", "service_period_end", "service_period_start"],
  rental_income_summary: ["period_end", "period_start"],
  tax_bill: ["due_date", "period_end", "period_start"],
  tax_notice: ["notice_date"],
  tax_organizer: ["organizer_prepared_date"],
  tax_payment: ["payment_date"],
  tax_return: ["amended_tax_year"],
};

/** A form name reduced for comparison: upper case without whitespace, "-", "_", "(", ")" and "/". */
export function normalizedFormKey(text: string): string {
  return text.toUpperCase().replace(/[\s\-_()/]/gu, "");
}

const formNames: ReadonlySet<string> = new Set(taxFormNames());
const formsByNormalizedKey: ReadonlyMap<string, string> = new Map(taxFormNames().map((f) => [normalizedFormKey(f), f]));
const rulesByNormalizedKey: ReadonlyMap<string, SchedulePrefixRule> = new Map(
  SCHEDULE_PREFIX_RULES.map((rule) => [normalizedFormKey(rule.form), rule]),
);

/** The form key a written form name stands for: W-2, w 2 and W2 all give `w_2`. */
export function canonicalFormName(text: string | null | undefined): string | undefined {
  const trimmed = (text ?? "").trim();
  if (trimmed === "") return undefined;
  if (formNames.has(trimmed)) return trimmed;
  return formsByNormalizedKey.get(normalizedFormKey(trimmed));
}

export type SchedulePrefixStatus = "mapped" | "unresolved" | "workpaper";

export interface SchedulePrefixResolution {
  readonly prefix: string;
  readonly status: SchedulePrefixStatus;
  /** The rule used; none for workpapers and unknown forms. */
  readonly rule?: SchedulePrefixRule;
  /** The rule's input fields with their choices. */
  readonly inputFields: readonly { readonly field: string; readonly choices: readonly string[] }[];
}

const unresolved = (rule?: SchedulePrefixRule): SchedulePrefixResolution => ({
  prefix: UNRESOLVED_SCHEDULE_PREFIX,
  status: "unresolved",
  ...(rule ? { rule } : {}),
  inputFields: rule ? inputFieldsOf(rule) : [],
});

function inputFieldsOf(rule: SchedulePrefixRule): SchedulePrefixResolution["inputFields"] {
  return rule.input ? [{ field: rule.input.field, choices: rule.input.choices.map((c) => c.value) }] : [];
}

export function resolveSchedulePrefix(formName: string | null | undefined, metadata: Metadata | null | undefined): SchedulePrefixResolution {
  const name = (formName ?? "").trim();
  if (name === "") return unresolved();
  const key = normalizedFormKey(name);
  const rule = rulesByNormalizedKey.get(key);
  if (!rule) {
    if (canonicalFormName(name) === undefined) return unresolved();
    return { prefix: WORKPAPER_SCHEDULE_PREFIX, status: "workpaper", inputFields: [] };
  }
  const mapped = (prefix: string): SchedulePrefixResolution => ({ prefix, status: "mapped", rule, inputFields: inputFieldsOf(rule) });
  const input = rule.input;
  if (!input) return mapped(rule.prefix);
  if (!isPlainObject(metadata)) return unresolved(rule);
  const value = trimmedText(readField(metadata, input.field));
  if (value === "") return input.optional ? mapped(input.fallbackPrefix ?? rule.prefix) : unresolved(rule);
  const choice = input.choices.find((c) => c.value.toLowerCase() === value.toLowerCase());
  if (choice) return mapped(choice.prefix);
  return mapped(input.presencePrefix ?? input.fallbackPrefix ?? rule.prefix);
}

/** The prefix every document of a tax kind gets, for kinds other than `tax_form`. */
export function schedulePrefixForKind(kind: string | null | undefined): string | undefined {
  return kind ? ownEntry(KIND_SCHEDULE_PREFIXES, kind) : undefined;
}

/** The fields naming the parties on a form (looked up by the form key as given). */
export function identityFieldsFor(formName: string | null | undefined): readonly string[] {
  return (formName ? ownEntry(IDENTITY_FIELDS, formName) : undefined) ?? DEFAULT_IDENTITY_FIELDS;
}

export function extraNameFieldsFor(formKey: string | null | undefined): readonly string[] {
  return (formKey ? ownEntry(EXTRA_NAME_FIELDS, formKey) : undefined) ?? [];
}

export function excludedNameFieldsFor(formKey: string | null | undefined): readonly string[] {
  return (formKey ? ownEntry(EXCLUDED_NAME_FIELDS, formKey) : undefined) ?? [];
}

/** `tax_year` when it is a number above 2000, else the first usable date or year among the kind's fallbacks. */
export function deriveTaxYear(kind: string | null | undefined, metadata: Metadata | null | undefined): number | undefined {
  const taxYear = readField(metadata, "tax_year");
  if (isTaxYear(taxYear)) return taxYear;
  const fallbacks = (kind ? ownEntry(TAX_YEAR_FALLBACK_FIELDS, kind) : undefined) ?? [];
  for (const field of fallbacks) {
    const value = readField(metadata, field);
    const date = leadingIsoDate(value);
    if (date && date.year > 2000) return date.year;
    if (isTaxYear(value)) return value;
  }
  return undefined;
}

/** The keys a tax-form rename still needs, in order. */
export function taxFormMissingFields(metadata: Metadata | null | undefined, formName: string | null | undefined): string[] {
  const missing: string[] = [];
  const form = canonicalFormName(formName);
  if (form === undefined) missing.push("form_name");
  if (!isTaxYear(readField(metadata, "tax_year"))) missing.push("tax_year");
  if (form !== undefined && !FORMS_WITHOUT_IDENTITY.has(form)) {
    const identity = identityFieldsFor(form);
    if (identity.every((field) => isEmptyValue(readField(metadata, field)))) missing.push(...identity);
  }
  return missing;
}

function hasChildName(children: unknown): boolean {
  return Array.isArray(children) && children.some((child) => isPlainObject(child) && trimmedText(child["child_name"]) !== "");
}

const ESTIMATED_PAYMENT_TYPES: ReadonlySet<string> = new Set(["federal_estimated", "state_estimated", "local_estimated"]);

/** The keys a rename of a `tax_bill`, `childcare_expense` or `tax_payment` still needs, in order. */
export function kindMissingFields(kind: string | null | undefined, metadata: Metadata | null | undefined): string[] {
  const empty = (field: string) => isEmptyValue(readField(metadata, field));
  switch (kind) {
    case "tax_bill": {
      const billType = trimmedText(readField(metadata, "bill_type")).toLowerCase();
      if (billType === "") return ["bill_type"];
      if (billType === "property") return empty("property_address") ? ["property_address"] : [];
      if (billType === "vehicle") return empty("vehicle_description") ? ["vehicle_description"] : [];
      if (billType === "personal_property") return empty("property_address") && empty("jurisdiction_name") ? ["property_address"] : [];
      return [];
    }
    case "childcare_expense": {
      const missing: string[] = [];
      if (empty("provider_name")) missing.push("provider_name");
      if (!hasChildName(readField(metadata, "children"))) missing.push("children");
      return missing;
    }
    case "tax_payment": {
      const paymentType = trimmedText(readField(metadata, "payment_type"));
      if (!ESTIMATED_PAYMENT_TYPES.has(paymentType)) return [];
      const needed = ["fiscal_period", "payment_amount", "tax_year"];
      if (paymentType !== "federal_estimated") needed.push("state_code");
      return needed.filter(empty);
    }
    default:
      return [];
  }
}

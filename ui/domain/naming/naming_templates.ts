// Per-kind naming templates, the tax-form adjustments of their segments and the field aliases.

import { namingConfig, ownEntry } from "../kinds/document_kinds";
import type { NamingTemplate, TemplateSegment } from "../kinds/schema_types";
import { canonicalFormName, excludedNameFieldsFor, extraNameFieldsFor, identityFieldsFor } from "./tax_naming";

export function namingTemplateFor(kind: string | null | undefined): NamingTemplate | undefined {
  return kind ? ownEntry(namingConfig.namingTemplates, kind) : undefined;
}

const templateKinds: readonly string[] = Object.freeze(Object.keys(namingConfig.namingTemplates));

export function kindsWithTemplates(): readonly string[] {
  return templateKinds;
}

/** Requested fields mapped onto a template: the first alias the template contains wins. */
export const FIELD_ALIASES: Readonly<Record<string, readonly string[]>> = Object.freeze({
  invoice_date: ["invoice_date", "receipt_date", "transaction_date", "statement_date", "due_date", "period_end"],
  receipt_date: ["receipt_date", "invoice_date", "transaction_date", "statement_date"],
  invoice_number: ["invoice_number", "reference_number", "check_number"],
  vendor_name: ["vendor_name", "merchant_name", "payee_name", "payer_name", "provider_name"],
  total_amount: ["total_amount", "amount_paid", "balance_due", "subtotal", "payment_amount"],
});

export function aliasesOf(key: string): readonly string[] {
  return ownEntry(FIELD_ALIASES, key) ?? [key];
}

/** A key as the template names it, or nothing when neither it nor an alias is in `fields`. */
export function mapOntoFields(key: string, fields: ReadonlySet<string>): string | undefined {
  if (fields.has(key)) return key;
  return aliasesOf(key).find((alias) => fields.has(alias));
}

/**
 * The tax-form template for one form: the issuer/taxpayer pair becomes the form's identity fields and
 * extra name fields (optional text segments), and the form's excluded fields are dropped.
 */
export function taxFormTemplateSegments(formName: string): TemplateSegment[] {
  const base = namingTemplateFor("tax_form")?.segments ?? [];
  const formKey = canonicalFormName(formName);
  const excluded = new Set(excludedNameFieldsFor(formKey));
  const out: TemplateSegment[] = [];
  for (let i = 0; i < base.length; i++) {
    const segment = base[i] as TemplateSegment;
    if (segment.field === "issuer_name" && base[i + 1]?.field === "taxpayer_name") {
      for (const field of [...identityFieldsFor(formName), ...extraNameFieldsFor(formKey)]) {
        out.push({ field, fieldType: "text", required: false });
      }
      i++;
      continue;
    }
    out.push(segment);
  }
  return out.filter((segment) => !excluded.has(segment.field));
}

/** The template segments a kind's name is built from; tax forms adjusted for the named form. */
export function templateSegmentsFor(kind: string | null | undefined, formName: string): readonly TemplateSegment[] {
  if (kind === "tax_form" && formName !== "") return taxFormTemplateSegments(formName);
  return namingTemplateFor(kind)?.segments ?? [];
}

/** The fields that belong on a name of this kind (and form, for tax forms). */
export function nameFieldsFor(kind: string | null | undefined, formName: string): ReadonlySet<string> {
  return new Set(templateSegmentsFor(kind, formName).map((s) => s.field));
}

// The organisation profile as stored (`org_profile`, `org_domain`) and the checks applied before saving.

import type { OrgSettingsRow } from "../core/orgs/org_settings";

export interface OrgProfile {
  name?: string;
  email?: string;
  phone?: string;
  address?: string;
  website?: string;
}

export interface OrgProfileFields {
  name: string;
  email: string;
  phone: string;
  address: string;
  website: string;
  orgDomain: string;
}

export type Checked = { ok: true; value: string | null } | { ok: false };

const INVALID: Checked = { ok: false };
const E164 = /^\+[1-9]\d{1,14}$/;

/** A phone number in its international form: ok with the number, ok with null for none, or invalid. */
export function validateOrgPhone(value: unknown): Checked {
  if (value === undefined || value === null) return { ok: true, value: null };
  if (typeof value !== "string") return INVALID;
  const text = value.trim();
  if (text === "") return { ok: true, value: null };
  let candidate: string;
  if (text.startsWith("+")) candidate = "+" + text.slice(1).replace(/\D/g, "");
  else if (text.startsWith("00")) candidate = "+" + text.slice(2).replace(/\D/g, "");
  else {
    const digits = text.replace(/\D/g, "");
    if (digits === "") return INVALID;
    candidate = digits.length === 11 && digits.startsWith("1") ? "+" + digits : "+1" + digits;
  }
  return E164.test(candidate) ? { ok: true, value: candidate } : INVALID;
}

const DOMAIN_LABEL = /^[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?$/;

/** A domain name, trimmed and lower-cased: at least two labels of letters, digits and inner hyphens. */
export function validateOrgDomain(value: unknown): Checked {
  if (value === undefined || value === null) return { ok: true, value: null };
  if (typeof value !== "string") return INVALID;
  const text = value.trim().toLowerCase();
  if (text === "") return { ok: true, value: null };
  const labels = text.split(".");
  return labels.length >= 2 && labels.every((label) => DOMAIN_LABEL.test(label)) ? { ok: true, value: text } : INVALID;
}

const TEXT_KEYS = ["name", "email", "address", "website"] as const;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Only non-empty trimmed texts are kept, and the phone only in its international form. */
export function normalizeOrgProfile(value: unknown): OrgProfile {
  if (!isObject(value)) return {};
  const profile: OrgProfile = {};
  for (const key of TEXT_KEYS) {
    const text = value[key];
    if (typeof text === "string" && text.trim() !== "") profile[key] = text.trim();
  }
  const phone = validateOrgPhone(value.phone);
  if (phone.ok && phone.value !== null) profile.phone = phone.value;
  return profile;
}

/** The form state of a settings row (empty texts for what it lacks). */
export function profileFieldsOf(row: Pick<OrgSettingsRow, "org_profile" | "org_domain"> | null | undefined): OrgProfileFields {
  const profile = isObject(row?.org_profile) ? row.org_profile : {};
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return {
    name: text(profile.name),
    email: text(profile.email),
    phone: text(profile.phone),
    address: text(profile.address),
    website: text(profile.website),
    orgDomain: text(row?.org_domain),
  };
}

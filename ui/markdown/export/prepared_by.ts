// The "Prepared By" block at the head of an export: the organisation's logo and contact details.

import { escapeHtml } from "./html_escape";

export interface OrgProfile {
  name?: string | null;
  address?: string | null;
  phone?: string | null;
  email?: string | null;
  website?: string | null;
}

export interface PreparedByData {
  /** The organisation as the page holds it, or none. */
  organization?: { name?: string | null } | null;
  /** The profile from the organisation's settings, or none. */
  profile?: OrgProfile | null;
  /** The logo as a data URL; none when it could not be fetched. */
  logoDataUrl?: string | null;
}

/** A "+1" number of ten digits as "(555) 123-4567"; any other number as stored. */
export function formatPhoneForDisplay(phone: string): string {
  const match = /^\+1(\d{3})(\d{3})(\d{4})$/.exec(phone);
  return match ? `(${match[1]}) ${match[2]}-${match[3]}` : phone;
}

/** The link of a website: only http and https schemes; a bare address gets "https://". */
export function websiteHref(website: string): string | undefined {
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(website);
  if (scheme === null) return `https://${website}`;
  return /^https?$/i.test(scheme[1]!) ? website : undefined;
}

const present = (value: string | null | undefined): value is string => typeof value === "string" && value.trim() !== "";

export const PREPARED_BY_STYLES = `.prepared-by { margin-bottom: 1.5rem; }
.prepared-by-heading { font-size: 2rem; font-weight: 700; margin: 0 0 1rem; }
.prepared-by-org { display: flex; gap: 1.5rem; align-items: stretch; }
.prepared-by-logo img { max-height: 140px; max-width: 220px; width: auto; height: auto; object-fit: contain; }
.prepared-by-contact p { margin: 0 0 0.25rem; text-align: left; }
.prepared-by-name { font-weight: 700; }
.prepared-by a, .prepared-by a:visited { color: #0070f3; text-decoration: underline; }
@media print { .prepared-by a { color: #0070f3; text-decoration: underline; } }
.prepared-by-divider { border: none; border-top: 2px solid #111; margin: 1.5rem 0 2rem; }`;

/** The header's HTML, or undefined when neither an organisation nor a profile exists. */
export function preparedByHtml(data: PreparedByData, heading: string): string | undefined {
  const { organization, profile, logoDataUrl } = data;
  if (!organization && !profile) return undefined;
  const name = present(profile?.name) ? profile.name : (organization?.name?.trim() ?? "");
  const lines: string[] = [];
  if (name !== "") lines.push(`<p class="prepared-by-name">${escapeHtml(name)}</p>`);
  if (present(profile?.address)) {
    const address = profile.address.split(/\r?\n/).map(escapeHtml).join("<br />");
    lines.push(`<p class="prepared-by-address">${address}</p>`);
  }
  if (present(profile?.phone)) {
    lines.push(`<p><a href="tel:${escapeHtml(profile.phone)}">${escapeHtml(formatPhoneForDisplay(profile.phone))}</a></p>`);
  }
  if (present(profile?.email)) {
    lines.push(`<p><a href="mailto:${escapeHtml(profile.email)}">${escapeHtml(profile.email)}</a></p>`);
  }
  if (present(profile?.website)) {
    const href = websiteHref(profile.website);
    if (href !== undefined) lines.push(`<p><a href="${escapeHtml(href)}">${escapeHtml(profile.website)}</a></p>`);
  }
  const logo = present(logoDataUrl)
    ? `<div class="prepared-by-logo"><img src="${escapeHtml(logoDataUrl)}" alt="${escapeHtml(name)}" /></div>`
    : "";
  return (
    `<header class="prepared-by"><h1 class="prepared-by-heading">${escapeHtml(heading)}</h1>` +
    `<div class="prepared-by-org">${logo}<div class="prepared-by-contact">${lines.join("")}</div></div></header>` +
    `<hr class="prepared-by-divider" />`
  );
}

// What an export needs of the organisation: its settings row (profile and sub-delimiter) and its logo as
// inline data, so the export document loads nothing from the network.

import type { OrgSettingsRow } from "../../core/orgs/org_settings";
import type { Organization } from "../../core/orgs/organizations";
import type { OrgProfile, PreparedByData } from "./prepared_by";

/** The settings an export reads. */
export type ExportSettings = Pick<OrgSettingsRow, "org_profile" | "subdelimiter">;

export interface ExportSource {
  settings: ExportSettings | null;
  subDelimiter: string | null;
}

export function profileOf(settings: ExportSettings | null): OrgProfile | null {
  const profile = settings?.org_profile;
  return typeof profile === "object" && profile !== null && !Array.isArray(profile) ? (profile as OrgProfile) : null;
}

export function subDelimiterOf(settings: ExportSettings | null): string | null {
  const value = settings?.subdelimiter;
  return typeof value === "string" ? value : null;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** The logo as a data URL; any failure, or an answer that is no image, means no logo. */
export async function fetchLogoDataUrl(url: string | null | undefined, fetcher: typeof fetch = fetch): Promise<string | null> {
  if (!url) return null;
  try {
    const response = await fetcher(url);
    if (!response.ok) return null;
    const type = (response.headers.get("content-type") ?? "").split(";")[0]!.trim().toLowerCase();
    if (!type.startsWith("image/")) return null;
    return `data:${type};base64,${toBase64(new Uint8Array(await response.arrayBuffer()))}`;
  } catch {
    return null;
  }
}

export async function preparedByData(
  organization: Pick<Organization, "name" | "logo_url"> | null | undefined,
  settings: ExportSettings | null,
  fetcher?: typeof fetch,
): Promise<PreparedByData> {
  return {
    organization: organization ?? null,
    profile: profileOf(settings),
    logoDataUrl: organization ? await fetchLogoDataUrl(organization.logo_url, fetcher) : null,
  };
}

// The organisation's settings row as the backend's migrations define it, and the one way the page reads it.
// A new column is one edit of `OrgSettingsRow` and `ORG_SETTINGS_COLUMNS`; the compiler then names every
// reader, and a test compares the list with the migrations.

import type { SupabaseClient } from "@supabase/supabase-js";

import { captureFailure } from "../telemetry/capture_failure";

export interface OrgSettingsRow {
  org_id: string;
  /** A JSON object (`jsonb`, `{}` by default); its readers check its shape. */
  org_profile: unknown;
  org_domain: string | null;
  logo_path: string | null;
  sidecar_cache_retention: string | null;
  delimiter: string | null;
  subdelimiter: string | null;
  date_format: string | null;
  /** An ISO timestamp. */
  updated_at: string;
}

export type OrgSettingsColumn = keyof OrgSettingsRow;

/** Every column of the row, in the migrations' order. */
export const ORG_SETTINGS_COLUMNS = [
  "org_id",
  "org_profile",
  "org_domain",
  "logo_path",
  "sidecar_cache_retention",
  "delimiter",
  "subdelimiter",
  "date_format",
  "updated_at",
] as const satisfies readonly OrgSettingsColumn[];

/** The `columns` of the organisation's row, or null without a row; a failed read throws. */
export async function readOrgSettings<Column extends OrgSettingsColumn>(
  client: SupabaseClient,
  orgId: string,
  columns: readonly Column[],
): Promise<Pick<OrgSettingsRow, Column> | null> {
  const { data, error } = await client.from("org_settings").select(columns.join(", ")).eq("org_id", orgId).maybeSingle();
  if (error) throw error;
  // The one place the backend's answer becomes the row type: the select names exactly these columns.
  return (data as Pick<OrgSettingsRow, Column> | null) ?? null;
}

/** The whole row, or null when there is none or it cannot be read (the failure is reported). */
export async function loadActiveOrgSettings(client: SupabaseClient, orgId: string): Promise<OrgSettingsRow | null> {
  try {
    return await readOrgSettings(client, orgId, ORG_SETTINGS_COLUMNS);
  } catch (error) {
    captureFailure(error, { feature: "orgs", action: "load-settings" });
    return null;
  }
}

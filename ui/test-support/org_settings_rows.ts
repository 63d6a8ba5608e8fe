// Settings rows for tests, with the values a new row gets from the backend's defaults.

import type { OrgSettingsRow } from "../core/orgs/org_settings";

export function orgSettingsRow(columns: Partial<OrgSettingsRow> = {}): OrgSettingsRow {
  return {
    org_id: "o",
    org_profile: {},
    org_domain: null,
    logo_path: null,
    sidecar_cache_retention: null,
    delimiter: null,
    subdelimiter: null,
    date_format: null,
    updated_at: "2026-01-01T00:00:00Z",
    ...columns,
  };
}

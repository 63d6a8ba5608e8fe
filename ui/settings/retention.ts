// How long desktop installations keep an organisation's sidecars: "never", "forever" or a number of days.

import type { OrgSettingsRow } from "../core/orgs/org_settings";

export const RETENTION_OPTIONS = [
  { value: "never", key: "never" },
  { value: "1d", key: "days1" },
  { value: "3d", key: "days3" },
  { value: "10d", key: "days10" },
  { value: "30d", key: "days30" },
  { value: "forever", key: "forever" },
] as const;

export type RetentionOptionKey = (typeof RETENTION_OPTIONS)[number]["key"];

// The native cache policy holds the day count in 32 bits; a longer count would be saved here and then
// ignored there, so the page refuses it too.
export const MAX_RETENTION_DAYS = 4_294_967_295;

const DAYS = /^[1-9]\d*d$/;

export function isValidRetention(text: string): boolean {
  if (text === "never" || text === "forever") return true;
  if (!DAYS.test(text)) return false;
  return Number(text.slice(0, -1)) <= MAX_RETENTION_DAYS;
}

/** The trimmed text when it is a valid retention, else undefined. */
export function normalizeRetention(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  return isValidRetention(text) ? text : undefined;
}

/** The value a row holds, "never" without one. */
export function retentionOfRow(row: Pick<OrgSettingsRow, "sidecar_cache_retention"> | null | undefined): string {
  const value = row?.sidecar_cache_retention;
  return typeof value === "string" && value !== "" ? value : "never";
}

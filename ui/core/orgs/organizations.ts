// The signed-in user's organisations and which of them is active.

import { isAuthSessionMissingError, type SupabaseClient } from "@supabase/supabase-js";

import { STORAGE_NAMES } from "../../base/storage_names";
import { isReportableAuthError } from "../session/auth_errors";
import { captureFailure } from "../telemetry/capture_failure";
import type { OrgSettingsRow } from "./org_settings";

export type OrgRole = "owner" | "admin" | "member";

export interface Organization {
  id: string;
  name: string;
  created_at: string;
  /** The signed-in user's own membership row. */
  org_members: Array<{ role: OrgRole }>;
  role: OrgRole;
  /** Public address of the logo, null without one. */
  logo_url: string | null;
  [column: string]: unknown;
}

export type OrganizationList =
  | { kind: "ok"; organizations: Organization[] }
  /** The sign-in is no longer valid: the caller signs out. */
  | { kind: "signed-out" }
  /** The list could not be read; this is not the same as having no organisation. */
  | { kind: "failed"; error: unknown };

export const LOGO_BUCKET = "org-logos";

/** The settings columns the list embeds in each organisation (named in the select below). */
type OrgSettingsColumns = Pick<OrgSettingsRow, "logo_path" | "org_profile">;

interface OrgRow {
  id: string;
  name: string;
  created_at: string;
  org_members: Array<{ role: OrgRole }> | { role: OrgRole } | null;
  org_settings: OrgSettingsColumns | OrgSettingsColumns[] | null;
  [column: string]: unknown;
}

const one = <T>(value: T | T[] | null | undefined): T | undefined => (Array.isArray(value) ? value[0] : (value ?? undefined));

function profileName(profile: unknown): string | undefined {
  if (typeof profile !== "object" || profile === null || Array.isArray(profile)) return undefined;
  const name = (profile as Record<string, unknown>)["name"];
  return typeof name === "string" && name.trim() !== "" ? name.trim() : undefined;
}

function toOrganization(client: SupabaseClient, row: OrgRow): Organization {
  const { org_settings, org_members, ...columns } = row;
  const members = Array.isArray(org_members) ? org_members : org_members ? [org_members] : [];
  const settings = one(org_settings);
  const logoPath = settings?.logo_path ?? null;
  return {
    ...columns,
    // The name the settings' profile gives the organisation is the one it goes by; without one, its own.
    name: profileName(settings?.org_profile) ?? columns.name,
    org_members: members,
    role: members[0]?.role ?? "member",
    logo_url: logoPath ? client.storage.from(LOGO_BUCKET).getPublicUrl(logoPath).data.publicUrl : null,
  };
}

/** `action` names the load in reports: "list" for a first load, "refresh" for a focus or visibility reload. */
export async function listOrganizations(client: SupabaseClient, action: "list" | "refresh" = "list"): Promise<OrganizationList> {
  const report = (error: unknown) => captureFailure(error, { feature: "orgs", action });
  let userId: string;
  try {
    const { data, error } = await client.auth.getUser();
    if (error || !data.user) {
      // No session at all, or an expected code, is an ordinary end of the sign-in.
      if (error && isReportableAuthError(error) && !isAuthSessionMissingError(error)) report(error);
      return { kind: "signed-out" };
    }
    userId = data.user.id;
  } catch (error) {
    report(error);
    return { kind: "failed", error };
  }
  const { data, error } = await client
    .from("orgs")
    .select("*, org_members!inner(role), org_settings(logo_path, org_profile)")
    .eq("org_members.user_id", userId)
    .order("created_at", { ascending: true });
  if (error) {
    report(error);
    return { kind: "failed", error };
  }
  return { kind: "ok", organizations: ((data ?? []) as OrgRow[]).map((row) => toOrganization(client, row)) };
}

function localStore(): Storage | undefined {
  try {
    return typeof window !== "undefined" ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

function storedActiveOrgId(): string | null {
  try {
    return localStore()?.getItem(STORAGE_NAMES.activeOrgId) ?? null;
  } catch {
    return null;
  }
}

/** The stored choice when it is still in the list, else the oldest organisation. Nothing is written back. */
export function pickActiveOrganization(organizations: readonly Organization[]): Organization | undefined {
  const stored = storedActiveOrgId();
  return organizations.find((org) => org.id === stored) ?? organizations[0];
}

export function setActiveOrganization(orgId: string): void {
  try {
    localStore()?.setItem(STORAGE_NAMES.activeOrgId, orgId);
  } catch (error) {
    captureFailure(error, { feature: "orgs", action: "set-active" });
  }
}

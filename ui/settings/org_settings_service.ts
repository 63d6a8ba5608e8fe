// Saving an organisation's settings row and its logo. Every answer is a SaveResult whose error is a
// catalogue key of the settings texts or a backend message shown as it is.

import type { SupabaseClient } from "@supabase/supabase-js";

import { readOrgSettings, type OrgSettingsRow } from "../core/orgs/org_settings";
import { captureFailure } from "../core/telemetry/capture_failure";
import { LOGO_BUCKET, newLogoPath, validateLogoFile } from "./logo_file";
import { normalizeOrgProfile, validateOrgDomain } from "./org_profile";
import { normalizeRetention } from "./retention";

export type SaveResult = { success: true; url?: string | null } | { success: false; error: string };

export interface OrgSettingsUpdate {
  org_profile?: unknown;
  org_domain?: string | null;
  sidecar_cache_retention?: string;
  delimiter?: string;
  subdelimiter?: string;
  date_format?: string;
  /** Ignored: the logo path changes only through the logo operations. */
  logo_path?: unknown;
}

export interface SettingsBackend {
  client: SupabaseClient;
  /** The active organisation, undefined without one. */
  orgId: string | undefined;
  report?: (error: unknown, action: "save-naming" | "upload-logo" | "remove-logo") => void;
}

export const SETTINGS_ERRORS = {
  noActiveOrg: "app.settings.naming.noActiveOrg",
  sameDelimiters: "app.settings.naming.delimiterSubdelimiterError",
  invalidOrgDomain: "app.settings.orgProfile.invalidOrgDomain",
  domainAlreadyClaimed: "app.settings.orgProfile.domainAlreadyClaimed",
  invalidRetention: "app.settings.sidecarCache.invalidRetention",
  logoTooLarge: "app.settings.orgProfile.logo.tooLarge",
  logoInvalidType: "app.settings.orgProfile.logo.invalidType",
  logoUploadError: "app.settings.orgProfile.logo.uploadError",
  logoRemoveError: "app.settings.orgProfile.logo.removeError",
  // An update that reached no row: the row is missing or the backend refused the change.
  notSaved: "app.settings.saveFailed",
} as const;

const MESSAGE_PREFIXES = ["app.settings.naming.", "app.settings.orgProfile.", "app.settings.sidecarCache.", "app.settings.saveFailed"];

/** Whether an error of a SaveResult is a catalogue key (else it is shown unchanged). */
export function isSettingsMessageKey(error: string): boolean {
  return MESSAGE_PREFIXES.some((prefix) => error.startsWith(prefix));
}

const fail = (error: string): SaveResult => ({ success: false, error });

function reporter(backend: SettingsBackend) {
  return backend.report ?? ((error: unknown, action: string) => captureFailure(error, { feature: "settings", action }));
}

export async function saveOrgSettings(backend: SettingsBackend, update: OrgSettingsUpdate): Promise<SaveResult> {
  const orgId = backend.orgId;
  if (orgId === undefined) return fail(SETTINGS_ERRORS.noActiveOrg);
  const report = reporter(backend);
  try {
    const { delimiter, subdelimiter } = update;
    if (delimiter !== undefined && subdelimiter !== undefined) {
      if (delimiter === subdelimiter) return fail(SETTINGS_ERRORS.sameDelimiters);
    } else if (delimiter !== undefined || subdelimiter !== undefined) {
      const row = await readOrgSettings(backend.client, orgId, ["delimiter", "subdelimiter"]);
      const other = delimiter !== undefined ? row?.subdelimiter : row?.delimiter;
      if ((delimiter ?? subdelimiter) === other) return fail(SETTINGS_ERRORS.sameDelimiters);
    }

    const columns: Partial<OrgSettingsRow> = {};
    if ("org_profile" in update) columns.org_profile = normalizeOrgProfile(update.org_profile);
    if ("org_domain" in update) {
      const domain = validateOrgDomain(update.org_domain);
      if (!domain.ok) return fail(SETTINGS_ERRORS.invalidOrgDomain);
      columns.org_domain = domain.value;
    }
    if ("sidecar_cache_retention" in update) {
      const retention = normalizeRetention(update.sidecar_cache_retention);
      if (retention === undefined) return fail(SETTINGS_ERRORS.invalidRetention);
      columns.sidecar_cache_retention = retention;
    }
    for (const key of ["delimiter", "subdelimiter", "date_format"] as const) {
      if (update[key] !== undefined) columns[key] = update[key];
    }

    // The row comes back only when the update reached it.
    const { data, error } = await backend.client.from("org_settings").update(columns).eq("org_id", orgId).select("org_id");
    if (error) {
      report(error, "save-naming");
      return fail(error.code === "23505" ? SETTINGS_ERRORS.domainAlreadyClaimed : error.message);
    }
    if (!Array.isArray(data) || data.length === 0) return fail(SETTINGS_ERRORS.notSaved);
    return { success: true };
  } catch (error) {
    report(error, "save-naming");
    return fail(error instanceof Error ? error.message : String(error));
  }
}

export interface LogoFile {
  type: string;
  size: number;
  body: Blob | ArrayBuffer | Uint8Array;
}

function publicUrl(client: SupabaseClient, path: string): string {
  return client.storage.from(LOGO_BUCKET).getPublicUrl(path).data.publicUrl;
}

async function previousLogoPath(backend: SettingsBackend, orgId: string): Promise<string | null> {
  try {
    const value = (await readOrgSettings(backend.client, orgId, ["logo_path"]))?.logo_path;
    return typeof value === "string" && value !== "" ? value : null;
  } catch {
    // Without the old path the old object stays behind; the new logo is still set.
    return null;
  }
}

async function setLogoPath(backend: SettingsBackend, orgId: string, path: string | null): Promise<unknown> {
  const { data, error } = await backend.client
    .from("org_settings")
    .update({ logo_path: path })
    .eq("org_id", orgId)
    .select("logo_path")
    .maybeSingle();
  if (error) return error;
  if (data === null) return new Error("no settings row was updated");
  return null;
}

export async function uploadOrgLogo(backend: SettingsBackend, file: LogoFile, uuid?: () => string): Promise<SaveResult> {
  const check = validateLogoFile(file.type, file.size);
  if (check === "invalidType") return fail(SETTINGS_ERRORS.logoInvalidType);
  if (check === "tooLarge") return fail(SETTINGS_ERRORS.logoTooLarge);
  const orgId = backend.orgId;
  if (orgId === undefined) return fail(SETTINGS_ERRORS.noActiveOrg);
  const report = reporter(backend);
  const bucket = backend.client.storage.from(LOGO_BUCKET);
  try {
    const previous = await previousLogoPath(backend, orgId);
    const path = newLogoPath(orgId, file.type, uuid);
    const uploaded = await bucket.upload(path, file.body, { contentType: file.type, upsert: false });
    if (uploaded.error) {
      report(uploaded.error, "upload-logo");
      return fail(SETTINGS_ERRORS.logoUploadError);
    }
    const failure = await setLogoPath(backend, orgId, path);
    if (failure !== null) {
      await bucket.remove([path]).catch(() => {});
      report(failure, "upload-logo");
      return fail(SETTINGS_ERRORS.logoUploadError);
    }
    if (previous !== null && previous !== path) await bucket.remove([previous]).catch(() => {});
    return { success: true, url: publicUrl(backend.client, path) };
  } catch (error) {
    report(error, "upload-logo");
    return fail(SETTINGS_ERRORS.logoUploadError);
  }
}

export async function removeOrgLogo(backend: SettingsBackend): Promise<SaveResult> {
  const orgId = backend.orgId;
  if (orgId === undefined) return fail(SETTINGS_ERRORS.noActiveOrg);
  const report = reporter(backend);
  try {
    const previous = await previousLogoPath(backend, orgId);
    const failure = await setLogoPath(backend, orgId, null);
    if (failure !== null) {
      report(failure, "remove-logo");
      return fail(SETTINGS_ERRORS.logoRemoveError);
    }
    if (previous !== null) await backend.client.storage.from(LOGO_BUCKET).remove([previous]).catch(() => {});
    return { success: true, url: null };
  } catch (error) {
    report(error, "remove-logo");
    return fail(SETTINGS_ERRORS.logoRemoveError);
  }
}

// The backend keys every backend-facing native command carries: the backend's address and publishable
// key from the build settings, a fresh access token and the organisation.

import type { BackendAccess } from "../../bridge";
import { buildSettings, type BuildSettings } from "../env/build_settings";
import { getFreshAccessToken } from "../session/fresh_access_token";

export interface BackendAccessSources {
  settings?: Pick<BuildSettings, "supabaseUrl" | "supabasePublishableKey">;
  getToken?: () => Promise<string | null>;
}

/** The keys for a command on behalf of `orgId`, or null when nobody is signed in. */
export async function backendAccess(orgId: string, sources: BackendAccessSources = {}): Promise<BackendAccess | null> {
  const settings = sources.settings ?? buildSettings();
  const authToken = await (sources.getToken ?? getFreshAccessToken)();
  if (authToken === null) return null;
  return { supabaseUrl: settings.supabaseUrl, publishableKey: settings.supabasePublishableKey, authToken, orgId };
}

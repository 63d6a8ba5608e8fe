// The one backend client of the page.

import { createClient, type SupabaseClient, type SupportedStorage } from "@supabase/supabase-js";

import { buildSettings } from "../env/build_settings";
import { authSessionStorage } from "./auth_storage";

export interface BackendClientOptions {
  url: string;
  publishableKey: string;
  storage?: SupportedStorage;
}

export function createBackendClient({ url, publishableKey, storage }: BackendClientOptions): SupabaseClient {
  return createClient(url, publishableKey, {
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      flowType: "pkce",
      detectSessionInUrl: false,
      ...(storage !== undefined ? { storage } : {}),
    },
  });
}

let client: SupabaseClient | undefined;

/** The page's backend client, made on first use from the build settings. */
export function backend(): SupabaseClient {
  if (client === undefined) {
    const settings = buildSettings();
    const storage = authSessionStorage();
    client = createBackendClient({
      url: settings.supabaseUrl,
      publishableKey: settings.supabasePublishableKey,
      ...(storage !== undefined ? { storage } : {}),
    });
  }
  return client;
}

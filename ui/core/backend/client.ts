// The one backend client of the page.

import { createClient, type SupabaseClient, type SupportedStorage } from "@supabase/supabase-js";

import { buildSettings } from "../env/build_settings";
import { systemTimers, type TimerSource } from "../../base/timers";
import { BACKEND_ANSWER_TIMEOUT_MS, fetchWithAnswerTimeout } from "./answer_timeout";
import { authSessionStorage } from "./auth_storage";
import { sessionStorageKey } from "../session/stored_session";

export interface BackendClientOptions {
  url: string;
  publishableKey: string;
  storage?: SupportedStorage;
  /** How long a request may wait for the start of its answer. */
  answerTimeoutMs?: number;
  timers?: TimerSource;
  fetch?: typeof fetch;
}

export function createBackendClient({
  url,
  publishableKey,
  storage,
  answerTimeoutMs = BACKEND_ANSWER_TIMEOUT_MS,
  timers = systemTimers,
  fetch: inner,
}: BackendClientOptions): SupabaseClient {
  return createClient(url, publishableKey, {
    global: { fetch: fetchWithAnswerTimeout(inner, answerTimeoutMs, timers) },
    auth: {
      persistSession: true,
      autoRefreshToken: true,
      flowType: "pkce",
      detectSessionInUrl: false,
      // Named here so that the page's start can tell whether a session is stored without this client.
      storageKey: sessionStorageKey(url),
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

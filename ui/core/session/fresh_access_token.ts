// The page's one access-token cache over its backend client.

import { backend } from "../backend/client";
import { captureFailure } from "../telemetry/capture_failure";
import { createAccessTokenCache, type AccessTokenCache } from "./access_token_cache";

let cache: AccessTokenCache | undefined;

function tokenCache(): AccessTokenCache {
  if (cache === undefined) {
    const client = backend();
    const created = createAccessTokenCache({
      auth: client.auth,
      report: (error) => captureFailure(error, { feature: "auth", action: "session-refresh" }),
    });
    client.auth.onAuthStateChange((event) => created.handleAuthEvent(event));
    cache = created;
  }
  return cache;
}

/** A valid access token for a native command or a backend request, or null when signed out. */
export function getFreshAccessToken(): Promise<string | null> {
  return tokenCache().getFreshAccessToken();
}

/** Starts following the auth events before the first token is asked for. */
export function startAccessTokenCache(): void {
  tokenCache();
}

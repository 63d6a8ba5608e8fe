// Access tokens for native commands and backend requests: cached until a minute before they expire,
// refreshed once for all waiting callers, and never handed out after a sign-out.

import type { AuthChangeEvent, Session } from "@supabase/supabase-js";

export const REFRESH_MARGIN_MS = 60_000;
export const DEFAULT_TOKEN_LIFETIME_MS = 3_600_000;

interface SessionAnswer {
  data: { session: Session | null };
  error: unknown;
}

/** The part of the authentication client the cache uses. */
export interface TokenSource {
  refreshSession(): Promise<SessionAnswer>;
  getSession(): Promise<SessionAnswer>;
}

export interface AccessTokenCacheOptions {
  auth: TokenSource;
  /** Milliseconds since the epoch. */
  now?: () => number;
  report?: (error: unknown) => void;
}

export interface AccessTokenCache {
  getFreshAccessToken(): Promise<string | null>;
  handleAuthEvent(event: AuthChangeEvent): void;
}

interface CachedToken {
  token: string;
  expiresAtMs: number;
}

export function createAccessTokenCache({ auth, now = Date.now, report = () => {} }: AccessTokenCacheOptions): AccessTokenCache {
  let cached: CachedToken | null = null;
  let inFlight: Promise<string | null> | null = null;
  let signedOut = false;
  // Moves on every sign-out, so that a refresh started before it cannot fill the cache after it.
  let generation = 0;

  const expiryOf = (session: Session): number =>
    session.expires_at !== undefined ? session.expires_at * 1000 : now() + DEFAULT_TOKEN_LIFETIME_MS;

  const keep = (session: Session): string => {
    cached = { token: session.access_token, expiresAtMs: expiryOf(session) };
    return session.access_token;
  };

  const drop = (): null => {
    cached = null;
    return null;
  };

  const storedSessionToken = async (startedIn: number): Promise<string | null> => {
    let answer: SessionAnswer;
    try {
      answer = await auth.getSession();
      if (answer.error) throw answer.error;
    } catch (error) {
      report(error);
      throw error;
    }
    if (signedOut || generation !== startedIn) return drop();
    const session = answer.data.session;
    // A stored token that has already expired would only make the next command fail.
    if (session?.access_token && (session.expires_at === undefined || session.expires_at * 1000 > now())) {
      return keep(session);
    }
    return drop();
  };

  const refresh = async (): Promise<string | null> => {
    const startedIn = generation;
    let answer: SessionAnswer;
    try {
      answer = await auth.refreshSession();
    } catch (error) {
      answer = { data: { session: null }, error };
    }
    if (answer.error) {
      report(answer.error);
      return storedSessionToken(startedIn);
    }
    const session = answer.data.session;
    if (!session?.access_token || signedOut || generation !== startedIn) return drop();
    return keep(session);
  };

  return {
    getFreshAccessToken() {
      if (cached !== null && now() < cached.expiresAtMs - REFRESH_MARGIN_MS) return Promise.resolve(cached.token);
      if (inFlight === null) {
        const started = refresh().finally(() => {
          if (inFlight === started) inFlight = null;
        });
        inFlight = started;
      }
      return inFlight;
    },
    handleAuthEvent(event) {
      if (event === "SIGNED_OUT") {
        cached = null;
        inFlight = null;
        signedOut = true;
        generation += 1;
      } else if (event === "SIGNED_IN") {
        signedOut = false;
      }
    },
  };
}

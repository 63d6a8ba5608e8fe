import type { Session, User } from "@supabase/supabase-js";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { backend } from "../backend/client";
import { buildSettings } from "../env/build_settings";
import { captureFailure } from "../telemetry/capture_failure";
import { startAccessTokenCache } from "./fresh_access_token";
import { markInitialSessionSettled } from "./initial_session";
import { createSessionService, type SessionService } from "./session_service";

export interface AuthContextValue {
  user: User | null;
  session: Session | null;
  loading: boolean;
  isAuthenticated: boolean;
  signIn(email: string, password: string): Promise<void>;
  signUp(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  resetPassword(email: string): Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function useAuthContext(): AuthContextValue {
  const value = useContext(AuthContext);
  if (value === null) throw new Error("useAuthContext must be used within an AuthProvider");
  return value;
}

function defaultSessionService(): SessionService {
  return createSessionService({
    auth: backend().auth,
    webAppUrl: buildSettings().webAppUrl,
    report: (error) => captureFailure(error, { feature: "auth", action: "session-refresh" }),
  });
}

// One session load per page, however often the provider mounts (StrictMode mounts twice).
let initialSession: Promise<Session | null> | undefined;

export { initialSessionSettled } from "./initial_session";

/**
 * Starts the page's one session load, with the token cache following auth events from before it; the
 * page calls this before it renders, so the stored session is read while the first view is being built.
 */
export function startInitialSessionLoad(service: SessionService = defaultSessionService()): Promise<Session | null> {
  if (initialSession === undefined) {
    startAccessTokenCache();
    initialSession = service.loadInitialSession();
    initialSession.then(markInitialSessionSettled, markInitialSessionSettled);
  }
  return initialSession;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const sessions = useRef<SessionService>();
  sessions.current ??= defaultSessionService();
  const [session, setSession] = useState<Session | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    const current = sessions.current!;
    let active = true;
    let unsubscribe: (() => void) | undefined;
    void startInitialSessionLoad(current).then((restored) => {
      if (!active) return;
      setSession(restored);
      setLoading(false);
      // From now on every auth event sets the session. The subscription's own echo of the current
      // session is no event: the load above has decided on that.
      const { data } = backend().auth.onAuthStateChange((event, next) => {
        if (event === "INITIAL_SESSION") return;
        setSession(event === "SIGNED_OUT" ? null : next);
      });
      unsubscribe = () => data.subscription.unsubscribe();
    });
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, []);

  const signIn = useCallback(async (email: string, password: string) => {
    const next = await sessions.current!.signIn(email, password);
    setSession(next);
  }, []);
  const signUp = useCallback((email: string, password: string) => sessions.current!.signUp(email, password), []);
  const signOut = useCallback(async () => {
    setSession(null);
    await sessions.current!.signOut();
  }, []);
  const resetPassword = useCallback((email: string) => sessions.current!.resetPassword(email), []);

  const value = useMemo<AuthContextValue>(
    () => ({
      user: session?.user ?? null,
      session,
      loading,
      isAuthenticated: session !== null,
      signIn,
      signUp,
      signOut,
      resetPassword,
    }),
    [session, loading, signIn, signUp, signOut, resetPassword],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

// The session's life at the backend: restoring it at start and the four account operations.

import type { Session, SupabaseClient } from "@supabase/supabase-js";

import { systemTimers, type TimerSource } from "../../base/timers";
import { authErrorCode } from "./auth_errors";

export const SESSION_LOAD_TIMEOUT_MS = 10_000;

type Auth = SupabaseClient["auth"];

export interface SessionServiceOptions {
  auth: Auth;
  /** Base of the e-mail redirect links. */
  webAppUrl: string;
  report?: (error: unknown) => void;
  sessionLoadTimeoutMs?: number;
  timers?: TimerSource;
}

export interface SessionService {
  loadInitialSession(): Promise<Session | null>;
  signIn(email: string, password: string): Promise<Session | null>;
  signUp(email: string, password: string): Promise<void>;
  /** Signs out at the backend; the caller clears its own session first. */
  signOut(): Promise<void>;
  resetPassword(email: string): Promise<void>;
}

function redirect(webAppUrl: string, path: string): string {
  return webAppUrl.replace(/\/+$/, "") + path;
}

function timeout(ms: number, timers: TimerSource): { promise: Promise<never>; cancel(): void } {
  let timer: unknown;
  const promise = new Promise<never>((_, reject) => {
    timer = timers.setTimeout(() => reject(new Error("Session load timeout")), ms);
  });
  return { promise, cancel: () => timers.clearTimeout(timer) };
}

export function createSessionService({
  auth,
  webAppUrl,
  report = () => {},
  sessionLoadTimeoutMs = SESSION_LOAD_TIMEOUT_MS,
  timers = systemTimers,
}: SessionServiceOptions): SessionService {
  const signOutQuietly = async () => {
    try {
      await auth.signOut();
    } catch (error) {
      report(error);
    }
  };

  return {
    async loadInitialSession() {
      const timer = timeout(sessionLoadTimeoutMs, timers);
      let answer: Awaited<ReturnType<Auth["getSession"]>>;
      try {
        answer = await Promise.race([auth.getSession(), timer.promise]);
      } catch (error) {
        // A timeout or a thrown failure says nothing about the stored session: keep it for the next start.
        report(error);
        return null;
      } finally {
        timer.cancel();
      }
      if (answer.error) {
        report(answer.error);
        await signOutQuietly();
        return null;
      }
      const session = answer.data.session;
      if (session === null) return null;
      try {
        const { data, error } = await auth.getUser();
        if (error || !data.user) throw error ?? new Error("Restored session has no user");
      } catch (error) {
        report(error);
        await signOutQuietly();
        return null;
      }
      return session;
    },

    async signIn(email, password) {
      const { data, error } = await auth.signInWithPassword({ email, password });
      if (error) throw error;
      return data.session;
    },

    async signUp(email, password) {
      const { error } = await auth.signUp({
        email,
        password,
        options: { emailRedirectTo: redirect(webAppUrl, "/auth/sign-in?confirmed=true") },
      });
      // An address that already has an account looks like a new sign-up, so that accounts cannot be probed.
      const code = authErrorCode(error);
      if (error && code !== "email_exists" && code !== "user_already_exists") throw error;
    },

    async signOut() {
      const { error } = await auth.signOut();
      if (error && authErrorCode(error) !== "session_not_found") throw error;
    },

    async resetPassword(email) {
      const { error } = await auth.resetPasswordForEmail(email, { redirectTo: redirect(webAppUrl, "/auth/update-password") });
      if (error) throw error;
    },
  };
}

import type { Session } from "@supabase/supabase-js";
import { describe, expect, it, vi } from "vitest";

import { createAccessTokenCache, type TokenSource } from "./access_token_cache";

const T0 = 1_700_000_000_000;

function session(token: string, expiresAtMs?: number): Session {
  return {
    access_token: token,
    refresh_token: "r",
    token_type: "bearer",
    expires_in: 3600,
    ...(expiresAtMs !== undefined ? { expires_at: expiresAtMs / 1000 } : {}),
    user: { id: "u" } as Session["user"],
  } as Session;
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

type Answer = Awaited<ReturnType<TokenSource["refreshSession"]>>;
const ok = (s: Session | null): Answer => ({ data: { session: s }, error: null });
const failed = (message: string): Answer => ({ data: { session: null }, error: new Error(message) });

function setup(refreshAnswers: Array<Answer | Promise<Answer>>, stored: Answer | Error = ok(null)) {
  let clock = T0;
  const reports: unknown[] = [];
  const auth = {
    refreshSession: vi.fn(async () => {
      const next = refreshAnswers.shift();
      if (next === undefined) throw new Error("unexpected refresh");
      return next;
    }),
    getSession: vi.fn(async () => {
      if (stored instanceof Error) throw stored;
      return stored;
    }),
  };
  const cache = createAccessTokenCache({ auth, now: () => clock, report: (e) => reports.push(e) });
  return { cache, auth, reports, advance: (ms: number) => (clock += ms) };
}

describe("getFreshAccessToken", () => {
  it("refreshes once, then answers the cached token until a minute before it expires", async () => {
    const { cache, auth, advance } = setup([ok(session("a", T0 + 600_000)), ok(session("b", T0 + 1_200_000))]);
    expect(await cache.getFreshAccessToken()).toBe("a");
    advance(539_999);
    expect(await cache.getFreshAccessToken()).toBe("a");
    expect(auth.refreshSession).toHaveBeenCalledTimes(1);
    advance(1); // exactly expiry - 60 s
    expect(await cache.getFreshAccessToken()).toBe("b");
    expect(auth.refreshSession).toHaveBeenCalledTimes(2);
  });

  it("shares one refresh between simultaneous callers", async () => {
    const gate = deferred<Answer>();
    const { cache, auth } = setup([gate.promise]);
    const both = Promise.all([cache.getFreshAccessToken(), cache.getFreshAccessToken()]);
    gate.resolve(ok(session("a", T0 + 600_000)));
    expect(await both).toEqual(["a", "a"]);
    expect(auth.refreshSession).toHaveBeenCalledTimes(1);
  });

  it("gives a token without an expiry one hour", async () => {
    const { cache, auth, advance } = setup([ok(session("a")), ok(session("b"))]);
    expect(await cache.getFreshAccessToken()).toBe("a");
    advance(3_600_000 - 60_001);
    expect(await cache.getFreshAccessToken()).toBe("a");
    advance(1);
    expect(await cache.getFreshAccessToken()).toBe("b");
    expect(auth.refreshSession).toHaveBeenCalledTimes(2);
  });

  it("answers null when the refresh gives no session", async () => {
    const { cache } = setup([ok(null)]);
    expect(await cache.getFreshAccessToken()).toBeNull();
  });

  it("falls back to the stored session's token when the refresh fails, and reports the failure", async () => {
    const { cache, reports, auth } = setup([failed("offline")], ok(session("stored", T0 + 120_000)));
    expect(await cache.getFreshAccessToken()).toBe("stored");
    expect(reports).toEqual([new Error("offline")]);
    // The fallback is cached like a refreshed token.
    expect(await cache.getFreshAccessToken()).toBe("stored");
    expect(auth.refreshSession).toHaveBeenCalledTimes(1);
  });

  it("treats a thrown refresh like a failed one", async () => {
    const { cache, reports } = setup([Promise.reject(new Error("thrown"))], ok(session("stored", T0 + 120_000)));
    expect(await cache.getFreshAccessToken()).toBe("stored");
    expect(reports).toEqual([new Error("thrown")]);
  });

  it("does not hand out a stored token that has already expired", async () => {
    const { cache } = setup([failed("offline")], ok(session("stale", T0 - 1)));
    expect(await cache.getFreshAccessToken()).toBeNull();
  });

  it("answers null when the refresh fails and nothing is stored", async () => {
    const { cache } = setup([failed("offline")], ok(null));
    expect(await cache.getFreshAccessToken()).toBeNull();
  });

  it("reports and rejects when the stored session cannot be read either", async () => {
    const { cache, reports } = setup([failed("offline")], new Error("storage broken"));
    await expect(cache.getFreshAccessToken()).rejects.toThrow("storage broken");
    expect(reports).toEqual([new Error("offline"), new Error("storage broken")]);
  });

  it("answers null to a refresh under way when the user signs out, and keeps nothing", async () => {
    const gate = deferred<Answer>();
    const { cache, auth } = setup([gate.promise, ok(session("next", T0 + 600_000))]);
    const pending = cache.getFreshAccessToken();
    cache.handleAuthEvent("SIGNED_OUT");
    gate.resolve(ok(session("late", T0 + 600_000)));
    expect(await pending).toBeNull();
    cache.handleAuthEvent("SIGNED_IN");
    expect(await cache.getFreshAccessToken()).toBe("next");
    expect(auth.refreshSession).toHaveBeenCalledTimes(2);
  });

  it("answers null while signed out, even when a stored session is left", async () => {
    const { cache } = setup([failed("no session")], ok(session("old", T0 + 600_000)));
    cache.handleAuthEvent("SIGNED_OUT");
    expect(await cache.getFreshAccessToken()).toBeNull();
  });

  it("drops the cached token at sign-out", async () => {
    const { cache, auth } = setup([ok(session("a", T0 + 600_000)), ok(null)]);
    expect(await cache.getFreshAccessToken()).toBe("a");
    cache.handleAuthEvent("SIGNED_OUT");
    expect(await cache.getFreshAccessToken()).toBeNull();
    expect(auth.refreshSession).toHaveBeenCalledTimes(2);
  });
});

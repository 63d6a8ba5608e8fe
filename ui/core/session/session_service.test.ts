import { createHmac, randomUUID } from "node:crypto";

import type { SupabaseClient } from "@supabase/supabase-js";
import { afterEach, describe, expect, it, vi } from "vitest";

import { control, memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import { createBackendClient } from "../backend/client";
import { createAccessTokenCache } from "./access_token_cache";
import { createSessionService } from "./session_service";

const WEB_APP = "https://app.example.test/";
const clients: SupabaseClient[] = [];

function client(storage = memoryStorage()) {
  const { url, publishableKey } = standInBackend();
  const c = createBackendClient({ url, publishableKey, storage });
  clients.push(c);
  return { c, storage };
}

function service(c: SupabaseClient, reports: unknown[] = []) {
  return createSessionService({ auth: c.auth, webAppUrl: WEB_APP, report: (e) => reports.push(e) });
}

const base64url = (data: string | Buffer) => Buffer.from(data).toString("base64url");

function claimsOf(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}

function signedToken(secret: string, claims: Record<string, unknown>): string {
  const body = `${base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }))}.${base64url(JSON.stringify(claims))}`;
  return `${body}.${createHmac("sha256", secret).update(body).digest("base64url")}`;
}

afterEach(async () => {
  // Stop the clients' refresh timers so that the run can end.
  for (const c of clients.splice(0)) await c.auth.stopAutoRefresh();
});

describe("session against the stand-in backend", () => {
  it("signs the demo user in with e-mail and password and restores the session on the next start", async () => {
    const { demo } = standInBackend();
    const { c, storage } = client();
    const session = await service(c).signIn(demo.email, demo.password);
    expect(session?.user.id).toBe(demo.userId);
    expect(session?.access_token).toBeTruthy();
    expect(storage.entries.size).toBeGreaterThan(0);

    // A new page over the same storage finds the session again.
    const reports: unknown[] = [];
    const next = client(storage).c;
    const restored = await service(next, reports).loadInitialSession();
    expect(restored?.user.id).toBe(demo.userId);
    expect(reports).toEqual([]);
  });

  it("throws a wrong password to the view with the code invalid_credentials", async () => {
    const { demo } = standInBackend();
    const { c } = client();
    await expect(service(c).signIn(demo.email, "wrong-password")).rejects.toMatchObject({ code: "invalid_credentials" });
  });

  it("ends signed out when the restored session's user no longer exists", async () => {
    const { demo, jwtSecret } = standInBackend();
    const { c, storage } = client();
    await service(c).signIn(demo.email, demo.password);
    // The stored session now names a user the backend does not know, with a token it still accepts.
    const [key, raw] = [...storage.entries][0]!;
    const stored = JSON.parse(raw);
    const ghost = randomUUID();
    stored.access_token = signedToken(jwtSecret, { ...claimsOf(stored.access_token), sub: ghost });
    stored.user = { ...stored.user, id: ghost };
    storage.entries.set(key, JSON.stringify(stored));

    const reports: unknown[] = [];
    const restored = await service(client(storage).c, reports).loadInitialSession();
    expect(restored).toBeNull();
    expect(reports).toHaveLength(1);
    expect(storage.entries.has(key)).toBe(false);
  });

  it("gives up the session load after the timeout without signing out", async () => {
    const storage = memoryStorage();
    storage.getItem = () => new Promise(() => {});
    const { c } = client(storage);
    const reports: unknown[] = [];
    const loading = createSessionService({ auth: c.auth, webAppUrl: WEB_APP, report: (e) => reports.push(e), sessionLoadTimeoutMs: 50 });
    const signOut = vi.spyOn(c.auth, "signOut");
    await expect(loading.loadInitialSession()).resolves.toBeNull();
    expect(reports).toEqual([new Error("Session load timeout")]);
    expect(signOut).not.toHaveBeenCalled();
  });

  it("treats a sign-up with an address that already has an account as a sign-up", async () => {
    const { demo } = standInBackend();
    const { c } = client();
    await expect(service(c).signUp(demo.email, "another-password-1")).resolves.toBeUndefined();
  });

  it("sends the e-mail redirects under the web-app address", async () => {
    const email = `new-${Date.now()}@example.test`;
    const { c } = client();
    await service(c).signUp(email, "new-password-1");
    await service(c).resetPassword(email);
    const mail = await control<Array<{ kind: string; email: string; redirectTo: string }>>("mail");
    expect(mail.filter((m) => m.email === email)).toEqual([
      { kind: "signup", email, redirectTo: "https://app.example.test/auth/sign-in?confirmed=true" },
      { kind: "recovery", email, redirectTo: "https://app.example.test/auth/update-password" },
    ]);
  });

  it("signs out at the backend; the next refresh answers null", async () => {
    const { demo } = standInBackend();
    const { c, storage } = client();
    await service(c).signIn(demo.email, demo.password);
    const cache = createAccessTokenCache({ auth: c.auth });
    c.auth.onAuthStateChange((event) => cache.handleAuthEvent(event));
    expect(await cache.getFreshAccessToken()).toBeTruthy();
    await service(c).signOut();
    expect(storage.entries.size).toBe(0);
    expect(await cache.getFreshAccessToken()).toBeNull();
  });

  it("refreshes a token at the backend and hands the new one out", async () => {
    const { demo } = standInBackend();
    const { c } = client();
    const first = await service(c).signIn(demo.email, demo.password);
    const cache = createAccessTokenCache({ auth: c.auth, now: () => (first!.expires_at! - 30) * 1000 });
    const token = await cache.getFreshAccessToken();
    expect(token).toBeTruthy();
    const { data } = await c.auth.getUser(token!);
    expect(data.user?.id).toBe(demo.userId);
  });
});

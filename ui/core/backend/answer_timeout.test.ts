import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";

import type { SupabaseClient } from "@supabase/supabase-js";
import { afterEach, describe, expect, it } from "vitest";

import { en } from "../texts/en";
import { memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import { createTranslator, messagesOf } from "../languages";
import { authErrorMessage } from "../session/auth_errors";
import { createSessionService } from "../session/session_service";
import { BACKEND_ANSWER_TIMEOUT_MS, NoAnswerError, fetchWithAnswerTimeout } from "./answer_timeout";
import { createBackendClient } from "./client";
import { eventually } from "../../test-support/eventually";
import { createManualTimers } from "../../test-support/manual_timers";

const clients: SupabaseClient[] = [];
const servers: Server[] = [];

/** A backend address that takes requests and never answers them. */
async function silentBackend(): Promise<{ url: string; requests: string[] }> {
  const requests: string[] = [];
  const server = createServer((req) => void requests.push(`${req.method} ${req.url}`));
  servers.push(server);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, requests };
}

afterEach(async () => {
  for (const c of clients.splice(0)) await c.auth.stopAutoRefresh();
  for (const s of servers.splice(0)) {
    s.closeAllConnections();
    await new Promise((resolve) => s.close(resolve));
  }
});

describe("a bound on the wait for the backend's answer", () => {
  it("rejects with a network-like error and aborts the request when no answer comes", async () => {
    const timers = createManualTimers();
    let seen: AbortSignal | undefined;
    const never: typeof fetch = (_input, init) => {
      seen = init?.signal ?? undefined;
      return new Promise(() => {});
    };
    const request = fetchWithAnswerTimeout(never, 30_000, timers)("http://127.0.0.1:1/x");
    expect(timers.pendingDelays()).toEqual([30_000]);
    const gaveUp = expect(request).rejects.toBeInstanceOf(NoAnswerError);
    await timers.advance(30_000);
    await gaveUp;
    await expect(request).rejects.toThrow("fetch failed: no answer from the backend within 30 seconds");
    expect(seen?.aborted).toBe(true);
  });

  it("an answer in time clears the timer, and the caller's own abort still reaches the request", async () => {
    const timers = createManualTimers();
    const ok: typeof fetch = async () => new Response("fine");
    const response = await fetchWithAnswerTimeout(ok, 1_000, timers)("http://127.0.0.1:1/x");
    expect(await response.text()).toBe("fine");
    expect(timers.pendingDelays()).toEqual([]);

    let seen: AbortSignal | undefined;
    const caller = new AbortController();
    const never: typeof fetch = (_input, init) => {
      seen = init?.signal ?? undefined;
      return new Promise(() => {});
    };
    void fetchWithAnswerTimeout(never, 1_000, timers)("http://127.0.0.1:1/x", { signal: caller.signal }).catch(() => {});
    caller.abort();
    expect(seen?.aborted).toBe(true);
  });

  it("a sign-in that the backend never answers ends with the connection message", async () => {
    const { publishableKey, demo } = standInBackend();
    const silent = await silentBackend();
    const timers = createManualTimers();
    const c = createBackendClient({ url: silent.url, publishableKey, storage: memoryStorage(), timers });
    clients.push(c);
    const sessions = createSessionService({ auth: c.auth, webAppUrl: "https://app.example.test" });
    const signIn = sessions.signIn(demo.email, demo.password);
    signIn.catch(() => {});
    await eventually(() => expect(silent.requests).toHaveLength(1));
    expect(silent.requests[0]).toMatch(/^POST \/auth\/v1\/token/);
    expect(timers.pendingDelays()).toEqual([BACKEND_ANSWER_TIMEOUT_MS]);
    await timers.advance(BACKEND_ANSWER_TIMEOUT_MS);
    const error = await signIn.then(
      () => undefined,
      (e: unknown) => e,
    );
    expect(authErrorMessage(error, createTranslator("en", messagesOf("en")))).toEqual({
      title: en.auth.error.generic.title,
      text: en.auth.error.network.text,
    });
  });

  it("a session load whose refresh gets no answer ends without a session", async () => {
    const { url, publishableKey, demo } = standInBackend();
    const storage = memoryStorage();
    const first = createBackendClient({ url, publishableKey, storage });
    clients.push(first);
    await first.auth.signInWithPassword({ email: demo.email, password: demo.password });
    await first.auth.stopAutoRefresh();
    // An expired stored session makes the load refresh it, at a backend that never answers (on the same
    // host, so the client finds the stored entry under the same key).
    const silent = await silentBackend();
    const [key, raw] = [...storage.entries][0]!;
    storage.entries.set(key, JSON.stringify({ ...JSON.parse(raw), expires_at: 1 }));

    const timers = createManualTimers();
    const c = createBackendClient({ url: silent.url, publishableKey, storage, timers });
    clients.push(c);
    const reports: unknown[] = [];
    const loading = createSessionService({ auth: c.auth, webAppUrl: "https://app.example.test", report: (e) => reports.push(e), timers })
      .loadInitialSession();
    await eventually(() => expect(silent.requests).toHaveLength(1));
    await timers.advance(BACKEND_ANSWER_TIMEOUT_MS);
    await expect(loading).resolves.toBeNull();
    expect(reports).toHaveLength(1);
  });
});

// Whether the page may have a stored session: only a known empty place answers no, and the place is
// the one where the backend client keeps its session.
import { describe, expect, it } from "vitest";

import { memoryStorage, standInBackend } from "../../test-support/stand_in_backend";
import { createBackendClient } from "../backend/client";
import { mayHaveStoredSession, sessionStorageKey, type SessionStores } from "./stored_session";

const URL_ = "http://127.0.0.1:54321";
const KEY = "sb-127-auth-token";

function stores(inShell: boolean, shell: Record<string, unknown> | Error, local: Record<string, string>): SessionStores & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    inShell,
    readShellStore: async (key) => {
      asked.push(`shell:${key}`);
      if (shell instanceof Error) throw shell;
      return shell[key];
    },
    readLocal: (key) => {
      asked.push(`local:${key}`);
      return local[key] ?? null;
    },
  };
}

describe("sessionStorageKey", () => {
  it.each([
    ["http://127.0.0.1:54321", "sb-127-auth-token"],
    ["https://abcdefgh.backend.example.test", "sb-abcdefgh-auth-token"],
    ["http://localhost:8000/", "sb-localhost-auth-token"],
  ])("of %s is %s", (url, key) => expect(sessionStorageKey(url)).toBe(key));

  it("is where the backend client keeps the session it signs in", async () => {
    const { url, publishableKey, demo } = standInBackend();
    const storage = memoryStorage();
    const client = createBackendClient({ url, publishableKey, storage });
    try {
      const { error } = await client.auth.signInWithPassword({ email: demo.email, password: demo.password });
      expect(error).toBeNull();
      expect(storage.entries.get(sessionStorageKey(url))).toContain("access_token");
      expect(await mayHaveStoredSession(url, stores(false, {}, Object.fromEntries(storage.entries)))).toBe(true);
    } finally {
      await client.auth.stopAutoRefresh();
    }
  });
});

describe("mayHaveStoredSession", () => {
  it.each<[string, boolean, Record<string, unknown> | Error, Record<string, string>, boolean]>([
    ["shell, nothing stored", true, {}, {}, false],
    ["shell, a session stored", true, { [KEY]: '{"access_token":"a"}' }, {}, true],
    ["shell, a session only in local storage (never read there in the shell)", true, {}, { [KEY]: "x" }, false],
    ["shell, another address's session", true, { "sb-other-auth-token": "x" }, {}, false],
    ["shell, the store fails", true, new Error("ebusy"), {}, true],
    ["window, nothing stored", false, {}, {}, false],
    ["window, a session stored", false, {}, { [KEY]: "x" }, true],
  ])("%s: %s", async (_case, inShell, shell, local, expected) => {
    const s = stores(inShell, shell, local);
    expect(await mayHaveStoredSession(URL_, s)).toBe(expected);
    expect(s.asked).toEqual([`${inShell ? "shell" : "local"}:${KEY}`]);
  });

  it.each([undefined, "", "not a url", 5])("answers yes for an address that is no URL (%s), leaving it to the session load", async (url) => {
    expect(await mayHaveStoredSession(url, stores(false, {}, {}))).toBe(true);
  });
});

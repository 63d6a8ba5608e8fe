import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow } from "../../test-support/bridge_doubles";
import type { KvStore } from "../kv_store";
import { authSessionStorage, kvSessionStorage } from "./auth_storage";
import { recordReports } from "../../test-support/recorded_reports";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function memoryKvStore(failing = false) {
  const entries = new Map<string, unknown>();
  const log: string[] = [];
  const check = (what: string) => {
    log.push(what);
    if (failing) throw new Error(`${what} failed`);
  };
  const store: KvStore = {
    async get<T>(key: string) {
      check("get");
      return entries.get(key) as T | undefined;
    },
    async set(key, value) {
      check("set");
      entries.set(key, value);
    },
    async delete(key) {
      check("delete");
      return entries.delete(key);
    },
    async save() {
      check("save");
    },
  };
  return { store, entries, log };
}

describe("the authentication client's storage over the shell store", () => {
  it("saves the store after every change", async () => {
    const { store, entries, log } = memoryKvStore();
    const storage = kvSessionStorage(async () => store);
    await storage.setItem("sb-auth-token", "{}");
    expect(await storage.getItem("sb-auth-token")).toBe("{}");
    await storage.removeItem("sb-auth-token");
    expect(await storage.getItem("sb-auth-token")).toBeNull();
    expect(entries.size).toBe(0);
    // The reads are answered by what was written.
    expect(log).toEqual(["set", "save", "delete", "save"]);
  });

  it("reads a key from the store once, and a read overtaken by a write answers the written value", async () => {
    const { store, entries, log } = memoryKvStore();
    entries.set("sb-auth-token", "stored");
    const storage = kvSessionStorage(async () => store);
    expect(await storage.getItem("sb-auth-token")).toBe("stored");
    expect(await storage.getItem("sb-auth-token")).toBe("stored");
    expect(await storage.getItem("other")).toBeNull();
    expect(await storage.getItem("other")).toBeNull();
    expect(log).toEqual(["get", "get"]);

    // A read in flight while the client writes a new session.
    let release!: () => void;
    const opened = new Promise<void>((resolve) => (release = resolve));
    const slow = kvSessionStorage(async () => {
      await opened;
      return store;
    });
    const reading = slow.getItem("sb-auth-token");
    const writing = slow.setItem("sb-auth-token", "refreshed");
    release();
    await writing;
    expect(await reading).toBe("refreshed");
    expect(await slow.getItem("sb-auth-token")).toBe("refreshed");
    expect(entries.get("sb-auth-token")).toBe("refreshed");
  });

  it("answers null when the store fails, and reports the failure", async () => {
    const reports = recordReports();
    const { store } = memoryKvStore(true);
    const storage = kvSessionStorage(async () => store);
    expect(await storage.getItem("k")).toBeNull();
    await expect(storage.setItem("k", "v")).resolves.toBeUndefined();
    expect(reports.failures("auth", "session-storage")).toEqual([new Error("get failed"), new Error("set failed")]);
  });

  it("keeps the session in the shell's auth.bin, never in local storage", async () => {
    const fake = installFakeWindow((key) => {
      if (key === "plugin:store|load") return 1;
      if (key === "plugin:store|get") return [null, false];
      return null;
    });
    const storage = authSessionStorage()!;
    await storage.setItem("sb-auth-token", "secret");
    expect(fake.calls.map((c) => c.key)).toEqual(["plugin:store|load", "plugin:store|set", "plugin:store|save"]);
    expect(fake.calls[0]?.args).toEqual({ path: "auth.bin", options: { defaults: {} } });
    expect(fake.localStorage.entries.size).toBe(0);
  });

  it("is the window's local storage outside the shell", () => {
    const localStorage = {};
    vi.stubGlobal("window", { localStorage });
    expect(authSessionStorage()).toBe(localStorage);
  });
});

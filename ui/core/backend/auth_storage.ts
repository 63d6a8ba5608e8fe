// Where the authentication client keeps its session: the shell's "auth.bin" store (a private file of the
// current user) inside the shell, the window's local storage elsewhere. Never both: in the shell the
// credentials must not land in local storage.

import type { SupportedStorage } from "@supabase/supabase-js";

import { isNativeShell } from "../../bridge";
import { STORAGE_NAMES } from "../../base/storage_names";
import { isPassingStoreFailure, openKvStore, type KvStore } from "../kv_store";
import { captureFailure } from "../telemetry/capture_failure";

function report(error: unknown): void {
  captureFailure(error, { feature: "auth", action: "session-storage", predicate: (e) => !isPassingStoreFailure(e) });
}

/**
 * Session storage over a key-value store: reads answer null on failure, writes save after each change.
 * The client reads its session before every request, so a key is read from the store once and then
 * answered from memory; this storage's own writes keep that copy current (nothing else writes the
 * store), and a failed read is asked again next time.
 */
export function kvSessionStorage(open: () => Promise<KvStore>): SupportedStorage {
  const known = new Map<string, string | null>();
  // Bumped by every write of a key: a read that started before a write must not bring the old value back.
  const writes = new Map<string, number>();
  const wrote = (key: string, value: string | null) => {
    writes.set(key, (writes.get(key) ?? 0) + 1);
    known.set(key, value);
  };
  return {
    async getItem(key) {
      if (known.has(key)) return known.get(key)!;
      const before = writes.get(key) ?? 0;
      try {
        const value = await (await open()).get(key);
        const text = typeof value === "string" ? value : null;
        if ((writes.get(key) ?? 0) !== before) return known.get(key) ?? null;
        known.set(key, text);
        return text;
      } catch (error) {
        report(error);
        return null;
      }
    },
    async setItem(key, value) {
      wrote(key, value);
      try {
        const store = await open();
        await store.set(key, value);
        await store.save();
      } catch (error) {
        report(error);
      }
    },
    async removeItem(key) {
      wrote(key, null);
      try {
        const store = await open();
        await store.delete(key);
        await store.save();
      } catch (error) {
        report(error);
      }
    },
  };
}

export function authSessionStorage(): SupportedStorage | undefined {
  if (isNativeShell()) return kvSessionStorage(() => openKvStore(STORAGE_NAMES.authStore));
  // Outside the shell the client's default, the window's local storage.
  return typeof window !== "undefined" ? window.localStorage : undefined;
}

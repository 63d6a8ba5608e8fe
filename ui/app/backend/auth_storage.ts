// Where the authentication client keeps its session: the shell's "auth.bin" store (a private file of the
// current user) inside the shell, the window's local storage elsewhere. Never both: in the shell the
// credentials must not land in local storage.

import type { SupportedStorage } from "@supabase/supabase-js";

import { isNativeShell } from "../../bridge";
import { STORAGE_NAMES } from "../storage_names";
import { isPassingStoreFailure, openKvStore, type KvStore } from "../shell/kv_store";
import { captureFailure } from "../telemetry/capture_failure";

function report(error: unknown): void {
  captureFailure(error, { feature: "auth", action: "session-storage", predicate: (e) => !isPassingStoreFailure(e) });
}

/** Session storage over a key-value store: reads answer null on failure, writes save after each change. */
export function kvSessionStorage(open: () => Promise<KvStore>): SupportedStorage {
  return {
    async getItem(key) {
      try {
        const value = await (await open()).get(key);
        return typeof value === "string" ? value : null;
      } catch (error) {
        report(error);
        return null;
      }
    },
    async setItem(key, value) {
      try {
        const store = await open();
        await store.set(key, value);
        await store.save();
      } catch (error) {
        report(error);
      }
    },
    async removeItem(key) {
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

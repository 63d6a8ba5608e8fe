// Whether the page may have a stored session, known before the backend client is loaded: a start
// without one paints the sign-in form at once, a start with one goes on to the workspace.

import { isNativeShell } from "../../bridge/transport";
import { STORAGE_NAMES } from "../../base/storage_names";
import { openKvStore } from "../kv_store";

/** The key under which the backend client keeps its session: the client's own default for the address. */
export function sessionStorageKey(backendUrl: string): string {
  return `sb-${new URL(backendUrl).hostname.split(".")[0]}-auth-token`;
}

export interface SessionStores {
  inShell: boolean;
  readShellStore(key: string): Promise<unknown>;
  readLocal(key: string): string | null;
}

function pageStores(): SessionStores {
  return {
    inShell: isNativeShell(),
    readShellStore: async (key) => (await openKvStore(STORAGE_NAMES.authStore)).get(key),
    readLocal: (key) => window.localStorage.getItem(key),
  };
}

/**
 * False only when the session's place is known to be empty. Anything unsure (an address that is no URL,
 * a store that fails) answers true, and the page's own session load decides.
 */
export async function mayHaveStoredSession(backendUrl: unknown, stores: SessionStores = pageStores()): Promise<boolean> {
  try {
    if (typeof backendUrl !== "string") return true;
    const key = sessionStorageKey(backendUrl);
    const stored = stores.inShell ? await stores.readShellStore(key) : stores.readLocal(key);
    return stored !== undefined && stored !== null;
  } catch {
    return true;
  }
}

// Whether the sidebar is collapsed, remembered per machine in local storage. A first start, a storage that
// cannot be read and a page without a window all read as collapsed.

import { useSyncExternalStore } from "react";

import { STORAGE_NAMES } from "../../base/storage_names";

const KEY = STORAGE_NAMES.sidebarCollapsed;

// A value that local storage refused to keep; it holds for the life of the page.
let held: boolean | undefined;
const subscribers = new Set<() => void>();

function storage(): Storage | undefined {
  try {
    return typeof window !== "undefined" ? window.localStorage : undefined;
  } catch {
    return undefined;
  }
}

export function readSidebarCollapsed(): boolean {
  if (typeof window === "undefined") return true;
  if (held !== undefined) return held;
  try {
    const stored = storage()?.getItem(KEY) ?? null;
    return stored === null || stored === "true";
  } catch {
    return true;
  }
}

function notify(): void {
  for (const subscriber of [...subscribers]) subscriber();
}

export function toggleSidebarCollapsed(): void {
  const next = !readSidebarCollapsed();
  try {
    const store = storage();
    if (store === undefined) throw new Error("no local storage");
    store.setItem(KEY, next ? "true" : "false");
    held = undefined;
  } catch {
    held = next;
  }
  notify();
}

function subscribe(onChange: () => void): () => void {
  subscribers.add(onChange);
  // Another window of the same origin changed the stored value.
  const onStorage = (event: StorageEvent) => {
    if (event.key === KEY || event.key === null) onChange();
  };
  window.addEventListener("storage", onStorage);
  return () => {
    subscribers.delete(onChange);
    window.removeEventListener("storage", onStorage);
  };
}

export function useSidebarCollapsed(): { isCollapsed: boolean; toggleCollapse: () => void } {
  const isCollapsed = useSyncExternalStore(subscribe, readSidebarCollapsed, () => true);
  return { isCollapsed, toggleCollapse: toggleSidebarCollapsed };
}

/** For tests: forgets a value held in memory, as a new page load would. */
export function forgetHeldSidebarState(): void {
  held = undefined;
}

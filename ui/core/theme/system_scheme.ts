// Whether the operating system asks for a dark appearance, and changes of that wish.

import { DARK_SCHEME_QUERY } from "./theme";

function darkQuery(): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  return window.matchMedia(DARK_SCHEME_QUERY);
}

export function systemPrefersDark(): boolean {
  return darkQuery()?.matches ?? false;
}

/** Calls `onChange` with the new wish whenever it changes; answers the unsubscribe function. */
export function watchSystemScheme(onChange: (prefersDark: boolean) => void): () => void {
  const query = darkQuery();
  if (query === null) return () => {};
  const listener = (event: MediaQueryListEvent) => onChange(event.matches);
  query.addEventListener("change", listener);
  return () => query.removeEventListener("change", listener);
}

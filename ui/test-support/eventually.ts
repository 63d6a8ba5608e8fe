// Waiting for a condition that other work brings about: the stand-in's answers, its realtime channel,
// promise chains of the code under test. vitest's own waitFor gives up after one second, which a loaded
// two-core machine misses; the bound here only limits how long a real failure takes to show.

import { vi } from "vitest";

export const EVENTUALLY_TIMEOUT_MS = 10_000;

export interface EventuallyOptions {
  timeout?: number;
  interval?: number;
}

/** Runs `check` until it neither throws nor rejects, for at most `timeout` milliseconds. */
export function eventually<T>(check: () => T | Promise<T>, options: EventuallyOptions = {}): Promise<T> {
  return vi.waitFor(check, { timeout: EVENTUALLY_TIMEOUT_MS, interval: 20, ...options });
}

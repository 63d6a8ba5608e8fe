// A clock for tests: timers fire only when the test says so.

import type { Timers } from "../core/backend/answer_timeout";

export interface ManualTimers extends Timers {
  /** Timers set and not yet fired or cleared, with their delays. */
  pending(): number[];
  /** Fires every pending timer. */
  fireAll(): void;
}

export function manualTimers(): ManualTimers {
  let next = 1;
  const timers = new Map<number, { callback: () => void; ms: number }>();
  return {
    setTimeout(callback, ms) {
      const id = next++;
      timers.set(id, { callback, ms });
      return id;
    },
    clearTimeout(handle) {
      timers.delete(handle as number);
    },
    pending: () => [...timers.values()].map((t) => t.ms),
    fireAll() {
      const due = [...timers.values()];
      timers.clear();
      for (const t of due) t.callback();
    },
  };
}

/** Waits (on the real clock, briefly) until `condition` holds. */
export async function until(condition: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 500; i++) {
    if (condition()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`timed out waiting for ${what}`);
}

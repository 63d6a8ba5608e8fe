// A timer source that moves only when a test says so. Callbacks due within an advance run in time
// order, and the promises they start settle before the next one runs.

import type { TimerHandle, TimerSource } from "../base/timers";

interface Scheduled {
  id: number;
  at: number;
  every?: number;
  callback: () => void;
}

export interface ManualTimers extends TimerSource {
  /** Moves the clock forward by `ms`, running every callback that falls due on the way. */
  advance(ms: number): Promise<void>;
  /** The delays, from their scheduling, of the one-shot timers still waiting. */
  pendingDelays(): number[];
  pendingCount(): number;
}

/** Lets promise chains started by a callback (and their answers from the network) run on. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await new Promise<void>((resolve) => setImmediate(resolve));
}

export function createManualTimers(start = 1_000_000): ManualTimers {
  let now = start;
  let nextId = 1;
  const scheduled = new Map<number, Scheduled & { from: number }>();

  const add = (callback: () => void, ms: number, every?: number): TimerHandle => {
    const id = nextId++;
    scheduled.set(id, { id, at: now + Math.max(0, ms), callback, from: now, ...(every !== undefined ? { every } : {}) });
    return id;
  };
  const clear = (handle: TimerHandle) => void scheduled.delete(handle as number);

  return {
    now: () => now,
    setTimeout: (callback, ms) => add(callback, ms),
    clearTimeout: clear,
    setInterval: (callback, ms) => add(callback, ms, Math.max(1, ms)),
    clearInterval: clear,
    async advance(ms) {
      const end = now + ms;
      await settle();
      for (;;) {
        const due = [...scheduled.values()].filter((timer) => timer.at <= end).sort((a, b) => a.at - b.at || a.id - b.id)[0];
        if (due === undefined) break;
        now = due.at;
        if (due.every !== undefined) due.at += due.every;
        else scheduled.delete(due.id);
        due.callback();
        await settle();
      }
      now = end;
    },
    pendingDelays: () => [...scheduled.values()].filter((timer) => timer.every === undefined).map((timer) => timer.at - timer.from),
    pendingCount: () => scheduled.size,
  };
}

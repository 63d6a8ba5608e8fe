// A bound on how long the page waits for the backend to start answering a request. Without it a request
// that gets no answer leaves a sign-in, a session check or a save waiting for ever.

import { systemTimers, type TimerSource } from "../../base/timers";

export const BACKEND_ANSWER_TIMEOUT_MS = 30_000;

/** Rejected with when no answer came in time; the text reads as a network failure everywhere it is shown. */
export class NoAnswerError extends TypeError {
  constructor(ms: number) {
    super(`fetch failed: no answer from the backend within ${Math.round(ms / 1000)} seconds`);
    this.name = "NoAnswerError";
  }
}

/**
 * `start()`'s outcome, or the error `timedOut()` returns when none came within `ms`; an outcome after that
 * is dropped. A `start` that throws rejects like one whose promise does.
 */
export function settleWithin<T>(start: () => Promise<T>, ms: number, timers: TimerSource, timedOut: () => unknown): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const timer = timers.setTimeout(() => {
      if (settled) return;
      settled = true;
      reject(timedOut());
    }, ms);
    const finish = (outcome: () => void) => {
      timers.clearTimeout(timer);
      if (settled) return;
      settled = true;
      outcome();
    };
    let pending: Promise<T>;
    try {
      pending = start();
    } catch (error) {
      pending = Promise.reject(error);
    }
    pending.then(
      (value) => finish(() => resolve(value)),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}

/**
 * `fetch` that rejects with NoAnswerError when the answer's headers have not arrived within `ms` and
 * then aborts the request. A body that has begun to arrive (a stream) is not cut.
 */
export function fetchWithAnswerTimeout(
  inner: typeof fetch = (...args) => globalThis.fetch(...args),
  ms: number = BACKEND_ANSWER_TIMEOUT_MS,
  timers: TimerSource = systemTimers,
): typeof fetch {
  return (input, init) => {
    const controller = new AbortController();
    const callerSignal = init?.signal ?? (input instanceof Request ? input.signal : undefined);
    if (callerSignal) {
      if (callerSignal.aborted) controller.abort(callerSignal.reason);
      else callerSignal.addEventListener("abort", () => controller.abort(callerSignal.reason), { once: true });
    }
    return settleWithin(() => inner(input, { ...init, signal: controller.signal }), ms, timers, () => {
      controller.abort();
      return new NoAnswerError(ms);
    });
  };
}

// Events from the native side. The shell hands every window its events in batches, a JSON text of
// `[name, payload]` records, to window.__ONDREL_EVENTS__, which gives each to window.__ONDREL_EVENT__(name,
// payload); listeners live here, in the page.

import { systemTimers, type TimerSource } from "../base/timers";
import { invoke, isNativeShell } from "./transport";

export interface NativeEvent<T> {
  event: string;
  payload: T;
}

export type EventCallback<T> = (event: NativeEvent<T>) => void;
export type UnlistenFn = () => void;

declare global {
  interface Window {
    __ONDREL_EVENT__?: (event: string, payload: unknown) => void;
    __ONDREL_EVENTS__?: (batch: string) => Promise<void>;
  }
}

const listeners = new Map<string, Set<EventCallback<unknown>>>();

export function dispatchNativeEvent(event: string, payload: unknown): void {
  const callbacks = listeners.get(event);
  if (callbacks === undefined) return;
  for (const callback of [...callbacks]) {
    try {
      callback({ event, payload });
    } catch (error) {
      console.error(`[bridge] listener of ${event} failed`, error);
    }
  }
}

/** How long a batch's answer waits for a frame on a page that paints none (hidden, or not painting). */
export const BATCH_FRAME_BOUND_MS = 100;

export interface BatchFrames {
  readonly timers: TimerSource;
  /** The window's next animation frame; absent where there is none. */
  readonly requestFrame?: (callback: () => void) => void;
}

const windowFrames: BatchFrames = {
  timers: systemTimers,
  requestFrame: (callback) => {
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => callback());
  },
};

/**
 * Takes one batch from the shell: each event goes to the page's event entry in order (the entry is looked
 * up for each, so a wrapper put in place meanwhile sees the rest), and the answer comes at the next frame,
 * which paints what they changed, or after a bound when none comes. The shell sends the next batch only
 * after this answer, so a page that fell behind shows a long run's progress in painted steps instead of
 * taking the whole run, its outcome included, in one task that nothing is painted between.
 */
export function takeNativeEventBatch(batch: string, frames: BatchFrames = windowFrames): Promise<void> {
  let records: unknown;
  try {
    records = JSON.parse(batch);
  } catch (error) {
    console.error("[bridge] a batch of native events could not be read", error);
    return Promise.resolve();
  }
  if (Array.isArray(records)) {
    for (const record of records) {
      if (!Array.isArray(record) || typeof record[0] !== "string") continue;
      const entry = typeof window === "undefined" ? undefined : window.__ONDREL_EVENT__;
      if (typeof entry !== "function") break;
      try {
        entry(record[0], record[1]);
      } catch (error) {
        console.error(`[bridge] event ${record[0]} failed`, error);
      }
    }
  }
  return new Promise((resolve) => {
    const bound = frames.timers.setTimeout(resolve, BATCH_FRAME_BOUND_MS);
    frames.requestFrame?.(() => {
      frames.timers.clearTimeout(bound);
      resolve();
    });
  });
}

function installEntryPoint(): void {
  if (typeof window === "undefined") return;
  if (window.__ONDREL_EVENT__ !== dispatchNativeEvent) window.__ONDREL_EVENT__ = dispatchNativeEvent;
  if (window.__ONDREL_EVENTS__ !== takeNativeEventBatch) window.__ONDREL_EVENTS__ = takeNativeEventBatch;
}

// From the page's start: the shell's batches are answered even before anything listens, and a wrapper of the
// event entry put in place before then still gets its events.
installEntryPoint();

export function listen<T = unknown>(event: string, callback: EventCallback<T>): Promise<UnlistenFn> {
  installEntryPoint();
  let set = listeners.get(event);
  if (set === undefined) {
    set = new Set();
    listeners.set(event, set);
  }
  const entry = callback as EventCallback<unknown>;
  set.add(entry);
  return Promise.resolve(() => unlisten(event, entry));
}

export function unlisten(event: string, callback: EventCallback<unknown>): void {
  const set = listeners.get(event);
  if (set === undefined) return;
  set.delete(callback);
  if (set.size === 0) listeners.delete(event);
}

export function listenerCount(event: string): number {
  return listeners.get(event)?.size ?? 0;
}

/** Native events the page listens to. The file-bank progress events are not among them on purpose. */
export const NATIVE_EVENTS = {
  fsPlanStepProgress: "fs-plan-step-progress",
  organizeExecutionCompleted: "organize-execution-completed",
  organizeExecutionFailed: "organize-execution-failed",
  organizeExecutionTimedOut: "organize-execution-timed-out",
  pdfEditCompleted: "pdf-edit-completed",
} as const;

/**
 * Sends an event on the shell's bus, which delivers it to every window, this one included. Outside the
 * shell it reaches this page's own listeners only.
 */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  if (isNativeShell()) {
    await invoke("plugin:event|emit", { event, payload });
    return;
  }
  dispatchNativeEvent(event, payload);
}

/**
 * Listens until the returned function is called. A registration that completes after that is removed
 * at once, so a view that unmounted early leaves no listener behind.
 */
export function listenUntilStopped<T = unknown>(event: string, callback: EventCallback<T>): () => void {
  let stopped = false;
  let stop: UnlistenFn | undefined;
  void listen(event, callback).then((unlistenFn) => {
    if (stopped) unlistenFn();
    else stop = unlistenFn;
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

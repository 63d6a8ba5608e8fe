// Events from the native side. The shell calls window.__ONDREL_EVENT__(name, payload) in every window;
// listeners live here, in the page.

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

function installEntryPoint(): void {
  if (typeof window !== "undefined" && window.__ONDREL_EVENT__ !== dispatchNativeEvent) {
    window.__ONDREL_EVENT__ = dispatchNativeEvent;
  }
}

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

// Events from the native side. The shell calls window.__ONDREL_EVENT__(name, payload) in every window;
// listeners live here, in the page.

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

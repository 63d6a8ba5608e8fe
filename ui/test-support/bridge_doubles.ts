// Stand-ins for the window's bridge handler and session storage in tests.

import { vi } from "vitest";

import type { BridgeMessage } from "../bridge/transport";

/** A Storage over a Map; `failing` makes every access throw. */
export class MemoryStorage implements Storage {
  readonly entries = new Map<string, string>();
  failing = false;

  private check() {
    if (this.failing) throw new Error("storage unavailable");
  }
  get length() {
    this.check();
    return this.entries.size;
  }
  clear() {
    this.check();
    this.entries.clear();
  }
  getItem(key: string) {
    this.check();
    return this.entries.get(key) ?? null;
  }
  key(index: number) {
    this.check();
    return [...this.entries.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.check();
    this.entries.delete(key);
  }
  setItem(key: string, value: string) {
    this.check();
    this.entries.set(key, value);
  }
}

export interface FakeWindow {
  calls: Array<{ key: string; args: unknown }>;
  sessionStorage: MemoryStorage;
  localStorage: MemoryStorage;
}

/**
 * Installs a window whose native handler answers each command with `answer(key, args)` (or the value it
 * resolves with); a thrown or rejected value becomes the command's error answer.
 */
export function installFakeWindow(answer: (key: string, args: Record<string, unknown>) => unknown = () => null): FakeWindow {
  const calls: FakeWindow["calls"] = [];
  const postMessage = vi.fn(async (message: BridgeMessage) => {
    const args = JSON.parse(message.args) as Record<string, unknown>;
    calls.push({ key: message.key, args });
    try {
      // An answer may take its time, as a native command does.
      return JSON.stringify({ ok: true, value: (await answer(message.key, args)) ?? null });
    } catch (error) {
      return JSON.stringify({ ok: false, error });
    }
  });
  const fake = { calls, sessionStorage: new MemoryStorage(), localStorage: new MemoryStorage() };
  vi.stubGlobal("window", { webkit: { messageHandlers: { ondrel: { postMessage } } }, ...fake });
  return fake;
}

/**
 * In a window that stays (jsdom), installs only the native handler: each command is recorded and answered
 * with `answer(key, args)`; a thrown value becomes the command's error answer. Remove with `delete window.webkit`.
 */
export function installBridgeHandler(answer: (key: string, args: Record<string, unknown>) => unknown = () => null): FakeWindow["calls"] {
  const calls: Array<{ key: string; args: Record<string, unknown> }> = [];
  window.webkit = {
    messageHandlers: {
      ondrel: {
        postMessage: async ({ key, args }: BridgeMessage) => {
          const parsed = JSON.parse(args) as Record<string, unknown>;
          calls.push({ key, args: parsed });
          try {
            return JSON.stringify({ ok: true, value: answer(key, parsed) ?? null });
          } catch (error) {
            return JSON.stringify({ ok: false, error });
          }
        },
      },
    },
  };
  return calls;
}

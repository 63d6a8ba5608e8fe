// A desktop shell for page tests in a DOM: the bridge handler on the real window, with a store service
// that keeps "user-settings.json" in a Map. Store reads can be held back to test what happens meanwhile.

import type { BridgeMessage } from "../bridge/transport";

export interface FakeSettingsShell {
  file: Map<string, unknown>;
  /** Lets held-back `get` answers through. */
  release(): void;
  /** Makes the named store commands fail. */
  failing: Set<string>;
  remove(): void;
}

export function installSettingsShell(initial: Record<string, unknown> = {}, { holdReads = false } = {}): FakeSettingsShell {
  const file = new Map(Object.entries(initial));
  const failing = new Set<string>();
  let released = !holdReads;
  const waiting: Array<() => void> = [];
  const gate = () => (released ? Promise.resolve() : new Promise<void>((resolve) => waiting.push(resolve)));

  const postMessage = async ({ key, args }: BridgeMessage) => {
    const parsed = JSON.parse(args) as Record<string, unknown>;
    const command = key.replace("plugin:store|", "");
    if (failing.has(command)) return JSON.stringify({ ok: false, error: `Failed to ${command} the store` });
    switch (command) {
      case "load":
        return JSON.stringify({ ok: true, value: 1 });
      case "get": {
        await gate();
        const name = parsed["key"] as string;
        return JSON.stringify({ ok: true, value: [file.get(name) ?? null, file.has(name)] });
      }
      case "set":
        file.set(parsed["key"] as string, parsed["value"]);
        return JSON.stringify({ ok: true, value: null });
      case "save":
        return JSON.stringify({ ok: true, value: null });
      default:
        return JSON.stringify({ ok: false, error: `unexpected ${key}` });
    }
  };
  window.webkit = { messageHandlers: { ondrel: { postMessage } } };
  return {
    file,
    failing,
    release() {
      released = true;
      waiting.splice(0).forEach((resolve) => resolve());
    },
    remove() {
      delete window.webkit;
    },
  };
}

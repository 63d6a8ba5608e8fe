import { afterEach, describe, expect, it, vi } from "vitest";

import { BRIDGE_UNAVAILABLE, invoke, readEnvelope, type BridgeMessage } from "./transport";

function installHandler(reply: (message: BridgeMessage) => unknown) {
  const postMessage = vi.fn(async (message: BridgeMessage) => reply(message));
  vi.stubGlobal("window", { webkit: { messageHandlers: { ondrel: { postMessage } } } });
  return postMessage;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invoke", () => {
  it("sends the key and the arguments as JSON text", async () => {
    const post = installHandler(() => JSON.stringify({ ok: true, value: { done: 1 } }));
    await expect(invoke("grant_file_bank_paths", { request: { conversationId: "c" } })).resolves.toEqual({ done: 1 });
    expect(post).toHaveBeenCalledWith({ key: "grant_file_bank_paths", args: '{"request":{"conversationId":"c"}}' });
  });

  it("resolves null for a command without a result", async () => {
    installHandler(() => JSON.stringify({ ok: true, value: null }));
    await expect(invoke("revoke_file_bank_grants", { conversationId: "c" })).resolves.toBeNull();
  });

  it("rejects with the AppError object unchanged", async () => {
    installHandler(() => JSON.stringify({ ok: false, error: { PathValidation: "bad" } }));
    await expect(invoke("write_calendar_event_temp_file", {})).rejects.toEqual({ PathValidation: "bad" });
  });

  it("rejects with an argument-error text unchanged", async () => {
    const text = "invalid args `icsContent` for command `write_calendar_event_temp_file`: missing";
    installHandler(() => JSON.stringify({ ok: false, error: text }));
    await expect(invoke("write_calendar_event_temp_file", {})).rejects.toBe(text);
  });

  it("rejects when the page runs outside the shell", async () => {
    vi.stubGlobal("window", {});
    await expect(invoke("anything")).rejects.toThrow(BRIDGE_UNAVAILABLE);
  });
});

describe("readEnvelope", () => {
  it("accepts an object envelope as well as its text", () => {
    expect(readEnvelope({ ok: true, value: 3 })).toEqual({ ok: true, value: 3 });
    expect(readEnvelope('{"ok":false,"error":"x"}')).toEqual({ ok: false, error: "x" });
  });

  it("turns an unreadable answer into an error", () => {
    expect(readEnvelope({ value: 3 }).ok).toBe(false);
    expect(readEnvelope(7).ok).toBe(false);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

import { emit, listen, listenerCount, listenUntilStopped } from "./events";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("listen", () => {
  it("delivers events through the entry point the shell calls, until unlistened", async () => {
    const page: { __ONDREL_EVENT__?: (event: string, payload: unknown) => void } = {};
    vi.stubGlobal("window", page);
    const seen: unknown[] = [];
    const stop = await listen<{ n: number }>("pdf-edit-completed", (e) => seen.push(e.payload));
    page.__ONDREL_EVENT__?.("pdf-edit-completed", { n: 1 });
    page.__ONDREL_EVENT__?.("other-event", { n: 2 });
    stop();
    page.__ONDREL_EVENT__?.("pdf-edit-completed", { n: 3 });
    expect(seen).toEqual([{ n: 1 }]);
    expect(listenerCount("pdf-edit-completed")).toBe(0);
  });

  it("keeps delivering to other listeners when one throws", async () => {
    const page: { __ONDREL_EVENT__?: (event: string, payload: unknown) => void } = {};
    vi.stubGlobal("window", page);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    const stopA = await listen("e", () => {
      throw new Error("listener failure");
    });
    const stopB = await listen("e", () => seen.push("b"));
    page.__ONDREL_EVENT__?.("e", null);
    stopA();
    stopB();
    expect(seen).toEqual(["b"]);
  });
});

describe("emit", () => {
  it("sends the event through the shell's bus inside the shell", async () => {
    const post = vi.fn(async () => JSON.stringify({ ok: true, value: null }));
    vi.stubGlobal("window", { webkit: { messageHandlers: { ondrel: { postMessage: post } } } });
    const seen: unknown[] = [];
    const stop = await listen("org-settings-updated", (e) => seen.push(e.payload));
    await emit("org-settings-updated");
    stop();
    expect(post).toHaveBeenCalledWith({ key: "plugin:event|emit", args: '{"event":"org-settings-updated","payload":null}' });
    // The bus delivers it back; the page does not deliver it a second time itself.
    expect(seen).toEqual([]);
  });

  it("delivers to the page's own listeners outside the shell", async () => {
    vi.stubGlobal("window", {});
    const seen: unknown[] = [];
    const stop = await listen("org-settings-updated", (e) => seen.push(e.payload));
    await emit("org-settings-updated");
    stop();
    expect(seen).toEqual([null]);
  });
});

describe("listenUntilStopped", () => {
  it("removes a registration that completes after the view stopped listening", async () => {
    vi.stubGlobal("window", {});
    const stop = listenUntilStopped("pdf-edit-completed", () => {});
    stop();
    await Promise.resolve();
    await Promise.resolve();
    expect(listenerCount("pdf-edit-completed")).toBe(0);
  });

  it("listens until stopped", async () => {
    const page: { __ONDREL_EVENT__?: (event: string, payload: unknown) => void } = {};
    vi.stubGlobal("window", page);
    const seen: unknown[] = [];
    const stop = listenUntilStopped("pdf-edit-completed", (e) => seen.push(e.payload));
    await Promise.resolve();
    page.__ONDREL_EVENT__?.("pdf-edit-completed", 1);
    stop();
    page.__ONDREL_EVENT__?.("pdf-edit-completed", 2);
    expect(seen).toEqual([1]);
    expect(listenerCount("pdf-edit-completed")).toBe(0);
  });
});

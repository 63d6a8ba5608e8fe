import { afterEach, describe, expect, it, vi } from "vitest";

import { createManualTimers, settle } from "../test-support/manual_timers";
import { BATCH_FRAME_BOUND_MS, emit, listen, listenerCount, listenUntilStopped, takeNativeEventBatch } from "./events";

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

describe("a batch of native events", () => {
  type Page = { __ONDREL_EVENT__?: (event: string, payload: unknown) => void };

  /** Frames that come only when the test says, and whether a promise has settled so far. */
  function frames() {
    const waiting: (() => void)[] = [];
    return {
      requestFrame: (callback: () => void) => void waiting.push(callback),
      paint: () => waiting.splice(0).forEach((callback) => callback()),
    };
  }
  async function settled(promise: Promise<void>): Promise<boolean> {
    let done = false;
    void promise.then(() => (done = true));
    await settle();
    return done;
  }

  it("gives each record to the page's entry in order, past one that throws, and answers at the next frame", async () => {
    const seen: [string, unknown][] = [];
    const page: Page = {
      __ONDREL_EVENT__: (event, payload) => {
        if (event === "bad") throw new Error("listener failure");
        seen.push([event, payload]);
      },
    };
    vi.stubGlobal("window", page);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const timers = createManualTimers();
    const frame = frames();
    const answered = takeNativeEventBatch('[["a",{"n":1}],["bad",null],["b",{"__proto__":{"x":1}}],"not a record",["c",[2]]]', { timers, requestFrame: frame.requestFrame });
    expect(seen.map(([event]) => event)).toEqual(["a", "b", "c"]);
    expect(Object.keys(seen[1]?.[1] as object)).toEqual(["__proto__"]);
    // The shell sends the next batch on the answer: it waits for the frame that paints this one.
    expect(await settled(answered)).toBe(false);
    await timers.advance(BATCH_FRAME_BOUND_MS - 1);
    expect(await settled(answered)).toBe(false);
    frame.paint();
    expect(await settled(answered)).toBe(true);
    expect(timers.pendingCount()).toBe(0);
  });

  it("answers after its bound on a page that paints no frame", async () => {
    vi.stubGlobal("window", { __ONDREL_EVENT__: () => undefined } satisfies Page);
    const timers = createManualTimers();
    const answered = takeNativeEventBatch('[["a",1]]', { timers });
    await timers.advance(BATCH_FRAME_BOUND_MS - 1);
    expect(await settled(answered)).toBe(false);
    await timers.advance(1);
    expect(await settled(answered)).toBe(true);
  });

  it("answers at once, delivering nothing, for a text that is no batch", async () => {
    const seen: string[] = [];
    vi.stubGlobal("window", { __ONDREL_EVENT__: (event: string) => void seen.push(event) } satisfies Page);
    vi.spyOn(console, "error").mockImplementation(() => {});
    const timers = createManualTimers();
    expect(await settled(takeNativeEventBatch("[[\"a\",1]", { timers }))).toBe(true);
    expect(seen).toEqual([]);
  });

  it("is the page's batch entry once it listens, and feeds its listeners", async () => {
    const page: Page & { __ONDREL_EVENTS__?: (batch: string) => Promise<void> } = {};
    vi.stubGlobal("window", page);
    const seen: unknown[] = [];
    const stop = await listen("pdf-edit-completed", (e) => seen.push(e.payload));
    expect(page.__ONDREL_EVENTS__).toBe(takeNativeEventBatch);
    void takeNativeEventBatch('[["pdf-edit-completed",1],["other",2],["pdf-edit-completed",3]]', { timers: createManualTimers() });
    stop();
    expect(seen).toEqual([1, 3]);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";

import { listen, listenerCount } from "./events";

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

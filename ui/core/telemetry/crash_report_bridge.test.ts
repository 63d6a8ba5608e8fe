import { describe, expect, it, vi } from "vitest";

import {
  BREADCRUMB_COMMAND,
  BREADCRUMB_DELAY_MS,
  BREADCRUMBS_PER_CALL,
  ENVELOPE_COMMAND,
  createCrashReportBridge,
  isBridgeBreadcrumb,
  toJsonValue,
} from "./crash_report_bridge";

function manualTimer() {
  const due = new Map<number, () => void>();
  let next = 1;
  return {
    setTimeout(callback: () => void, ms: number) {
      expect(ms).toBe(BREADCRUMB_DELAY_MS);
      due.set(next, callback);
      return next++;
    },
    clearTimeout: (handle: unknown) => void due.delete(handle as number),
    fire() {
      const callbacks = [...due.values()];
      due.clear();
      for (const callback of callbacks) callback();
    },
    pending: () => due.size,
  };
}

describe("createCrashReportBridge", () => {
  it("passes envelopes to their command, and the breadcrumbs queued before each one ahead of it", async () => {
    const calls: unknown[] = [];
    const timer = manualTimer();
    const bridge = createCrashReportBridge(async (cmd, args) => calls.push([cmd, args]), timer);
    await bridge.sendBreadcrumb({ category: "navigation", data: { from: "/", to: "/settings" } });
    await bridge.sendBreadcrumb({ message: "clicked", data: { at: new Date(0) } });
    expect(calls).toEqual([]);
    await bridge.sendEnvelope("{}\n");
    expect(calls).toEqual([
      [BREADCRUMB_COMMAND, { breadcrumbs: [{ category: "navigation", data: { from: "/", to: "/settings" } }, { message: "clicked", data: { at: "1970-01-01T00:00:00.000Z" } }] }],
      [ENVELOPE_COMMAND, { envelope: "{}\n" }],
    ]);
    // Nothing left to send when the timer would have fired.
    expect(timer.pending()).toBe(0);
    await bridge.sendEnvelope("{}\n");
    expect(calls).toHaveLength(3);
  });

  it("sends queued breadcrumbs together a while after the first, and at once when the queue is full", async () => {
    const calls: Array<[string, { breadcrumbs: unknown[] }]> = [];
    const timer = manualTimer();
    const bridge = createCrashReportBridge(async (cmd, args) => void calls.push([cmd, args as { breadcrumbs: unknown[] }]), timer);
    await bridge.sendBreadcrumb({ message: "a" });
    await bridge.sendBreadcrumb({ message: "b" });
    expect(timer.pending()).toBe(1);
    timer.fire();
    await bridge.flushBreadcrumbs();
    expect(calls).toEqual([[BREADCRUMB_COMMAND, { breadcrumbs: [{ message: "a" }, { message: "b" }] }]]);

    for (let i = 0; i < BREADCRUMBS_PER_CALL; i += 1) await bridge.sendBreadcrumb({ message: `m${i}` });
    expect(calls).toHaveLength(2);
    expect(calls[1]![1].breadcrumbs).toHaveLength(BREADCRUMBS_PER_CALL);
    expect(timer.pending()).toBe(0);
  });

  it("goes silent after the first failure of either kind", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      const call = vi.fn(async () => {
        throw new Error("The native bridge is not available in this window");
      });
      // Two calls in flight together fail once for the page.
      const both = createCrashReportBridge(call, manualTimer());
      await Promise.all([both.sendEnvelope("{}\n"), both.sendEnvelope("{}\n")]);
      expect(call).toHaveBeenCalledTimes(2);
      expect(consoleError).toHaveBeenCalledTimes(1);
      expect(both.isOn()).toBe(false);

      // A failed batch of breadcrumbs switches the envelopes off too.
      const bridge = createCrashReportBridge(call, manualTimer());
      await bridge.sendBreadcrumb({ message: "a" });
      await bridge.sendEnvelope("{}\n");
      await bridge.sendBreadcrumb({ message: "b" });
      await bridge.flushBreadcrumbs();
      await bridge.sendEnvelope("{}\n");
      expect(call).toHaveBeenCalledTimes(3);
      expect(consoleError).toHaveBeenCalledTimes(2);
      expect(bridge.isOn()).toBe(false);
    } finally {
      consoleError.mockRestore();
    }
  });
});

describe("isBridgeBreadcrumb", () => {
  it.each([
    ["ipc://localhost/plugin", true],
    ["IPC://localhost/x", true],
    ["http://ipc.localhost/plugin%3Asentry%7Cenvelope", true],
    ["https://h.example/ipc://x", false],
    ["ondrel://localhost/assets/index.js", false],
    ["not a url", false],
  ])("%s -> %s", (url, expected) => {
    expect(isBridgeBreadcrumb({ data: { url } })).toBe(expected);
  });

  it("a breadcrumb without a URL is no bridge call", () => {
    expect(isBridgeBreadcrumb({})).toBe(false);
    expect(isBridgeBreadcrumb({ data: { url: 5 } })).toBe(false);
  });
});

describe("toJsonValue", () => {
  it("turns what JSON cannot carry into texts and keeps shared values", () => {
    const shared = { a: 1 };
    const cyclic: Record<string, unknown> = { shared, again: shared, fn: () => 1, big: 12n, nan: Number.NaN, undef: undefined };
    cyclic["self"] = cyclic;
    expect(toJsonValue({ list: [cyclic, new Error("boom"), new Date(0), undefined, Symbol("s")] })).toEqual({
      list: [
        { shared: { a: 1 }, again: { a: 1 }, big: "12", nan: "NaN", self: "[Circular]" },
        "Error: boom",
        "1970-01-01T00:00:00.000Z",
        null,
        "[symbol]",
      ],
    });
  });

  it("cuts deep nesting", () => {
    let deep: unknown = "bottom";
    for (let i = 0; i < 20; i++) deep = { next: deep };
    expect(JSON.stringify(toJsonValue(deep))).toContain('"[Object]"');
  });
});

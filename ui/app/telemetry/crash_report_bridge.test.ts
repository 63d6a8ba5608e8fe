import { describe, expect, it, vi } from "vitest";

import { BREADCRUMB_COMMAND, ENVELOPE_COMMAND, createCrashReportBridge, isBridgeBreadcrumb, toJsonValue } from "./crash_report_bridge";

describe("createCrashReportBridge", () => {
  it("passes envelopes and breadcrumbs to their shell commands", async () => {
    const calls: unknown[] = [];
    const bridge = createCrashReportBridge(async (cmd, args) => calls.push([cmd, args]));
    await bridge.sendEnvelope("{}\n");
    await bridge.sendBreadcrumb({ category: "navigation", data: { from: "/", to: "/settings" } });
    expect(calls).toEqual([
      [ENVELOPE_COMMAND, { envelope: "{}\n" }],
      [BREADCRUMB_COMMAND, { breadcrumb: { category: "navigation", data: { from: "/", to: "/settings" } } }],
    ]);
  });

  it("goes silent after the first failure of either kind", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      const call = vi.fn(async () => {
        throw new Error("The native bridge is not available in this window");
      });
      const bridge = createCrashReportBridge(call);
      await Promise.all([bridge.sendBreadcrumb({ message: "a" }), bridge.sendEnvelope("{}\n")]);
      await bridge.sendEnvelope("{}\n");
      expect(call).toHaveBeenCalledTimes(2);
      expect(consoleError).toHaveBeenCalledTimes(1);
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

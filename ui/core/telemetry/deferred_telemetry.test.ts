import { close, flush, getClient } from "@sentry/browser";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { BuildSettings } from "../env/build_settings";
import { captureFailure, reportMessage, setFailureReporter } from "./capture_failure";
import { CRASH_REPORTS_READY_MARK, FIRST_VIEW_WAIT_MS, QUEUED_REPORTS_LIMIT, afterFirstView, startTelemetryAfterPaint, type DeferredTelemetryOptions } from "./deferred_telemetry";
import { recordingBridge, sentPayloads } from "../../test-support/crash_report_envelopes";
import { startTelemetry } from "./start_telemetry";

const BASE: BuildSettings = { supabaseUrl: "http://127.0.0.1:1", supabasePublishableKey: "k", webAppUrl: "https://app.example" };
const WITH_DSN: BuildSettings = { ...BASE, sentryDsn: "https://pagekey@crash.example/7" };

/** The real client over a recording bridge, started when the test says the page has been painted. */
function deferred(load?: DeferredTelemetryOptions["load"]) {
  const recorded = recordingBridge();
  // Events come from here; the handlers are the ones the client installs on the global object.
  const events = new EventTarget();
  const target: DeferredTelemetryOptions["target"] = {
    addEventListener: events.addEventListener.bind(events),
    removeEventListener: events.removeEventListener.bind(events),
    get onerror() {
      return globalThis.onerror;
    },
    get onunhandledrejection() {
      return globalThis.onunhandledrejection as Window["onunhandledrejection"];
    },
  };
  let painted: (() => void) | undefined;
  let loads = 0;
  const options: DeferredTelemetryOptions = {
    load: async (settings) => {
      loads += 1;
      return load === undefined ? startTelemetry(settings, recorded.bridge) : load(settings);
    },
    afterPaint: (callback) => {
      painted = callback;
    },
    target,
  };
  return {
    ...recorded,
    options,
    loads: () => loads,
    waitsForPaint: () => painted !== undefined,
    fire: (type: "error" | "unhandledrejection", value: unknown) =>
      events.dispatchEvent(
        Object.assign(new Event(type), type === "error" ? { error: value, message: String(value), filename: "ondrel://localhost/assets/x.js", lineno: 3, colno: 7 } : { reason: value }),
      ),
    paint: async () => {
      painted?.();
      await vi.waitFor(() => expect(loads).toBe(1));
      await Promise.resolve();
    },
  };
}

const exceptionValues = (events: Array<Record<string, unknown>>) =>
  events.map((e) => (e["exception"] as { values: Array<{ value: string }> } | undefined)?.values[0]?.value ?? e["message"]);

afterEach(async () => {
  performance.clearMarks();
  await close(2000);
  setFailureReporter(null);
  vi.restoreAllMocks();
});

describe("the crash-report client started after the first paint", () => {
  it("starts nothing and loads nothing without a service address", async () => {
    const page = deferred();
    expect(startTelemetryAfterPaint(BASE, page.options)).toBe(false);
    captureFailure(new Error("x"), { feature: "chat", action: "send-message" });
    expect(page.waitsForPaint()).toBe(false);
    expect(page.loads()).toBe(0);
    expect(getClient()).toBeUndefined();
    expect(page.calls).toEqual([]);
  });

  it("keeps reports and uncaught failures from before the paint and sends them in order once it is up", async () => {
    const page = deferred();
    expect(startTelemetryAfterPaint(WITH_DSN, page.options)).toBe(true);
    captureFailure(new Error("early failure"), { feature: "auth", action: "session-refresh" });
    page.fire("error", new Error("uncaught early"));
    page.fire("unhandledrejection", new Error("rejected early"));
    reportMessage("Route error 404", "error");
    await flush(500);
    expect(getClient()).toBeUndefined();
    expect(page.calls).toEqual([]);

    expect(performance.getEntriesByName(CRASH_REPORTS_READY_MARK)).toHaveLength(0);
    await page.paint();
    await flush(2000);
    expect(performance.getEntriesByName(CRASH_REPORTS_READY_MARK)).toHaveLength(1);
    const events = sentPayloads(page.calls, "event");
    expect(exceptionValues(events)).toEqual(["early failure", "uncaught early", "rejected early", "Route error 404"]);
    expect(events[0]?.["tags"]).toEqual({ feature: "auth", auth_action: "session-refresh", surface: "webview" });
    // Uncaught ones as the client's own handlers report them.
    const mechanisms = events.map((e) => (e["exception"] as { values: Array<{ mechanism?: unknown }> } | undefined)?.values[0]?.mechanism);
    expect(mechanisms.slice(1, 3)).toEqual([
      { type: "auto.browser.global_handlers.onerror", handled: false },
      { type: "auto.browser.global_handlers.onunhandledrejection", handled: false },
    ]);
    expect(events[1]?.["tags"]).toEqual({ surface: "webview" });

    // The client's own handlers catch from now on: this page's listeners are gone.
    page.fire("error", new Error("after start"));
    captureFailure(new Error("late failure"), { feature: "chat", action: "send-message" });
    await flush(2000);
    expect(exceptionValues(sentPayloads(page.calls, "event")).slice(4)).toEqual(["late failure"]);
  });

  it("keeps at most its limit of reports before the start and says how many it dropped", async () => {
    const page = deferred();
    startTelemetryAfterPaint(WITH_DSN, page.options);
    for (let i = 0; i < QUEUED_REPORTS_LIMIT + 3; i++) reportMessage(`report ${i}`, "info");
    await page.paint();
    await flush(3000);
    const messages = sentPayloads(page.calls, "event").map((e) => e["message"]);
    expect(messages).toHaveLength(QUEUED_REPORTS_LIMIT + 1);
    expect(messages[QUEUED_REPORTS_LIMIT - 1]).toBe(`report ${QUEUED_REPORTS_LIMIT - 1}`);
    expect(messages[QUEUED_REPORTS_LIMIT]).toBe("3 reports were dropped before the crash-report client started");
  });

  it("drops the queue with one console error when the client cannot be loaded", async () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const page = deferred(async () => {
      throw new TypeError("Importing a module script failed.");
    });
    startTelemetryAfterPaint(WITH_DSN, page.options);
    captureFailure(new Error("early failure"), { feature: "auth", action: "session-refresh" });
    await page.paint();
    await vi.waitFor(() => expect(consoleError).toHaveBeenCalledTimes(1));
    expect(String(consoleError.mock.calls[0]?.[0])).toContain("[telemetry] the crash-report client could not be loaded");
    expect(String(consoleError.mock.calls[0]?.[2])).toBe("(1 reports lost)");
    // Nothing is queued any more: later reports are dropped at once.
    captureFailure(new Error("later"), { feature: "auth", action: "session-refresh" });
    expect(page.calls).toEqual([]);
  });
});

describe("the moment the client is loaded", () => {
  function moments() {
    let viewPainted: () => void = () => {};
    let sessionSettled: () => void = () => {};
    const view = new Promise<void>((resolve) => (viewPainted = resolve));
    const session = new Promise<void>((resolve) => (sessionSettled = resolve));
    const callback = vi.fn();
    afterFirstView(view, session)(callback);
    return { viewPainted, sessionSettled, callback };
  }

  it("is right after the first view's paint", async () => {
    vi.useFakeTimers();
    try {
      const m = moments();
      m.sessionSettled();
      await vi.advanceTimersByTimeAsync(10);
      expect(m.callback).not.toHaveBeenCalled();
      m.viewPainted();
      await vi.advanceTimersByTimeAsync(0);
      expect(m.callback).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(FIRST_VIEW_WAIT_MS);
      expect(m.callback).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("comes the longest wait after the session load when no view marks its paint, and never before that load", async () => {
    vi.useFakeTimers();
    try {
      const m = moments();
      await vi.advanceTimersByTimeAsync(FIRST_VIEW_WAIT_MS * 2);
      expect(m.callback).not.toHaveBeenCalled();
      m.sessionSettled();
      await vi.advanceTimersByTimeAsync(0);
      await vi.advanceTimersByTimeAsync(FIRST_VIEW_WAIT_MS - 1);
      expect(m.callback).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      // The load itself comes in a task of its own after that.
      await vi.advanceTimersByTimeAsync(1);
      expect(m.callback).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

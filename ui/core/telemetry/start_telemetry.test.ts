import { addBreadcrumb, captureException, close, flush, getClient, startSpan } from "@sentry/browser";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { BuildSettings } from "../env/build_settings";
import { captureFailure, reportMessage, setFailureReporter } from "./capture_failure";
import { BREADCRUMB_COMMAND } from "./crash_report_bridge";
import { recordingBridge, sentPayloads } from "../../test-support/crash_report_envelopes";
import { unlessNetworkFailure } from "./network_failure";
import { TRACE_PROPAGATION_TARGETS, startTelemetry, telemetryOptions } from "./start_telemetry";

const BASE: BuildSettings = { supabaseUrl: "http://127.0.0.1:1", supabasePublishableKey: "k", webAppUrl: "https://app.example" };
const WITH_DSN: BuildSettings = { ...BASE, sentryDsn: "https://pagekey@crash.example/7", sentryEnvironment: "production" };
const UUID = "123e4567-e89b-12d3-a456-426614174000";

afterEach(async () => {
  await close(2000);
  setFailureReporter(null);
});

describe("telemetryOptions", () => {
  it("starts nothing without a service address", () => {
    expect(telemetryOptions(BASE, recordingBridge().bridge)).toBeNull();
    expect(telemetryOptions({ ...BASE, sentryDsn: "" }, recordingBridge().bridge)).toBeNull();
  });

  it.each<[string, BuildSettings, number, string | undefined]>([
    ["records every trace when no rate is set", WITH_DSN, 1, "production"],
    ["takes the configured rate", { ...WITH_DSN, sentryTracesSampleRate: 0.25 }, 0.25, "production"],
    ["takes a rate of zero", { ...WITH_DSN, sentryTracesSampleRate: 0 }, 0, "production"],
    ["leaves the environment to the client when none is set", { ...BASE, sentryDsn: WITH_DSN.sentryDsn as string }, 1, undefined],
  ])("%s", (_name, settings, rate, environment) => {
    const options = telemetryOptions(settings, recordingBridge().bridge);
    expect(options?.release).toBe("ondrel-desktop@1.1.0");
    expect(options?.tracesSampleRate).toBe(rate);
    expect(options?.environment).toBe(environment);
    expect(options?.sendDefaultPii).toBe(false);
  });

  it("keeps the default integrations but session tracking, and adds browser tracing", () => {
    const options = telemetryOptions(WITH_DSN, recordingBridge().bridge);
    const integrations = options?.integrations;
    expect(typeof integrations).toBe("function");
    const names = (integrations as (d: Array<{ name: string }>) => Array<{ name: string }>)([
      { name: "Breadcrumbs" },
      { name: "GlobalHandlers" },
      { name: "BrowserSession" },
    ]).map((i) => i.name);
    expect(names).toEqual(["Breadcrumbs", "GlobalHandlers", "BrowserTracing"]);
  });

  it.each([
    ["https://abcdefghij0123456789.supabase.co/functions/v1/llm-proxy", true],
    ["http://127.0.0.1:54321/FUNCTIONS/V1/LLM-PROXY/stream", true],
    ["https://abcdefghij0123456789.supabase.co/rest/v1/files", false],
    ["https://abcdefghij0123456789.supabase.co/functions/v1/other", false],
  ])("propagates traces to %s: %s", (url, expected) => {
    expect(TRACE_PROPAGATION_TARGETS.some((target) => target.test(url))).toBe(expected);
  });
});

describe("the started client", () => {
  it("without a service address reports nothing", async () => {
    const { calls, bridge } = recordingBridge();
    expect(startTelemetry(BASE, bridge)).toBe(false);
    captureFailure(new Error("x"), { feature: "chat", action: "send-message" });
    await flush(500);
    expect(getClient()).toBeUndefined();
    expect(calls).toEqual([]);
  });

  it("sends a failure as a scrubbed event through the envelope command", async () => {
    const { calls, bridge } = recordingBridge();
    expect(startTelemetry(WITH_DSN, bridge)).toBe(true);
    captureFailure(new Error("could not read C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf"), {
      feature: "update",
      action: "download",
      extraTags: { channel: "stable" },
      extra: { "Access-Token": "eyJhbGciOi", files: ["/home/pat/a.pdf"] },
    });
    await flush(2000);
    const [event, ...more] = sentPayloads(calls, "event");
    expect(more).toEqual([]);
    const exception = (event?.["exception"] as { values: Array<{ value: string }> }).values[0];
    expect(exception?.value).toBe("could not read W-2 2025.pdf");
    expect(event?.["tags"]).toEqual({ feature: "update", update_action: "download", surface: "webview", channel: "stable" });
    expect(event?.["extra"]).toEqual({ "Access-Token": "<redacted>", files: ["/home/pat/a.pdf"] });
    expect(event?.["release"]).toBe("ondrel-desktop@1.1.0");
    expect(event?.["environment"]).toBe("production");
    expect(event?.["breadcrumbs"]).toBeUndefined();
    expect(JSON.stringify(calls)).not.toContain("Client A");
  });

  it.each<[string, unknown, ((e: unknown) => boolean) | undefined, number]>([
    ["an AppError answer is never sent", { Upload: "refused" }, () => true, 0],
    ["a failed update check offline is not sent", new TypeError("Failed to fetch"), unlessNetworkFailure, 0],
    ["a failed update check of the server is sent", new Error("500 Internal Server Error"), unlessNetworkFailure, 1],
  ])("%s", async (_name, error, predicate, count) => {
    const { calls, bridge } = recordingBridge();
    startTelemetry(WITH_DSN, bridge);
    captureFailure(error, predicate === undefined ? { feature: "update", action: "check" } : { feature: "update", action: "check", predicate });
    await flush(2000);
    expect(sentPayloads(calls, "event")).toHaveLength(count);
  });

  it("sends a route error message at level error with its extra data", async () => {
    const { calls, bridge } = recordingBridge();
    startTelemetry(WITH_DSN, bridge);
    reportMessage("Route error 502", "error", { status: 502, statusText: "Bad Gateway", data: "see /home/pat/x.pdf" });
    await flush(2000);
    const [event] = sentPayloads(calls, "event");
    expect(event?.["message"]).toBe("Route error 502");
    expect(event?.["level"]).toBe("error");
    expect(event?.["tags"]).toEqual({ surface: "webview" });
    expect(event?.["extra"]).toEqual({ status: 502, statusText: "Bad Gateway", data: "see x.pdf" });
  });

  it("gives reports of the client's own handlers the surface tag", async () => {
    const { calls, bridge } = recordingBridge();
    startTelemetry(WITH_DSN, bridge);
    captureException(new Error("uncaught"));
    await flush(2000);
    expect(sentPayloads(calls, "event").map((e) => e["tags"])).toEqual([{ surface: "webview" }]);
  });

  it("forwards breadcrumbs scrubbed, skips the bridge's own and keeps none locally", async () => {
    const { calls, bridge } = recordingBridge();
    startTelemetry(WITH_DSN, bridge);
    addBreadcrumb({ category: "fetch", data: { url: `https://h.example/files/${UUID}?token=abc`, method: "GET" } });
    addBreadcrumb({ category: "fetch", data: { url: "ipc://localhost/plugin%3Asentry%7Cenvelope" } });
    addBreadcrumb({ category: "xhr", data: { url: "http://ipc.localhost/plugin%3Astore%7Cget" } });
    addBreadcrumb({ category: "console", message: "[app] reading /home/pat/Clients/Acme/notes.txt" });
    await bridge.flushBreadcrumbs();
    const crumbs = calls.filter((c) => c.cmd === BREADCRUMB_COMMAND).flatMap((c) => c.args["breadcrumbs"] as Array<Record<string, unknown>>);
    expect(crumbs.map((c) => [c["category"], c["data"] ?? c["message"]])).toEqual([
      ["fetch", { url: "https://h.example/files/<uuid>", method: "GET" }],
      ["console", "[app] reading notes.txt"],
    ]);
  });

  it("sends traces without conversation content", async () => {
    const { calls, bridge } = recordingBridge();
    startTelemetry(WITH_DSN, bridge);
    startSpan({ name: "agent-run", op: "gen_ai.invoke_agent", forceTransaction: true }, () => {
      startSpan(
        {
          name: "chat model-a",
          op: "gen_ai.chat",
          attributes: { "gen_ai.request.model": "model-a", "gen_ai.usage.input_tokens": 12, "gen_ai.input.messages": "[\"my client's SSN\"]" },
        },
        () => undefined,
      );
    });
    await flush(2000);
    const [transaction] = sentPayloads(calls, "transaction");
    const spans = transaction?.["spans"] as Array<{ data: Record<string, unknown> }>;
    expect(spans).toHaveLength(1);
    expect(spans[0]?.data["gen_ai.request.model"]).toBe("model-a");
    expect(spans[0]?.data["gen_ai.usage.input_tokens"]).toBe(12);
    expect(spans[0]?.data).not.toHaveProperty("gen_ai.input.messages");
    expect(JSON.stringify(calls)).not.toContain("SSN");
  });

  it("switches the bridge off after its first failure with one console error", async () => {
    const { calls, bridge } = recordingBridge(true);
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    try {
      startTelemetry(WITH_DSN, bridge);
      captureFailure(new Error("first"), { feature: "chat", action: "send-message" });
      await flush(2000);
      const callsBeforeOff = calls.length;
      captureFailure(new Error("second"), { feature: "chat", action: "send-message" });
      addBreadcrumb({ category: "ui.click", message: "button" });
      await flush(2000);
      // Calls already on their way when the first one failed were sent; nothing after.
      expect(callsBeforeOff).toBeGreaterThan(0);
      expect(calls).toHaveLength(callsBeforeOff);
      expect(bridge.isOn()).toBe(false);
      expect(consoleError.mock.calls.filter((args) => String(args[0]).startsWith("[sentry-bridge]"))).toHaveLength(1);
    } finally {
      consoleError.mockRestore();
    }
  });
});

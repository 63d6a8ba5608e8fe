import { describe, expect, it } from "vitest";

import { startTelemetry } from "../telemetry/start_telemetry";
import { createCrashReportBridge } from "../telemetry/crash_report_bridge";
import { checkBuildSettings } from "./build_settings";

const REQUIRED = {
  VITE_SUPABASE_URL: "http://127.0.0.1:54321",
  VITE_SUPABASE_PUBLISHABLE_KEY: "pk",
  VITE_WEB_APP_URL: "https://app.example.test",
};

describe("checkBuildSettings", () => {
  it("reads the required settings and leaves absent optional ones out", () => {
    expect(checkBuildSettings(REQUIRED)).toEqual({
      ok: true,
      settings: { supabaseUrl: "http://127.0.0.1:54321", supabasePublishableKey: "pk", webAppUrl: "https://app.example.test" },
    });
  });

  it("reads every optional setting", () => {
    const check = checkBuildSettings({
      ...REQUIRED,
      VITE_DESKTOP_APP_VERSION: "1.1.0",
      VITE_SENTRY_DSN: "https://key@sentry.example.test/4",
      VITE_SENTRY_ENVIRONMENT: "staging",
      VITE_SENTRY_TRACES_SAMPLE_RATE: "0.25",
    });
    expect(check.ok && check.settings).toMatchObject({
      desktopAppVersion: "1.1.0",
      sentryDsn: "https://key@sentry.example.test/4",
      sentryEnvironment: "staging",
      sentryTracesSampleRate: 0.25,
    });
  });

  it.each([
    ["VITE_SUPABASE_URL", undefined, "VITE_SUPABASE_URL is required"],
    ["VITE_SUPABASE_URL", "", "VITE_SUPABASE_URL is required"],
    ["VITE_SUPABASE_URL", "127.0.0.1:54321/x y", "VITE_SUPABASE_URL must be a URL"],
    ["VITE_SUPABASE_URL", "not a url", "VITE_SUPABASE_URL must be a URL"],
    ["VITE_SUPABASE_PUBLISHABLE_KEY", "", "VITE_SUPABASE_PUBLISHABLE_KEY is required"],
    ["VITE_WEB_APP_URL", undefined, "VITE_WEB_APP_URL is required"],
    ["VITE_WEB_APP_URL", "app.example.test", "VITE_WEB_APP_URL must be a URL"],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "half", "VITE_SENTRY_TRACES_SAMPLE_RATE must be a number"],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "0x1", "VITE_SENTRY_TRACES_SAMPLE_RATE must be a number"],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "1.5", "VITE_SENTRY_TRACES_SAMPLE_RATE must be a number from 0 to 1"],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "-0.1", "VITE_SENTRY_TRACES_SAMPLE_RATE must be a number from 0 to 1"],
    ["VITE_SUPABASE_URL", 5, "VITE_SUPABASE_URL must be a text"],
  ])("%s = %j is refused: %s", (name, value, problem) => {
    expect(checkBuildSettings({ ...REQUIRED, [name]: value })).toEqual({ ok: false, problems: [problem] });
  });

  it.each([
    ["dsn", "VITE_SENTRY_DSN must be a URL; it is ignored"],
    ["https://sentry.example.test/4", "VITE_SENTRY_DSN must be a crash-report address (scheme://key@host/project); it is ignored"],
    ["https://my-key@sentry.example.test/4", "VITE_SENTRY_DSN must be a crash-report address (scheme://key@host/project); it is ignored"],
    ["https://key@sentry.example.test/project", "VITE_SENTRY_DSN must be a crash-report address (scheme://key@host/project); it is ignored"],
  ])("a malformed crash-report address %j turns crash reports off and the page still starts", (dsn, warning) => {
    const check = checkBuildSettings({ ...REQUIRED, VITE_SENTRY_DSN: dsn, VITE_SENTRY_ENVIRONMENT: "staging" });
    expect(check).toEqual({
      ok: true,
      settings: { ...(checkBuildSettings(REQUIRED) as { settings: object }).settings, sentryEnvironment: "staging" },
      warnings: [warning],
    });
    expect(check.ok && startTelemetry(check.settings, createCrashReportBridge(async () => null))).toBe(false);
  });

  it("a malformed crash-report address does not hide a real problem", () => {
    expect(checkBuildSettings({ ...REQUIRED, VITE_SENTRY_DSN: "dsn", VITE_WEB_APP_URL: "" })).toEqual({
      ok: false,
      problems: ["VITE_WEB_APP_URL is required"],
    });
  });

  it.each(["http://ondreldev@127.0.0.1/1", "https://key@o1.ingest.example.test:8443/sub/path/42", "https://key:@[::1]/7"])(
    "takes the crash-report address %s",
    (dsn) => {
      const check = checkBuildSettings({ ...REQUIRED, VITE_SENTRY_DSN: dsn });
      expect(check.ok && check.settings.sentryDsn).toBe(dsn);
    },
  );

  it.each([
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "0", 0],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "1", 1],
    ["VITE_SENTRY_TRACES_SAMPLE_RATE", "1e-1", 0.1],
  ])("%s = %j reads as %s", (name, value, expected) => {
    const check = checkBuildSettings({ ...REQUIRED, [name]: value });
    expect(check.ok && check.settings.sentryTracesSampleRate).toBe(expected);
  });

  it.each(["VITE_DESKTOP_APP_VERSION", "VITE_SENTRY_DSN", "VITE_SENTRY_ENVIRONMENT", "VITE_SENTRY_TRACES_SAMPLE_RATE"])(
    "an empty optional %s counts as absent",
    (name) => {
      const check = checkBuildSettings({ ...REQUIRED, [name]: "" });
      expect(check).toEqual(checkBuildSettings(REQUIRED));
    },
  );

  it("names every problem at once", () => {
    expect(checkBuildSettings({})).toEqual({
      ok: false,
      problems: ["VITE_SUPABASE_URL is required", "VITE_SUPABASE_PUBLISHABLE_KEY is required", "VITE_WEB_APP_URL is required"],
    });
  });
});

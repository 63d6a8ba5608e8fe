import { afterEach, describe, expect, it } from "vitest";

import { DialogCancellationError } from "../../bridge";
import {
  captureFailure,
  failureTags,
  reportException,
  reportMessage,
  setFailureReporter,
  shouldCaptureFailure,
  type ReportContext,
} from "./capture_failure";
import { isNetworkFailure, unlessNetworkFailure } from "./network_failure";

describe("isNetworkFailure", () => {
  it.each<[string, unknown, boolean]>([
    ["Failed to fetch", new TypeError("Failed to fetch"), true],
    ["fetch failed", new TypeError("fetch failed"), true],
    ["NetworkError", new TypeError("NetworkError when attempting to fetch resource."), true],
    ["Load failed", new TypeError("Load failed"), true],
    ["offline", new Error("The Internet connection appears to be offline."), true],
    ["HTML instead of JSON", new SyntaxError("Unexpected token '<', \"<!DOCTYPE \"... is not valid JSON"), true],
    ["unexpected token without quotes", new SyntaxError("Unexpected token < in JSON at position 0"), true],
    ["a doctype", new Error("<!doctype html><html>"), true],
    ["a server error", new Error("500 Internal Server Error"), false],
    ["a text is no Error", "Failed to fetch", false],
    ["an object with the message is no Error", { message: "Failed to fetch" }, false],
  ])("%s", (_name, error, expected) => {
    expect(isNetworkFailure(error)).toBe(expected);
    expect(unlessNetworkFailure(error)).toBe(!expected);
  });
});

describe("shouldCaptureFailure", () => {
  it.each<[string, unknown, ((e: unknown) => boolean) | undefined, boolean]>([
    ["an Error without predicate", new Error("x"), undefined, true],
    ["an AppError answer", { Io: "disk full" }, undefined, false],
    ["an AppError answer the predicate accepts", { Network: "offline" }, () => true, false],
    ["an Error the predicate refuses", new Error("x"), () => false, false],
    ["a failed update check that is offline", new TypeError("Failed to fetch"), unlessNetworkFailure, false],
    ["a failed update check of a server error", new Error("500 Internal Server Error"), unlessNetworkFailure, true],
    ["an object of two keys is no AppError answer", { Io: "x", other: "y" }, undefined, true],
    ["a text", "broken", undefined, true],
  ])("%s", (_name, error, predicate, expected) => {
    expect(shouldCaptureFailure(error, predicate)).toBe(expected);
  });
});

describe("failureTags", () => {
  it("names the feature, its action and the surface, then the extra tags", () => {
    expect(Object.entries(failureTags("agent", "tool-call", { agent_tool: "organize_files" }))).toEqual([
      ["feature", "agent"],
      ["agent_action", "tool-call"],
      ["surface", "webview"],
      ["agent_tool", "organize_files"],
    ]);
  });
});

describe("reports through the installed reporter", () => {
  const recorded: Array<{ kind: string; value: unknown; level?: string; context: ReportContext }> = [];
  const recordAll = () =>
    setFailureReporter({
      exception: (value, context) => recorded.push({ kind: "exception", value, context }),
      message: (value, level, context) => recorded.push({ kind: "message", value, level, context }),
    });

  afterEach(() => {
    recorded.length = 0;
    setFailureReporter(null);
  });

  it("reports a failure with its tags and extra data", () => {
    recordAll();
    const error = new Error("boom");
    captureFailure(error, { feature: "update", action: "check", extra: { attempt: 2 } });
    expect(recorded).toEqual([
      { kind: "exception", value: error, context: { tags: { feature: "update", update_action: "check", surface: "webview" }, extra: { attempt: 2 } } },
    ]);
  });

  it("does not report what shouldCaptureFailure refuses", () => {
    recordAll();
    captureFailure({ PathValidation: "bad" }, { feature: "organize", action: "execute-plan" });
    captureFailure(new TypeError("Failed to fetch"), { feature: "update", action: "check", predicate: unlessNetworkFailure });
    expect(recorded).toEqual([]);
  });

  it("reports thrown values and messages of the error pages with the surface tag only", () => {
    recordAll();
    reportException(new DialogCancellationError());
    reportMessage("Route error 503", "error", { status: 503, statusText: "Service Unavailable", data: null });
    expect(recorded.map((r) => [r.kind, r.level, r.context])).toEqual([
      ["exception", undefined, { tags: { surface: "webview" } }],
      ["message", "error", { tags: { surface: "webview" }, extra: { status: 503, statusText: "Service Unavailable", data: null } }],
    ]);
  });

  it("drops every report without a reporter and survives a reporter that throws", () => {
    captureFailure(new Error("nobody listens"), { feature: "chat", action: "send-message" });
    setFailureReporter({
      exception: () => {
        throw new Error("reporter broke");
      },
      message: () => undefined,
    });
    const errors: unknown[] = [];
    const original = console.error;
    console.error = (...args: unknown[]) => errors.push(args[0]);
    try {
      expect(() => captureFailure(new Error("x"), { feature: "chat", action: "send-message" })).not.toThrow();
    } finally {
      console.error = original;
    }
    expect(errors).toEqual(["[telemetry] the failure reporter failed:"]);
  });
});

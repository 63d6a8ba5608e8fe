import { describe, expect, it } from "vitest";

import { createTranslator, messagesOf } from "../../core/languages";
import { routeErrorContent, routeErrorReport } from "./route_error";

const english = createTranslator("en", messagesOf("en"));

// The shape the router gives a route's error answer.
const response = (status: number, statusText = "", data: unknown = null) => ({ status, statusText, data, internal: false });

const UNEXPECTED = ["Something went wrong", "An unexpected error occurred. Please refresh the page to continue.", true] as const;
const OTHER = ["Something went wrong", "This request could not be completed. Please try again or refresh the page.", true] as const;

describe("routeErrorContent", () => {
  it.each([
    [401, "Sign in required", "Please sign in to continue.", false],
    [403, "Access denied", "You do not have permission to view this page.", false],
    [404, "Page not found", "The page you are looking for does not exist or may have moved.", false],
    [500, ...UNEXPECTED],
    [503, ...UNEXPECTED],
    [400, ...OTHER],
    [409, ...OTHER],
    [302, ...OTHER],
  ])("status %s -> %s", (status, title, text, canRefresh) => {
    expect(routeErrorContent(response(status), english)).toEqual({ status, title, text, canRefresh });
  });

  it.each([new Error("render failed"), "thrown text", null])("a thrown %j is shown as status 500", (error) => {
    expect(routeErrorContent(error, english)).toEqual({ status: 500, title: UNEXPECTED[0], text: UNEXPECTED[1], canRefresh: true });
  });
});

describe("routeErrorReport", () => {
  it("reports a route answer of 500 or above as a message with its details", () => {
    expect(routeErrorReport(response(502, "Bad Gateway", { why: "x" }))).toEqual({
      kind: "message",
      message: "Route error 502",
      level: "error",
      extras: { status: 502, statusText: "Bad Gateway", data: { why: "x" } },
    });
  });

  it.each([404, 401, 499])("does not report a route answer of %s", (status) => {
    expect(routeErrorReport(response(status))).toBeNull();
  });

  it("reports a thrown error as an exception", () => {
    const error = new Error("render failed");
    expect(routeErrorReport(error)).toEqual({ kind: "exception", error });
  });
});

import type { Breadcrumb, Event } from "@sentry/browser";
import { describe, expect, it } from "vitest";

import { REDACTED, isSensitiveKey, scrubBreadcrumb, scrubEvent, scrubMap, scrubTransaction } from "./scrub_event";

const UUID = "123e4567-e89b-12d3-a456-426614174000";
const CLIENT_FILE = "C:\\Users\\pat\\Clients\\Client A\\W-2 2025.pdf";

describe("isSensitiveKey", () => {
  it.each([
    ["email", true],
    ["Access-Token", true],
    ["access_token", true],
    ["refresh token", true],
    ["API_KEY", true],
    ["Authorization", true],
    ["messages", true],
    ["Content", true],
    ["prompt", true],
    ["response", true],
    ["password", true],
    ["token", true],
    ["tokens", false],
    ["input_tokens", false],
    ["contentType", false],
    ["status", false],
  ])("%s -> %s", (key, expected) => {
    expect(isSensitiveKey(key)).toBe(expected);
  });
});

describe("scrubMap", () => {
  it("redacts sensitive keys, scrubs texts and nested maps, leaves arrays and numbers", () => {
    const files = ["/home/pat/a.pdf", CLIENT_FILE];
    expect(
      scrubMap({
        "Access-Token": "eyJhbGciOi",
        note: `reading ${CLIENT_FILE}`,
        nested: { password: "hunter2", path: "/home/pat/Clients/x.xlsx", count: 3 },
        files,
        count: 7,
        flag: true,
        none: null,
      }),
    ).toEqual({
      "Access-Token": REDACTED,
      note: "reading W-2 2025.pdf",
      nested: { password: REDACTED, path: "x.xlsx", count: 3 },
      files,
      count: 7,
      flag: true,
      none: null,
    });
  });

  it("redacts a sensitive key whatever its value", () => {
    expect(scrubMap({ content: { a: 1 }, messages: [1, 2], token: 5 })).toEqual({ content: REDACTED, messages: REDACTED, token: REDACTED });
  });

  it("survives a map that holds itself", () => {
    const map: Record<string, unknown> = { name: "/home/pat/x.pdf" };
    map["self"] = map;
    expect(scrubMap(map)).toEqual({ name: "x.pdf", self: "[Circular]" });
  });
});

describe("scrubBreadcrumb", () => {
  const url = `https://abcdefghij0123456789.supabase.co/rest/v1/files/${UUID}?select=*&source_path=in.(%2Fhome%2Fpat%2Fa.pdf)`;

  it.each(["fetch", "xhr", "http"])("cuts the URL of a %s breadcrumb", (category) => {
    const crumb = scrubBreadcrumb({ category, data: { url, method: "GET", status_code: 200 } });
    expect(crumb.data).toEqual({ url: `https://<supabase-host>/rest/v1/files/<uuid>`, method: "GET", status_code: 200 });
  });

  it("scrubs the message and the data of any other breadcrumb", () => {
    const crumb: Breadcrumb = {
      category: "console",
      level: "error",
      message: `[file-bank] could not read ${CLIENT_FILE}`,
      data: { arguments: ["[file-bank]", CLIENT_FILE], logger: "console", apikey: "sb_publishable_x" },
    };
    expect(scrubBreadcrumb(crumb)).toEqual({
      category: "console",
      level: "error",
      message: "[file-bank] could not read W-2 2025.pdf",
      data: { arguments: ["[file-bank]", CLIENT_FILE], logger: "console", apikey: REDACTED },
    });
  });

  it("leaves a breadcrumb without message or data as it is", () => {
    expect(scrubBreadcrumb({ category: "navigation", timestamp: 1 })).toEqual({ category: "navigation", timestamp: 1 });
  });
});

describe("scrubEvent", () => {
  it("scrubs messages, exceptions, frames, extra, contexts, tags and breadcrumbs", () => {
    const event: Event = {
      event_id: "e1",
      message: `${CLIENT_FILE} failed`,
      logentry: { message: "open /home/pat/notes.txt", params: [] },
      exception: {
        values: [
          {
            type: "Error",
            value: `ENOENT /Users/pat/Clients/Acme/ledger.xlsx`,
            stacktrace: { frames: [{ filename: "ondrel://localhost/assets/index-abc.js", lineno: 1 }, { function: "x" }] },
          },
        ],
      },
      extra: { "Access-Token": "eyJ", files: ["/home/pat/a.pdf"], detail: "see https://h.example/x?email=pat@x.example" },
      contexts: { react: { componentStack: "at View (/home/pat/src/View.tsx:1:2)" }, culture: { locale: "en-US" } },
      tags: { surface: "webview", feature: "chat", folder: "/home/pat/Clients" },
      breadcrumbs: [{ category: "fetch", data: { url: `https://h.example/${UUID}?q=1` } }],
    };
    expect(scrubEvent(event)).toEqual({
      event_id: "e1",
      message: "W-2 2025.pdf failed",
      logentry: { message: "open notes.txt", params: [] },
      exception: {
        values: [
          {
            type: "Error",
            value: "ENOENT ledger.xlsx",
            stacktrace: { frames: [{ filename: "index-abc.js", lineno: 1 }, { function: "x" }] },
          },
        ],
      },
      extra: { "Access-Token": REDACTED, files: ["/home/pat/a.pdf"], detail: "see https://h.example/x" },
      contexts: { react: { componentStack: "at View (View.tsx:1:2)" }, culture: { locale: "en-US" } },
      tags: { surface: "webview", feature: "chat", folder: "Clients" },
      breadcrumbs: [{ category: "fetch", data: { url: "https://h.example/<uuid>" } }],
    });
  });

  it("does not change the event it was given", () => {
    const event: Event = { message: CLIENT_FILE, extra: { token: "t" } };
    scrubEvent(event);
    expect(event).toEqual({ message: CLIENT_FILE, extra: { token: "t" } });
  });
});

describe("scrubTransaction", () => {
  const modelSpanData = {
    "gen_ai.request.model": "model-a",
    "gen_ai.usage.input_tokens": 120,
    "gen_ai.usage.output_tokens": 30,
    "gen_ai.input.messages": "[{\"role\":\"user\",\"content\":\"my client's SSN\"}]",
    "gen_ai.request.messages": "[]",
    "gen_ai.response.text": "answer",
    "gen_ai.output.messages": "[]",
    "gen_ai.tool.arguments": "{}",
    "gen_ai.tool.results": "{}",
    "gen_ai.system_instructions": "system",
    "gen_ai.tool.definitions": "[]",
  };
  const kept = { "gen_ai.request.model": "model-a", "gen_ai.usage.input_tokens": 120, "gen_ai.usage.output_tokens": 30 };

  it("removes conversation content from the root span and every span, keeping model and token counts", () => {
    const event: Event = {
      type: "transaction",
      transaction: "/",
      contexts: { trace: { trace_id: "t", span_id: "s", op: "gen_ai.chat", data: { ...modelSpanData } } },
      spans: [
        { span_id: "a", trace_id: "t", start_timestamp: 1, data: { ...modelSpanData } },
        { span_id: "b", trace_id: "t", start_timestamp: 1, data: {}, attributes: { ...modelSpanData } } as never,
      ],
    };
    const out = scrubTransaction(event);
    expect(out.contexts?.trace).toEqual({ trace_id: "t", span_id: "s", op: "gen_ai.chat", data: kept });
    expect(out.spans?.[0]?.data).toEqual(kept);
    expect((out.spans?.[1] as unknown as { attributes: unknown }).attributes).toEqual(kept);
  });

  it("cuts request URLs of spans to scheme, host and path and drops their query", () => {
    const url = `https://abcdefghij0123456789.supabase.co/rest/v1/files?select=*&source_path=in.(/home/pat/Clients/a.pdf)`;
    const event: Event = {
      type: "transaction",
      transaction: "/organize-files",
      request: { url: "ondrel://localhost/organize-files", query_string: "a=b" },
      spans: [
        {
          span_id: "a",
          trace_id: "t",
          start_timestamp: 1,
          op: "http.client",
          description: `GET ${url}`,
          data: { url, "http.url": url, "http.query": "?select=*&source_path=in.(/home/pat/Clients/a.pdf)", "http.method": "GET", "http.response.status_code": 200 },
        },
        { span_id: "b", trace_id: "t", start_timestamp: 1, op: "resource.img", description: "https://h.example/logo.png?token=secret", data: {} },
      ],
    };
    const out = scrubTransaction(event);
    expect(out.request).toEqual({ url: "ondrel://localhost/organize-files" });
    expect(out.spans?.[0]?.description).toBe("GET https://<supabase-host>/rest/v1/files)"); // trailing punctuation stays outside a URL
    expect(out.spans?.[0]?.data).toEqual({
      url: "https://<supabase-host>/rest/v1/files",
      "http.url": "https://<supabase-host>/rest/v1/files",
      "http.method": "GET",
      "http.response.status_code": 200,
    });
    expect(out.spans?.[1]?.description).toBe("https://h.example/logo.png");
  });
});

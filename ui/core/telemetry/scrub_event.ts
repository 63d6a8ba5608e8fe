// Error events, breadcrumbs and traces of the page lose their personal data before they reach the native
// side. Error events and breadcrumbs are scrubbed there once more; traces are sent on as they leave here.

import type { Breadcrumb, Event } from "@sentry/browser";

import { lastPathComponent, scrubText, scrubUrl } from "./scrub_text";

export const REDACTED = "<redacted>";

// The words of the report format, then the credentials this program passes around (the bearer token,
// grant tokens, cookies, API-key headers, secrets): the same words the native side redacts, so a trace,
// which leaves here without a second scrub, carries none of them either.
export const SENSITIVE_KEYS: readonly string[] = [
  "email",
  "token",
  "apikey",
  "prompt",
  "content",
  "password",
  "response",
  "messages",
  "accesstoken",
  "refreshtoken",
  "authorization",
  "authtoken",
  "granttoken",
  "outputtoken",
  "idtoken",
  "cookie",
  "setcookie",
  "xapikey",
  "secret",
];
const sensitiveKeys: ReadonlySet<string> = new Set(SENSITIVE_KEYS);

// Conversation content that model-call spans may carry; their timing, model and token counts stay.
const CONVERSATION_SPAN_KEYS = [
  "gen_ai.input.messages",
  "gen_ai.request.messages",
  "gen_ai.response.text",
  "gen_ai.output.messages",
  "gen_ai.tool.arguments",
  "gen_ai.tool.results",
  "gen_ai.system_instructions",
  "gen_ai.tool.definitions",
];
// A request's query and fragment as spans of requests record them apart from the URL.
const REQUEST_SPAN_KEYS = ["http.query", "http.fragment"];
// Span attributes that hold one whole URL.
const SPAN_URL_KEYS = ["url", "http.url", "url.full"];

const HTTP_CATEGORIES: ReadonlySet<string> = new Set(["xhr", "fetch", "http"]);

type JsonMap = Record<string, unknown>;

function isMap(value: unknown): value is JsonMap {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isSensitiveKey(key: string): boolean {
  return sensitiveKeys.has(key.replace(/[_\-\p{White_Space}]/gu, "").toLowerCase());
}

/** Sensitive keys redacted, texts scrubbed, nested maps scrubbed; arrays and other values unchanged. */
export function scrubMap(map: JsonMap, seen: WeakSet<object> = new WeakSet()): JsonMap {
  seen.add(map);
  const out: JsonMap = {};
  for (const [key, value] of Object.entries(map)) {
    if (isSensitiveKey(key)) out[key] = REDACTED;
    else if (typeof value === "string") out[key] = scrubText(value);
    else if (isMap(value)) out[key] = seen.has(value) ? "[Circular]" : scrubMap(value, seen);
    else out[key] = value;
  }
  return out;
}

export function scrubBreadcrumb(crumb: Breadcrumb): Breadcrumb {
  const out: Breadcrumb = { ...crumb };
  if (typeof crumb.message === "string") out.message = scrubText(crumb.message);
  if (isMap(crumb.data)) {
    const data = scrubMap(crumb.data);
    const url = crumb.data["url"];
    if (HTTP_CATEGORIES.has(crumb.category ?? "") && typeof url === "string") data["url"] = scrubUrl(url);
    out.data = data;
  }
  return out;
}

function scrubStringField(record: JsonMap, key: string): void {
  const value = record[key];
  if (typeof value === "string") record[key] = scrubText(value);
}

function scrubException(exception: unknown): unknown {
  if (!isMap(exception)) return exception;
  const out: JsonMap = { ...exception };
  scrubStringField(out, "value");
  const stacktrace = out["stacktrace"];
  if (isMap(stacktrace) && Array.isArray(stacktrace["frames"])) {
    out["stacktrace"] = {
      ...stacktrace,
      frames: stacktrace["frames"].map((frame: unknown) =>
        isMap(frame) && typeof frame["filename"] === "string" ? { ...frame, filename: lastPathComponent(frame["filename"]) } : frame,
      ),
    };
  }
  return out;
}

/** The scrubbing of an error event: message, exceptions, extra, contexts, tags and breadcrumbs. */
export function scrubEvent<E extends Event>(event: E): E {
  const out = { ...event } as JsonMap;
  scrubStringField(out, "message");
  if (isMap(out["logentry"])) {
    const logentry = { ...out["logentry"] };
    scrubStringField(logentry, "message");
    out["logentry"] = logentry;
  }
  const exception = out["exception"];
  if (isMap(exception) && Array.isArray(exception["values"])) {
    out["exception"] = { ...exception, values: exception["values"].map(scrubException) };
  }
  if (isMap(out["extra"])) out["extra"] = scrubMap(out["extra"]);
  if (isMap(out["contexts"])) {
    out["contexts"] = Object.fromEntries(
      Object.entries(out["contexts"]).map(([name, value]) => [name, isMap(value) ? scrubMap(value) : value]),
    );
  }
  if (isMap(out["tags"])) {
    out["tags"] = Object.fromEntries(
      Object.entries(out["tags"]).map(([name, value]) => [name, typeof value === "string" ? scrubText(value) : value]),
    );
  }
  if (Array.isArray(out["breadcrumbs"])) {
    out["breadcrumbs"] = out["breadcrumbs"].map((crumb: unknown) => (isMap(crumb) ? scrubBreadcrumb(crumb as Breadcrumb) : crumb));
  }
  return out as E;
}

function withoutKeys(map: JsonMap, keys: readonly string[]): JsonMap {
  const out = { ...map };
  for (const key of keys) delete out[key];
  return out;
}

function scrubSpanAttributes(value: unknown): unknown {
  if (!isMap(value)) return value;
  const out = scrubMap(withoutKeys(value, [...CONVERSATION_SPAN_KEYS, ...REQUEST_SPAN_KEYS]));
  for (const key of SPAN_URL_KEYS) {
    const url = value[key];
    if (typeof url === "string") out[key] = scrubUrl(url);
  }
  return out;
}

function scrubSpan(span: unknown): unknown {
  if (!isMap(span)) return span;
  const out: JsonMap = { ...span };
  scrubStringField(out, "description");
  if ("data" in out) out["data"] = scrubSpanAttributes(out["data"]);
  if ("attributes" in out) out["attributes"] = scrubSpanAttributes(out["attributes"]);
  return out;
}

/**
 * The scrubbing of a trace: what an error event loses, and every span (the root span's trace context
 * too) loses the conversation content of model calls, its request query and the personal data of its
 * texts (request URLs with queries and client paths in their descriptions and data).
 */
export function scrubTransaction<E extends Event>(event: E): E {
  const contexts = (event as JsonMap)["contexts"];
  const trace = isMap(contexts) ? contexts["trace"] : undefined;
  // The root span is scrubbed as a span only: a second pass over scrubbed texts could mangle them.
  const out = scrubEvent(isMap(contexts) ? { ...event, contexts: withoutKeys(contexts, ["trace"]) } : event) as JsonMap;
  if (trace !== undefined) out["contexts"] = { ...(out["contexts"] as JsonMap), trace: scrubSpan(trace) };
  scrubStringField(out, "transaction");
  if (isMap(out["request"])) {
    const request = withoutKeys(out["request"], ["query_string", "cookies", "data"]);
    scrubStringField(request, "url");
    out["request"] = request;
  }
  if (Array.isArray(out["spans"])) out["spans"] = out["spans"].map(scrubSpan);
  return out as E;
}

import { describe, expect, it } from "vitest";

import { errorCodeOf, normalizeProxyError, ProxyError } from "./proxy_error";
import { proxyStreamUrl } from "./stream_url";

describe("error code of a message", () => {
  it.each([
    { message: '{"code":"AGENT_PROMPT_CONCURRENT"}', code: "AGENT_PROMPT_CONCURRENT" },
    { message: '  {"message":"x","code":"AGENT_PROMPT_BUDGET_EXCEEDED"}\n', code: "AGENT_PROMPT_BUDGET_EXCEEDED" },
    { message: 'Proxy error: {"message":"x","code":"AGENT_PROMPT_CONCURRENT"}', code: "AGENT_PROMPT_CONCURRENT" },
    { message: 'Proxy error: {"message":"x"}', code: undefined },
    { message: 'Proxy error: {"code":""}', code: undefined },
    { message: 'Proxy error: {"code":42}', code: undefined },
    { message: '["code"]', code: undefined },
    { message: "Proxy error: 500 Internal Server Error", code: undefined },
    { message: "} reversed {", code: undefined },
    { message: 'a {"code":"A"} and {"code":"B"}', code: undefined },
  ])("$message → $code", ({ message, code }) => {
    expect(errorCodeOf(message)).toBe(code);
  });
});

describe("normalising an error thrown around a call", () => {
  it("makes an error of a value that is not one", () => {
    const e = normalizeProxyError("went wrong");
    expect(e).toBeInstanceOf(Error);
    expect(e).not.toBeInstanceOf(ProxyError);
    expect(e.message).toBe("went wrong");
  });

  it("makes a ProxyError with the code of an error whose message holds one, the error as its cause", () => {
    const original = new Error('Proxy error: {"message":"busy","code":"AGENT_PROMPT_CONCURRENT"}');
    const e = normalizeProxyError(original);
    expect(e).toBeInstanceOf(ProxyError);
    expect(e.name).toBe("ProxyError");
    expect((e as ProxyError).code).toBe("AGENT_PROMPT_CONCURRENT");
    expect(e.message).toBe(original.message);
    expect(e.cause).toBe(original);
  });

  it("passes any other error on unchanged", () => {
    const original = new TypeError("fetch failed");
    expect(normalizeProxyError(original)).toBe(original);
  });
});

describe("stream URL", () => {
  it.each([
    { base: "http://127.0.0.1:54321", org: "org-1", url: "http://127.0.0.1:54321/functions/v1/llm-proxy/api/stream?orgId=org-1" },
    { base: "https://b.example.test//", org: "a b&c", url: "https://b.example.test/functions/v1/llm-proxy/api/stream?orgId=a+b%26c" },
  ])("$base with $org", ({ base, org, url }) => {
    expect(proxyStreamUrl(base, org)).toBe(url);
  });
});

import { runInNewContext } from "node:vm";

import { describe, expect, it } from "vitest";

import { debugIdOf, releaseStamp } from "./release_stamp";

describe("debugIdOf", () => {
  it("is a version 4 UUID shape, the same for the same code and different for other code", () => {
    const id = debugIdOf("export const a = 1;");
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(debugIdOf("export const a = 1;")).toBe(id);
    expect(debugIdOf("export const a = 2;")).not.toBe(id);
  });
});

describe("releaseStamp", () => {
  it("sets the release and the module's debug identifier on the global object", () => {
    const global: Record<string, unknown> = {};
    global["globalThis"] = global;
    global["Error"] = Error;
    runInNewContext(releaseStamp("11111111-2222-4333-8444-555555555555"), global);
    expect(global["SENTRY_RELEASE"]).toEqual({ id: "ondrel-desktop@1.1.0" });
    expect(Object.values(global["_sentryDebugIds"] as Record<string, string>)).toEqual(["11111111-2222-4333-8444-555555555555"]);
    expect(global["_sentryDebugIdIdentifier"]).toBe("sentry-dbid-11111111-2222-4333-8444-555555555555");
  });

  it("keeps the identifiers of modules loaded before", () => {
    const global: Record<string, unknown> = { _sentryDebugIds: { "earlier stack": "x" } };
    global["globalThis"] = global;
    global["Error"] = Error;
    runInNewContext(releaseStamp("11111111-2222-4333-8444-555555555555"), global);
    expect(Object.keys(global["_sentryDebugIds"] as object)).toHaveLength(2);
  });

  it("never throws where the global object refuses changes", () => {
    const frozen = Object.freeze({ Error });
    expect(() => runInNewContext(releaseStamp("x"), { globalThis: frozen })).not.toThrow();
  });
});

import { describe, expect, it } from "vitest";

import { ORG_SETTINGS_UPDATED } from "../../base/storage_names";
import { dispatchNativeEvent, listenerCount } from "../../bridge";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";
import { watchNamingSettings } from "./naming_settings_watch";

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const row = (delimiter: string) => ({ delimiter, subdelimiter: "_", date_format: DEFAULT_NAMING_SETTINGS.date_format });

describe("watchNamingSettings", () => {
  it("loads at once and again on every settings change", async () => {
    const rows = [row("."), row(" ")];
    const seen: NamingSettings[] = [];
    const stop = watchNamingSettings(async () => rows.shift() ?? null, () => undefined, (s) => seen.push(s));
    await flush();
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    await flush();
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    await flush();
    expect(seen.map((s) => s.delimiter)).toEqual([".", " ", "-"]);
    stop();
    await flush();
    expect(listenerCount(ORG_SETTINGS_UPDATED)).toBe(0);
  });

  it("delivers only the newest load", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first.promise, second.promise];
    const seen: string[] = [];
    const stop = watchNamingSettings(() => answers.shift() as Promise<unknown>, () => undefined, (s) => seen.push(s.delimiter));
    dispatchNativeEvent(ORG_SETTINGS_UPDATED, null);
    second.resolve(row("."));
    await flush();
    first.resolve(row("_"));
    await flush();
    expect(seen).toEqual(["."]);
    stop();
  });

  it("reports a failed load and falls back to the defaults", async () => {
    const reports: unknown[] = [];
    const seen: NamingSettings[] = [];
    const stop = watchNamingSettings(() => Promise.reject(new Error("offline")), (_e, context) => reports.push(context), (s) => seen.push(s));
    await flush();
    expect(seen).toEqual([DEFAULT_NAMING_SETTINGS]);
    expect(reports).toEqual([{ feature: "settings", action: "load" }]);
    stop();
  });

  it("delivers nothing after it stopped", async () => {
    const pending = deferred<unknown>();
    const seen: unknown[] = [];
    const stop = watchNamingSettings(() => pending.promise, () => undefined, (s) => seen.push(s));
    stop();
    pending.resolve(row("."));
    await flush();
    expect(seen).toEqual([]);
  });
});

// The tables the native side and the page share (contract/), against the page's own lists.

import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

import { APP_ERROR_VARIANTS } from "../bridge/app_error";
import { isSensitiveKey, SENSITIVE_KEYS } from "./telemetry/scrub_event";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const CONTRACT = path.resolve(HERE, "../../contract");

function table<T>(name: string): T {
  return JSON.parse(readFileSync(path.join(CONTRACT, name), "utf8")) as T;
}

describe("the tables both sides share", () => {
  it("knows the native side's error kinds, in their order", () => {
    const kinds = table<{ name: string }[]>("error_kinds.json");
    expect([...APP_ERROR_VARIANTS]).toEqual(kinds.map((k) => k.name));
  });

  it("calls exactly the native commands the table says it calls", () => {
    const source = readFileSync(path.resolve(HERE, "../bridge/commands.ts"), "utf8");
    const called = new Set([...source.matchAll(/invoke(?:<[^(]*>)?\("([a-z_]+)"/g)].map((m) => m[1]));
    const commands = table<{ name: string; calledByPage: boolean }[]>("commands.json");
    expect([...called].sort()).toEqual(commands.filter((c) => c.calledByPage).map((c) => c.name).sort());
  });

  it("redacts the same key words as the native side", () => {
    const { words } = table<{ words: string[] }>("sensitive_keys.json");
    expect([...SENSITIVE_KEYS]).toEqual(words);
    for (const word of words) expect(isSensitiveKey(word)).toBe(true);
    expect(isSensitiveKey("Grant-Token")).toBe(true);
  });
});

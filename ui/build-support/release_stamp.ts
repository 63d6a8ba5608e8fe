// Every JavaScript module of the build names the crash-report release and a debug identifier of its own
// on the global object as it loads, so that reports of its frames can be matched to this exact build.

import { createHash } from "node:crypto";

import type { Plugin } from "vite";

import { RELEASE } from "../core/telemetry/release";

/** A UUID-shaped identifier derived from the module's code: the same code always gets the same one. */
export function debugIdOf(code: string): string {
  const hex = createHash("sha256").update(code).digest("hex");
  const variant = ((Number.parseInt(hex.slice(16, 17), 16) & 0x3) | 0x8).toString(16);
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-4${hex.slice(13, 16)}-${variant}${hex.slice(17, 20)}-${hex.slice(20, 32)}`;
}

/** The statement put in front of a module: it never throws, whatever the global object allows. */
export function releaseStamp(debugId: string, release: string = RELEASE): string {
  const id = JSON.stringify(debugId);
  return (
    `!function(){try{var g="undefined"!=typeof globalThis?globalThis:"undefined"!=typeof self?self:{};` +
    `g.SENTRY_RELEASE={id:${JSON.stringify(release)}};var s=(new g.Error).stack;` +
    `if(s){g._sentryDebugIds=g._sentryDebugIds||{};g._sentryDebugIds[s]=${id};` +
    `g._sentryDebugIdIdentifier="sentry-dbid-"+${id}}}catch(e){}}();\n`
  );
}

export function releaseStampPlugin(): Plugin {
  return {
    name: "ondrel-release-stamp",
    apply: "build",
    renderChunk(code) {
      return { code: releaseStamp(debugIdOf(code)) + code, map: null };
    },
  };
}

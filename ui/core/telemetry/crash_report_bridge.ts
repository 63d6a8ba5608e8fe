// The page's crash-report client never talks to the service itself: envelopes and breadcrumbs go to the
// native side's crash-report service, which scrubs and sends them on. The first failed call switches the
// bridge off for the page's life, so a shell without the service costs one console line.

import { invoke } from "../../bridge";
import { systemTimers, type TimerSource } from "../../base/timers";

export const ENVELOPE_COMMAND = "plugin:sentry|envelope";
export const BREADCRUMB_COMMAND = "plugin:sentry|breadcrumb";

export type BridgeCall = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export interface CrashReportBridge {
  sendEnvelope(envelope: string): Promise<void>;
  /** Queues the breadcrumb; queued ones go over together, and always before the next envelope. */
  sendBreadcrumb(breadcrumb: object): Promise<void>;
  /** Sends the queued breadcrumbs now. */
  flushBreadcrumbs(): Promise<void>;
  isOn(): boolean;
}

/** The longest a breadcrumb waits for others to go over with it. */
export const BREADCRUMB_DELAY_MS = 1_000;
/** Breadcrumbs per call at most: a full queue goes over at once. */
export const BREADCRUMBS_PER_CALL = 50;

// Every backend request leaves a breadcrumb, and a native round trip for each one (about 7 ms on a busy
// machine) was paid again and again while a folder of files settled: they go over a batch at a time.
export function createCrashReportBridge(
  call: BridgeCall = invoke,
  timer: Pick<TimerSource, "setTimeout" | "clearTimeout"> = systemTimers,
): CrashReportBridge {
  let on = true;
  let queued: unknown[] = [];
  let due: unknown;
  async function send(cmd: string, args: Record<string, unknown>): Promise<void> {
    if (!on) return;
    try {
      await call(cmd, args);
    } catch (error) {
      if (!on) return;
      on = false;
      console.error("[sentry-bridge] the native crash-report service failed; page reports stay off:", error);
    }
  }
  function flushBreadcrumbs(): Promise<void> {
    if (due !== undefined) timer.clearTimeout(due);
    due = undefined;
    const batch = queued;
    queued = [];
    if (batch.length === 0) return Promise.resolve();
    return send(BREADCRUMB_COMMAND, { breadcrumbs: batch });
  }
  if (typeof addEventListener === "function") addEventListener("pagehide", () => void flushBreadcrumbs());
  return {
    async sendEnvelope(envelope) {
      // The event's trail on the native side holds every breadcrumb before it.
      await flushBreadcrumbs();
      await send(ENVELOPE_COMMAND, { envelope });
    },
    sendBreadcrumb(breadcrumb) {
      if (!on) return Promise.resolve();
      queued.push(toJsonValue(breadcrumb));
      if (queued.length >= BREADCRUMBS_PER_CALL) return flushBreadcrumbs();
      due ??= timer.setTimeout(() => void flushBreadcrumbs(), BREADCRUMB_DELAY_MS);
      return Promise.resolve();
    },
    flushBreadcrumbs,
    isOn: () => on,
  };
}

function isBridgeUrl(url: string): boolean {
  if (url.toLowerCase().startsWith("ipc://")) return true;
  try {
    return new URL(url).hostname === "ipc.localhost";
  } catch {
    return false;
  }
}

/** Breadcrumbs of the bridge's own calls are not forwarded. */
export function isBridgeBreadcrumb(breadcrumb: { data?: Record<string, unknown> }): boolean {
  const url = breadcrumb.data?.["url"];
  return typeof url === "string" && isBridgeUrl(url);
}

const MAX_DEPTH = 8;

// A value that survives JSON: cycles, functions, big integers and deep nesting of console arguments
// must not fail the call (which would switch the bridge off).
export function toJsonValue(value: unknown, depth = 0, seen: WeakSet<object> = new WeakSet()): unknown {
  if (value === null || typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return Number.isFinite(value) ? value : String(value);
  if (typeof value === "bigint") return value.toString();
  if (typeof value !== "object") return value === undefined ? null : `[${typeof value}]`;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? String(value) : value.toISOString();
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (seen.has(value)) return "[Circular]";
  if (depth >= MAX_DEPTH) return Array.isArray(value) ? "[Array]" : "[Object]";
  seen.add(value);
  const out = Array.isArray(value)
    ? value.map((item) => toJsonValue(item, depth + 1, seen))
    : Object.fromEntries(
        Object.entries(value)
          .filter(([, v]) => v !== undefined && typeof v !== "function" && typeof v !== "symbol")
          .map(([k, v]) => [k, toJsonValue(v, depth + 1, seen)]),
      );
  seen.delete(value);
  return out;
}

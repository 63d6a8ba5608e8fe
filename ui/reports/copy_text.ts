// Plain text to the clipboard: the shell's clipboard service in the shell, the browser's otherwise. The
// wait is bounded: a clipboard that never answers ends in a failure the person sees, not a button left busy.

import { systemTimers, type TimerSource } from "../base/timers";
import { settleWithin } from "../core/backend/answer_timeout";
import { invoke, isNativeShell } from "../bridge/transport";

// Longer than the ten seconds GTK gives a clipboard manager to take a copy, so a slow manager is no failure.
export const COPY_TIMEOUT_MS = 15_000;

export class CopyTimeoutError extends Error {
  constructor(ms: number) {
    super(`The clipboard did not answer within ${Math.round(ms / 1000)} seconds`);
    this.name = "CopyTimeoutError";
  }
}

export interface CopyOptions {
  timeoutMs?: number;
  timers?: TimerSource;
  /** Where the text goes; the shell's or the browser's clipboard by default. */
  write?: (text: string) => Promise<void>;
}

async function writeToClipboard(text: string): Promise<void> {
  if (isNativeShell()) {
    await invoke("plugin:clipboard-manager|write_text", { text });
    return;
  }
  if (typeof navigator === "undefined" || navigator.clipboard === undefined) throw new Error("No clipboard is available");
  await navigator.clipboard.writeText(text);
}

export function copyText(text: string, { timeoutMs = COPY_TIMEOUT_MS, timers = systemTimers, write = writeToClipboard }: CopyOptions = {}): Promise<void> {
  return settleWithin(() => write(text), timeoutMs, timers, () => new CopyTimeoutError(timeoutMs));
}

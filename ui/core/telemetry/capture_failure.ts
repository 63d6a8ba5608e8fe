// The page's one road for reporting failures. The crash-report client installs its reporter at start;
// without one (no service address, or in tests) every report is dropped.

import { isAppErrorAnswer } from "../../bridge";

export type ReportLevel = "error" | "warning" | "info";

export interface FailureOptions {
  feature: string;
  action: string;
  /** Answers false for an error that is expected and must not be reported. */
  predicate?: (error: unknown) => boolean;
  extraTags?: Record<string, string>;
  extra?: Record<string, unknown>;
}

export interface ReportContext {
  tags: Record<string, string>;
  extra?: Record<string, unknown>;
}

export interface FailureReporter {
  exception(error: unknown, context: ReportContext): void;
  message(message: string, level: ReportLevel, context: ReportContext): void;
}

export const SURFACE_TAGS: Readonly<Record<string, string>> = { surface: "webview" };

let reporter: FailureReporter | null = null;

export function setFailureReporter(next: FailureReporter | null): void {
  reporter = next;
}

/** Hands one report to the installed reporter, if any; a failing reporter never breaks the caller. */
export function sendToReporter(send: (to: FailureReporter) => void): void {
  if (reporter === null) return;
  try {
    send(reporter);
  } catch (failure) {
    console.error("[telemetry] the failure reporter failed:", failure);
  }
}

/** The tags of a capture: the feature, "<feature>_action", the surface, then the extra tags. */
export function failureTags(feature: string, action: string, extraTags?: Record<string, string>): Record<string, string> {
  return { feature, [`${feature}_action`]: action, ...SURFACE_TAGS, ...extraTags };
}

/** Whether captureFailure reports this error: never a native command's error answer (the native side reports those). */
export function shouldCaptureFailure(error: unknown, predicate?: (error: unknown) => boolean): boolean {
  if (isAppErrorAnswer(error)) return false;
  return predicate === undefined || predicate(error);
}

export function captureFailure(error: unknown, options: FailureOptions): void {
  if (!shouldCaptureFailure(error, options.predicate)) return;
  const context: ReportContext = { tags: failureTags(options.feature, options.action, options.extraTags) };
  if (options.extra !== undefined) context.extra = options.extra;
  sendToReporter((to) => to.exception(error, context));
}

/** A direct report of a thrown value (the error boundaries), with the surface tag. */
export function reportException(error: unknown, extra?: Record<string, unknown>): void {
  sendToReporter((to) => to.exception(error, extra === undefined ? { tags: { ...SURFACE_TAGS } } : { tags: { ...SURFACE_TAGS }, extra }));
}

/** A direct report of a message, with the surface tag. */
export function reportMessage(message: string, level: ReportLevel, extra?: Record<string, unknown>): void {
  sendToReporter((to) => to.message(message, level, extra === undefined ? { tags: { ...SURFACE_TAGS } } : { tags: { ...SURFACE_TAGS }, extra }));
}

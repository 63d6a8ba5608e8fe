// The page's one road for reporting failures. The crash-report client installs its reporter at start;
// until then (and in tests) reports go to the console.

import { isAppErrorAnswer } from "../../bridge";

export interface FailureContext {
  feature: string;
  action: string;
  /** Answers false for an error that is expected and must not be reported. */
  filter?: (error: unknown) => boolean;
  extras?: Record<string, unknown>;
  tags?: Record<string, string>;
}

export interface MessageContext {
  level: "error" | "warning" | "info";
  extras?: Record<string, unknown>;
  tags?: Record<string, string>;
}

export interface FailureReporter {
  failure(error: unknown, context: FailureContext): void;
  message(message: string, context: MessageContext): void;
}

const consoleReporter: FailureReporter = {
  failure: (error, { feature, action }) => console.error(`[${feature}] ${action} failed:`, error),
  message: (message, { level }) => console.error(`[telemetry] ${level}: ${message}`),
};

let reporter: FailureReporter = consoleReporter;

export function setFailureReporter(next: FailureReporter | null): void {
  reporter = next ?? consoleReporter;
}

/** Reports a failure unless it is a native command's error answer (the native side reports those). */
export function captureFailure(error: unknown, context: FailureContext): void {
  if (isAppErrorAnswer(error)) return;
  if (context.filter !== undefined && !context.filter(error)) return;
  try {
    reporter.failure(error, context);
  } catch (failure) {
    console.error("[telemetry] the failure reporter failed:", failure);
  }
}

export function captureMessage(message: string, context: MessageContext): void {
  try {
    reporter.message(message, context);
  } catch (failure) {
    console.error("[telemetry] the failure reporter failed:", failure);
  }
}

// The page's one road for reporting failures. The crash-report client installs its reporter at start;
// until then (and in tests) reports go to the console.

import { isAppErrorAnswer } from "../../bridge";

export interface FailureContext {
  feature: string;
  action: string;
  /** Answers false for an error that is expected and must not be reported. */
  filter?: (error: unknown) => boolean;
  extras?: Record<string, unknown>;
}

export type FailureReporter = (error: unknown, context: FailureContext) => void;

const consoleReporter: FailureReporter = (error, { feature, action }) => {
  console.error(`[${feature}] ${action} failed:`, error);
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
    reporter(error, context);
  } catch (failure) {
    console.error("[telemetry] the failure reporter failed:", failure);
  }
}

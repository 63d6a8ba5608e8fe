// Tests of code that reports failures record the reports instead of sending them.

import { onTestFinished } from "vitest";

import { setFailureReporter, type ReportContext, type ReportLevel } from "../core/telemetry/capture_failure";

export interface RecordedReport {
  kind: "exception" | "message";
  value: unknown;
  level?: ReportLevel;
  context: ReportContext;
}

export interface RecordedReports {
  all: RecordedReport[];
  /** The values reported by captureFailure under this feature and action. */
  failures(feature: string, action: string): unknown[];
}

/** Records every report until the current test ends. */
export function recordReports(): RecordedReports {
  const all: RecordedReport[] = [];
  setFailureReporter({
    exception: (value, context) => all.push({ kind: "exception", value, context }),
    message: (value, level, context) => all.push({ kind: "message", value, level, context }),
  });
  onTestFinished(() => setFailureReporter(null));
  return {
    all,
    failures: (feature, action) =>
      all
        .filter((r) => r.kind === "exception" && r.context.tags["feature"] === feature && r.context.tags[`${feature}_action`] === action)
        .map((r) => r.value),
  };
}

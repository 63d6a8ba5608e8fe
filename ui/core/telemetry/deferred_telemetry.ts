// The crash-report client is a large module: it is loaded once the page's first view has been painted,
// so that view never waits for it. From the start until it is up, reports wait in a bounded queue, and
// failures that escape every handler are caught here and, once it is up, handed to the window's handlers
// it has installed, so they are reported as if they had happened then.

import type { BuildSettings } from "../env/build_settings";
import { SURFACE_TAGS, sendToReporter, setFailureReporter, type FailureReporter } from "./capture_failure";

/**
 * Reports kept while the client loads. All are handed over at once when it is up, and its transport holds
 * 64 envelopes in flight, so the queue stays below that (with room for the count of dropped ones).
 */
export const QUEUED_REPORTS_LIMIT = 50;

type QueuedReport = (to: FailureReporter) => void;

export interface DeferredTelemetryOptions {
  /** Loads the client and starts it with the settings (installing its reporter); answers whether it started. */
  load(settings: BuildSettings): Promise<boolean>;
  /** Runs the callback once the page's first view has been painted. */
  afterPaint(callback: () => void): void;
  /** Where the uncaught failures come from, and whose handlers the client installs. */
  target: Pick<Window, "addEventListener" | "removeEventListener" | "onerror" | "onunhandledrejection">;
}

/** Two animation frames on (the second runs after the next paint), then a task, so the callback follows that paint. */
export function afterFirstPaint(callback: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(callback, 0);
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(callback, 0)));
}

/** The performance mark set once the client is up and the queued reports have been handed over. */
export const CRASH_REPORTS_READY_MARK = "crash-reports-ready";

/** The longest the client waits for the first view's paint once the session load has settled. */
export const FIRST_VIEW_WAIT_MS = 3_000;

/**
 * Calls back after the first view's paint, or `waitMs` after the session load settled if no view has
 * marked its paint by then (a start that ends on another view), so the client is always loaded.
 */
export function afterFirstView(
  viewOnScreen: Promise<void>,
  sessionSettled: Promise<void>,
  timers: Pick<typeof globalThis, "setTimeout"> = globalThis,
  waitMs = FIRST_VIEW_WAIT_MS,
): (callback: () => void) => void {
  const bound = sessionSettled.then(() => new Promise<void>((resolve) => timers.setTimeout(resolve, waitMs)));
  return (callback) => void Promise.race([viewOnScreen, bound]).then(() => timers.setTimeout(callback, 0));
}

const defaultOptions = (afterPaint: DeferredTelemetryOptions["afterPaint"]): DeferredTelemetryOptions => ({
  load: async (settings) => (await import("./start_telemetry")).startTelemetry(settings),
  afterPaint,
  target: window,
});

/**
 * Starts the crash-report client after the first view's paint when the build names a service address;
 * answers whether it will start. Until then every report is queued and replayed, in order, once it is up.
 * `afterPaint` alone may be given: the page's own client is then loaded when it calls back.
 */
export function startTelemetryAfterPaint(
  settings: BuildSettings,
  given: DeferredTelemetryOptions | DeferredTelemetryOptions["afterPaint"] = afterFirstPaint,
): boolean {
  const options = typeof given === "function" ? defaultOptions(given) : given;
  if (settings.sentryDsn === undefined || settings.sentryDsn === "") {
    setFailureReporter(null);
    return false;
  }
  const queued: QueuedReport[] = [];
  let dropped = 0;
  const enqueue = (report: QueuedReport) => {
    if (queued.length < QUEUED_REPORTS_LIMIT) queued.push(report);
    else dropped += 1;
  };
  setFailureReporter({
    exception: (error, context) => enqueue((to) => to.exception(error, context)),
    message: (message, level, context) => enqueue((to) => to.message(message, level, context)),
  });
  const target = options.target;
  // Without an installed handler (the client left them out) the failure still goes as a report.
  const onError = (event: Event) => {
    const { message, filename, lineno, colno, error } = event as ErrorEvent;
    enqueue((to) => {
      if (typeof target.onerror === "function") target.onerror(message, filename, lineno, colno, error);
      else to.exception(error ?? message, { tags: { ...SURFACE_TAGS } });
    });
  };
  const onRejection = (event: Event) => {
    enqueue((to) => {
      if (typeof target.onunhandledrejection === "function") (target.onunhandledrejection as (e: PromiseRejectionEvent) => unknown)(event as PromiseRejectionEvent);
      else to.exception((event as PromiseRejectionEvent).reason, { tags: { ...SURFACE_TAGS } });
    });
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);

  const stopCatching = () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
  options.afterPaint(() => {
    options.load(settings).then(
      (started) => {
        // The client's own handlers catch from here on.
        stopCatching();
        if (!started) return;
        replay(queued.splice(0), dropped);
        // On the page's own timeline: from here the client's handlers report directly.
        if (typeof performance?.mark === "function") performance.mark(CRASH_REPORTS_READY_MARK);
      },
      (error: unknown) => {
        stopCatching();
        setFailureReporter(null);
        console.error("[telemetry] the crash-report client could not be loaded:", error, `(${queued.length + dropped} reports lost)`);
      },
    );
  });
  return true;
}

// Sent through the reporter the client has just installed, each guarded as any report is.
function replay(reports: QueuedReport[], dropped: number): void {
  for (const report of reports) sendToReporter(report);
  if (dropped > 0) {
    sendToReporter((to) =>
      to.message(`${dropped} reports were dropped before the crash-report client started`, "warning", { tags: { ...SURFACE_TAGS } }),
    );
  }
}

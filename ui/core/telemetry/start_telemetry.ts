// The page's crash-report and trace client: started once before anything renders, and only when the
// build names a service address. Everything it sends is scrubbed here and goes through the native bridge.

import {
  browserTracingIntegration,
  captureException,
  captureMessage,
  createTransport,
  init,
  type BrowserOptions,
} from "@sentry/browser";

import { isAppErrorAnswer, isDialogCancellation } from "../../bridge";
import type { BuildSettings } from "../env/build_settings";
import { SURFACE_TAGS, setFailureReporter, type FailureReporter } from "./capture_failure";
import { createCrashReportBridge, isBridgeBreadcrumb, type CrashReportBridge } from "./crash_report_bridge";
import { RELEASE } from "./release";
import { scrubBreadcrumb, scrubEvent, scrubTransaction } from "./scrub_event";

// Only the model proxy gets the trace headers; no other host learns the page's trace ids.
export const TRACE_PROPAGATION_TARGETS = [/functions\/v1\/llm-proxy/i];

const SESSION_INTEGRATION = "BrowserSession";

function bridgeTransport(bridge: CrashReportBridge): BrowserOptions["transport"] {
  return (options) =>
    createTransport(options, async (request) => {
      const body = typeof request.body === "string" ? request.body : new TextDecoder().decode(request.body);
      await bridge.sendEnvelope(body);
      // The native side owns delivery: whatever happens there, the client is told it was sent.
      return { statusCode: 200 };
    });
}

/** The client's options for this build, or null when no service address is set (nothing starts). */
export function telemetryOptions(settings: BuildSettings, bridge: CrashReportBridge): BrowserOptions | null {
  if (settings.sentryDsn === undefined || settings.sentryDsn === "") return null;
  const options: BrowserOptions = {
    dsn: settings.sentryDsn,
    release: RELEASE,
    tracesSampleRate: settings.sentryTracesSampleRate ?? 1,
    sendDefaultPii: false,
    // Every page report, the global handlers' included, says where it comes from.
    initialScope: { tags: { ...SURFACE_TAGS } },
    tracePropagationTargets: TRACE_PROPAGATION_TARGETS,
    // Model-call spans stay inside their transaction, where its scrubbing reaches them.
    streamGenAiSpans: false,
    integrations: (defaults) => [
      ...defaults.filter((integration) => integration.name !== SESSION_INTEGRATION),
      browserTracingIntegration(),
    ],
    transport: bridgeTransport(bridge),
    beforeSend(event, hint) {
      // Native errors are reported natively; a closed dialog is no failure.
      const original = hint.originalException;
      if (isAppErrorAnswer(original) || isDialogCancellation(original)) return null;
      return scrubEvent(event);
    },
    beforeSendTransaction: (event) => scrubTransaction(event),
    beforeBreadcrumb(breadcrumb) {
      // The native client keeps the trail; the page's events carry none of their own.
      if (!isBridgeBreadcrumb(breadcrumb)) void bridge.sendBreadcrumb(scrubBreadcrumb(breadcrumb));
      return null;
    },
  };
  if (settings.sentryEnvironment !== undefined) options.environment = settings.sentryEnvironment;
  return options;
}

export const sentryReporter: FailureReporter = {
  exception: (error, { tags, extra }) => {
    captureException(error, extra === undefined ? { tags } : { tags, extra });
  },
  message: (message, level, { tags, extra }) => {
    captureMessage(message, extra === undefined ? { level, tags } : { level, tags, extra });
  },
};

/** Starts the client when the build names a service address; answers whether it started. */
export function startTelemetry(settings: BuildSettings, bridge: CrashReportBridge = createCrashReportBridge()): boolean {
  const options = telemetryOptions(settings, bridge);
  if (options === null) {
    setFailureReporter(null);
    return false;
  }
  init(options);
  setFailureReporter(sentryReporter);
  return true;
}

// The page's React start: loaded by the first script, after the sign-in form is painted when the page
// starts with one, at once otherwise.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "../App";
import { BuildSettingsErrorScreen } from "../BuildSettingsErrorScreen";
import { BuildSettingsError, buildSettings, type BuildSettings } from "../env/build_settings";
import { initialSessionSettled, startInitialSessionLoad } from "../session/AuthProvider";
import { afterFirstView, startTelemetryAfterPaint } from "../telemetry/deferred_telemetry";
import { firstViewOnScreen } from "../ui/paint_mark";

function pageTree() {
  let settings: BuildSettings;
  try {
    settings = buildSettings();
  } catch (error) {
    if (!(error instanceof BuildSettingsError)) throw error;
    console.error("[app]", error.message);
    return <BuildSettingsErrorScreen problems={error.problems} />;
  }
  // The first view follows the session load: the client is loaded once that view is on screen.
  startTelemetryAfterPaint(settings, afterFirstView(firstViewOnScreen(), initialSessionSettled()));
  void startInitialSessionLoad();
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}

/** Starts the session load and telemetry and renders the page into `root`, replacing what it shows. */
export function startPage(root: HTMLElement, texts: Promise<unknown>): void {
  const page = pageTree();
  void texts.finally(() => createRoot(root).render(page));
}

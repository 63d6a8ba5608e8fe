// The page's React start: loaded by the first script, after the sign-in form is painted when the page
// starts with one, at once otherwise.

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "../App";
import { BuildSettingsErrorScreen } from "../BuildSettingsErrorScreen";
import { BuildSettingsError, buildSettings } from "../../core/env/build_settings";
import { markAfterPaint } from "../../core/ui/paint_mark";
import { startInitialSessionLoad } from "../../core/session/AuthProvider";

function pageTree() {
  try {
    buildSettings();
  } catch (error) {
    if (!(error instanceof BuildSettingsError)) throw error;
    console.error("[app]", error.message);
    return <BuildSettingsErrorScreen problems={error.problems} />;
  }
  void startInitialSessionLoad();
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}

/** Starts the session load and renders the page into `root`, replacing what it shows. */
export function startPage(root: HTMLElement, texts: Promise<unknown>): void {
  const page = pageTree();
  void texts.finally(() => {
    createRoot(root).render(page);
    // On the page's timeline: the views have replaced what the first script painted.
    markAfterPaint("views-painted");
  });
}

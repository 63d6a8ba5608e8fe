import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { BuildSettingsErrorScreen } from "./BuildSettingsErrorScreen";
import { BuildSettingsError, buildSettings, type BuildSettings } from "./env/build_settings";
import { loadStartingMessages, localeOrDefault } from "./languages";
import { STORAGE_NAMES } from "./storage_names";
import { readMirroredUserSetting } from "./user_settings";
import { initialSessionSettled, startInitialSessionLoad } from "./session/AuthProvider";
import { afterFirstView, startTelemetryAfterPaint } from "./telemetry/deferred_telemetry";
import { firstViewOnScreen } from "./ui/paint_mark";
import "./theme/tokens.css";
import "./styles.css";

const root = document.getElementById("root");
if (root === null) throw new Error("[app] the entry page has no #root element");

function startPage() {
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

// The first view is painted in the language it was left in, so that language's texts come first.
const startingLocale = localeOrDefault(readMirroredUserSetting(STORAGE_NAMES.appLocale));
const texts = loadStartingMessages(startingLocale);
const page = startPage();
void texts.finally(() => createRoot(root).render(page));

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import { BuildSettingsErrorScreen } from "./BuildSettingsErrorScreen";
import { BuildSettingsError, buildSettings, type BuildSettings } from "./env/build_settings";
import { startTelemetryAfterPaint } from "./telemetry/deferred_telemetry";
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
  startTelemetryAfterPaint(settings);
  return (
    <StrictMode>
      <App />
    </StrictMode>
  );
}

createRoot(root).render(startPage());

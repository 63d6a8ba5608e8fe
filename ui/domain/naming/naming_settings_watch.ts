// Keeps a view's naming settings current: loaded once, then again after every settings change.

import { listen } from "../../bridge";
import { loadNamingSettings, type FailureReporter, type NamingSettings } from "./naming_settings";

/** The page event the settings page emits after a successful save. */
export const ORG_SETTINGS_UPDATED_EVENT = "org-settings-updated";

/**
 * Loads the settings and reloads them on every "org-settings-updated". Only the newest load is
 * delivered, so a slow earlier answer never overwrites a newer one. The returned function stops watching.
 */
export function watchNamingSettings(
  selectRow: () => Promise<unknown>,
  report: FailureReporter,
  onSettings: (settings: NamingSettings) => void,
): () => void {
  let generation = 0;
  let stopped = false;
  const reload = () => {
    const current = ++generation;
    void loadNamingSettings(selectRow, report).then((settings) => {
      if (!stopped && current === generation) onSettings(settings);
    });
  };
  const unlistening = listen(ORG_SETTINGS_UPDATED_EVENT, reload);
  reload();
  return () => {
    stopped = true;
    void unlistening.then((unlisten) => unlisten());
  };
}

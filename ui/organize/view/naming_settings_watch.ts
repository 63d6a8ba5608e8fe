// Keeps a view's naming settings current: loaded once, then again after every settings change.

import { ORG_SETTINGS_UPDATED } from "../../base/storage_names";
import { listenUntilStopped } from "../../bridge";
import { loadNamingSettings, type FailureReporter, type NamingSettings } from "../../domain/naming";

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
  const stopListening = listenUntilStopped(ORG_SETTINGS_UPDATED, reload);
  reload();
  return () => {
    stopped = true;
    stopListening();
  };
}

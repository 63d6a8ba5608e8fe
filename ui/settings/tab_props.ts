// What the settings page hands each of its tabs.

import type { OrgSettingsUpdate, SaveResult } from "./org_settings_service";

export type SettingsRow = Record<string, unknown> | null;

export interface SettingsTabProps {
  row: SettingsRow;
  readOnly: boolean;
  save(update: OrgSettingsUpdate): Promise<SaveResult>;
  /** After a successful save: the page shows the toast, reloads the row and tells the rest of the page. */
  onSaved(successText: string): void;
}

// What the settings page hands each of its tabs.

import type { OrgSettingsRow } from "../core/orgs/org_settings";
import type { OrgSettingsUpdate, SaveResult } from "./org_settings_service";

export type SettingsRow = OrgSettingsRow | null;

export interface SettingsTabProps {
  row: SettingsRow;
  readOnly: boolean;
  save(update: OrgSettingsUpdate): Promise<SaveResult>;
  /** After a successful save: the page shows the toast, reloads the row and tells the rest of the page. */
  onSaved(successText: string): void;
}

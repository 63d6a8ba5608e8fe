// The text of a failed save: a settings catalogue key is looked up, any other text is shown as it is.

import type { TextKey, Translate } from "../core/languages";
import { isSettingsMessageKey } from "./org_settings_service";

export function settingsErrorText(t: Translate, error: string | undefined, fallback: TextKey): string {
  if (error === undefined || error === "") return t(fallback);
  return isSettingsMessageKey(error) ? t(error as TextKey) : error;
}

// Naming settings as paths can take them. A "/" or "\" delimiter would put path separators into every
// composed name (blocking each rename) and is refused by the executor's suffix rule, so it stands in as
// the default; an empty delimiter counts as "-" as composition already reads it.

import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";

const isSeparator = (text: string) => text.includes("/") || text.includes("\\");

export function pathSafeNamingSettings(settings: NamingSettings): NamingSettings {
  const delimiter = settings.delimiter === "" || isSeparator(settings.delimiter) ? DEFAULT_NAMING_SETTINGS.delimiter : settings.delimiter;
  const subdelimiter = isSeparator(settings.subdelimiter) ? DEFAULT_NAMING_SETTINGS.subdelimiter : settings.subdelimiter;
  if (delimiter === settings.delimiter && subdelimiter === settings.subdelimiter) return settings;
  return { ...settings, delimiter, subdelimiter };
}

// An organisation's naming conventions: delimiter, sub-delimiter and date template.

import { isPlainObject } from "./metadata_values";

export interface NamingSettings {
  /** Between the segments of a filename. */
  readonly delimiter: string;
  /** Between the words inside one segment and between the parts of a date. */
  readonly subdelimiter: string;
  /** Date template such as "{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}". */
  readonly date_format: string;
}

export const DEFAULT_NAMING_SETTINGS: NamingSettings = Object.freeze({
  delimiter: "-",
  subdelimiter: "_",
  date_format: "{{ year.YYYY }}_{{ month.MM }}_{{ day.DD }}",
});

/** The settings of an `org_settings` row; no row (or a failed load) gives the defaults. */
export function namingSettingsFromRow(row: unknown): NamingSettings {
  if (!isPlainObject(row)) return DEFAULT_NAMING_SETTINGS;
  const text = (key: keyof NamingSettings) => {
    const value = row[key];
    return typeof value === "string" ? value : DEFAULT_NAMING_SETTINGS[key];
  };
  return { delimiter: text("delimiter"), subdelimiter: text("subdelimiter"), date_format: text("date_format") };
}

/** The delimiter as composition uses it: none counts as "-". */
export function effectiveDelimiter(settings: NamingSettings): string {
  return settings.delimiter === "" ? "-" : settings.delimiter;
}

/** The sub-delimiter outside dates: none counts as "_". */
export function effectiveSubdelimiter(settings: NamingSettings): string {
  return settings.subdelimiter === "" ? "_" : settings.subdelimiter;
}

/** Where a failure is reported: the page's crash reporting with a feature and an action. */
export type FailureReporter = (error: unknown, context: { readonly feature: string; readonly action: string }) => void;

/**
 * Loads the organisation's settings with `selectRow` (the `org_settings` row with all columns, or none).
 * A failed read is reported and treated like a missing row, so naming always has settings to work with.
 */
export async function loadNamingSettings(selectRow: () => Promise<unknown>, report: FailureReporter): Promise<NamingSettings> {
  try {
    return namingSettingsFromRow(await selectRow());
  } catch (error) {
    report(error, { feature: "settings", action: "load" });
    return DEFAULT_NAMING_SETTINGS;
  }
}

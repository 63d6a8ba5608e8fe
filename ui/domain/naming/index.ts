// Naming of renamed and moved documents: conventions, composition, validation and tax rules.

export { buildAvailableSegments } from "./available_segments";
export {
  LOW_CONFIDENCE_THRESHOLD,
  composeFilename,
  composeRenameProposal,
  destinationForBreakdown,
} from "./compose_rename";
export { parseDateTemplate, renderDateTemplate, type DatePart, type DatePartType, type DateTemplate } from "./date_template";
export { normalizeDestinationBasename } from "./destination_basename";
export { isTaxFormKind, type Metadata } from "./metadata_values";
export { extractNamingIntent, selectSegmentsByIntent } from "./naming_intent";
export {
  DEFAULT_NAMING_SETTINGS,
  effectiveDelimiter,
  effectiveSubdelimiter,
  loadNamingSettings,
  namingSettingsFromRow,
  type FailureReporter,
  type NamingSettings,
} from "./naming_settings";
export { FIELD_ALIASES, kindsWithTemplates, namingTemplateFor } from "./naming_templates";
export type * from "./naming_types";
export { applyRenamePreferences, unknownPreferenceKeys } from "./rename_preferences";
export { formatSegmentValue, humanizeEnumValue, sanitizeForFilename } from "./segment_format";
export {
  UNRESOLVED_SCHEDULE_PREFIX,
  canonicalFormName,
  deriveTaxYear,
  identityFieldsFor,
  kindMissingFields,
  resolveSchedulePrefix,
  schedulePrefixForKind,
  taxFormMissingFields,
  type SchedulePrefixResolution,
  type SchedulePrefixStatus,
} from "./tax_naming";
export { isInvalidFilename, validateNameBreakdown } from "./validate_name";

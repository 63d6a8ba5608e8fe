// The records of a composed file name: segments, breakdowns, proposals, preferences and issues.

import type { SegmentFieldType } from "../kinds/schema_types";

/** One input of a computed segment; choices carry their options. */
export interface ComputedInput {
  readonly field: string;
  readonly value: unknown;
  readonly options?: readonly string[];
  readonly label?: string;
}

/** One part of a composed name. */
export interface NameSegment {
  readonly field: string;
  /** The metadata value; null for computed segments. */
  readonly rawValue: unknown;
  /** The text that goes into the name. */
  readonly formattedValue: string;
  readonly fieldType: SegmentFieldType;
  readonly computedInputs?: readonly ComputedInput[];
  /** Set when the user typed a computed value by hand. */
  readonly manualOverride?: boolean;
}

export interface NameBreakdown {
  readonly segments: readonly NameSegment[];
  /** With its leading dot, such as ".pdf". */
  readonly extension: string;
  /** Every field of the kind's schema with its current value, to offer further fields. */
  readonly availableSegments?: readonly NameSegment[];
}

export type RenameProposalStatus =
  | "ok"
  | "low_confidence"
  | "missing_required_field"
  | "unresolved_schedule_prefix"
  | "no_template"
  | "multiform_pdf";

export interface RenameProposal {
  readonly status: RenameProposalStatus;
  readonly breakdown: NameBreakdown | null;
  readonly proposedName: string | null;
  readonly reasons: readonly string[];
  readonly missingFields: readonly string[];
}

export type PreferenceValue = string | number;

/** How the assistant or a review screen wants one operation's name built. */
export interface RenamePreferences {
  /** Field keys in name order; fields left out are excluded. */
  readonly segmentFieldOrder?: readonly string[];
  /** Replacement raw values by field key. */
  readonly segmentOverrides?: Readonly<Record<string, PreferenceValue>>;
  /** Literal texts of computed segments by field key. */
  readonly computedFormattedOverrides?: Readonly<Record<string, string>>;
  /** Values merged into the sidecar metadata before composition. */
  readonly metadataOverrides?: Readonly<Record<string, PreferenceValue>>;
}

/** What a tax-form review knows about identity fields that the breakdown does not carry. */
export interface RenameCompletenessSnapshot {
  readonly form_name?: string;
  readonly fieldPresent?: Readonly<Record<string, boolean>>;
}

export type RenameIssueCode =
  | "empty_basename"
  | "empty_enabled_segment"
  | "stem_only_delimiters"
  | "invalid_filename_characters"
  | "unresolved_schedule_prefix"
  | "missing_metadata_for_rename";

export interface RenameIssue {
  readonly code: RenameIssueCode;
  readonly segmentIndex?: number;
  readonly field?: string;
  readonly missingMetadataFields?: readonly string[];
}

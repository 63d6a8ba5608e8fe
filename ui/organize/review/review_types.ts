// The records a plan review works on: the plan's operations, a row's derived state and the local edits.

import type { ReviewStatus } from "../execution";
import type { NameBreakdown, RenameCompletenessSnapshot, RenameIssue, RenamePreferences } from "../../domain/naming";
import type { OrganizeOperationType } from "../plan";

export { OPERATION_TYPES, type OrganizeOperationType, type OrganizeReviewOperation } from "../plan";
export type { ReviewStatus } from "../execution";

export interface EditedDestination {
  readonly path: string;
  readonly nameBreakdown?: NameBreakdown;
}

export interface InitialReview {
  readonly acceptedOperations: readonly string[];
  readonly dismissedOperations: readonly string[];
}

/** The local review work kept in a plan tab, written only when something was changed. */
export interface DraftReview {
  readonly statusByOperationId: Readonly<Record<string, ReviewStatus>>;
  readonly editedDestinations?: Readonly<Record<string, EditedDestination>>;
  readonly typeFieldOrderByMetadataType?: Readonly<Record<string, readonly string[]>>;
  readonly initialAccepted: readonly string[];
  readonly initialDismissed: readonly string[];
}

export type BatchConflictCode = "duplicateSource" | "chainRename";

/** One row of the review screen, derived from the operation and the local review state. */
export interface OperationRow {
  readonly id: string;
  readonly index: number;
  readonly operationType: OrganizeOperationType;
  readonly sourcePath: string;
  readonly destinationPath: string;
  readonly nameBreakdown?: NameBreakdown;
  readonly formName?: string;
  readonly metadataType?: string;
  readonly renameCompletenessSnapshot?: RenameCompletenessSnapshot;
  readonly renamePreferences?: RenamePreferences;
  readonly status: ReviewStatus;
  readonly editedDestinationPath?: string;
  readonly editedNameBreakdown?: NameBreakdown;
  readonly isEdited: boolean;
  /** A move or rename whose destination is its own source: nothing to do on disk. */
  readonly inPlace: boolean;
  readonly issues: readonly RenameIssue[];
  readonly blocked: boolean;
}

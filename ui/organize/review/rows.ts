// The rows of an open plan: each operation with its recomputed name, its status, its local edits and the
// issues that block accepting it; and the conflicts among the accepted moves and renames.

import { baseName, joinUnder, parentFolder } from "../../base/paths";
import {
  composeFilename,
  composeRenameProposal,
  destinationForBreakdown,
  identityFieldsFor,
  isInvalidFilename,
  isTaxFormKind,
  selectSegmentsByIntent,
  validateNameBreakdown,
  type NameBreakdown,
  type NameSegment,
  type NamingSettings,
  type RenameCompletenessSnapshot,
  type RenameIssue,
} from "../../domain/naming";
import { isEmptyValue, trimmedText } from "../../domain/naming/metadata_values";
import { nameFieldsFor } from "../../domain/naming/naming_templates";
import { segmentsInOrder } from "../../domain/naming/rename_preferences";
import { UNRESOLVED_SCHEDULE_PREFIX, canonicalFormName, taxFormMissingFields } from "../../domain/naming/tax_naming";
import { metadataHeldInBreakdown } from "../../domain/naming/validate_name";
import { organizeOperationId } from "../execution";
import { findBatchConflicts, isInPlace } from "../plan";
import { inferredOperationType, resolvedPath } from "./plan_paths";
import type { BatchConflictCode, EditedDestination, OperationRow, OrganizeReviewOperation, ReviewStatus } from "./review_types";

export interface RowInputs {
  readonly toolCallId: string;
  readonly operations: readonly OrganizeReviewOperation[];
  /** Undefined until the organisation's naming settings are loaded. */
  readonly settings: NamingSettings | undefined;
  readonly namingFieldSubset?: readonly string[];
  readonly statusById: ReadonlyMap<string, ReviewStatus>;
  readonly editedDestinations: ReadonlyMap<string, EditedDestination>;
  readonly fieldOrderByKind: ReadonlyMap<string, readonly string[]>;
  /** The settings the checks use before the organisation's are loaded. */
  readonly fallbackSettings: NamingSettings;
}

const formNameOf = (breakdown: NameBreakdown | undefined) =>
  breakdown === undefined ? "" : trimmedText(metadataHeldInBreakdown(breakdown)["form_name"]);

function schedulePrefixUnresolved(breakdown: NameBreakdown): boolean {
  const prefix = breakdown.segments.find((s) => s.field === "schedule_prefix" && s.fieldType === "computed");
  return prefix !== undefined && prefix.formattedValue === UNRESOLVED_SCHEDULE_PREFIX && !prefix.manualOverride;
}

/** A tax form whose stored name went stale: composed again from the metadata its breakdown holds. */
function recomposedTaxForm(
  breakdown: NameBreakdown,
  snapshot: RenameCompletenessSnapshot | undefined,
  settings: NamingSettings,
): { breakdown: NameBreakdown; snapshot: RenameCompletenessSnapshot } | undefined {
  const formName = formNameOf(breakdown);
  const known = canonicalFormName(formName) !== undefined;
  const metadata = metadataHeldInBreakdown(breakdown);
  const snapshotEmpty =
    snapshot !== undefined && !snapshot.form_name && !Object.values(snapshot.fieldPresent ?? {}).some(Boolean);
  const nothingMoreNeeded = taxFormMissingFields(metadata, formName).length === 0;
  if (!((known && schedulePrefixUnresolved(breakdown)) || (snapshotEmpty && nothingMoreNeeded))) return undefined;
  const proposal = composeRenameProposal("tax_form", metadata, null, breakdown.extension, settings);
  if (proposal.breakdown === null) return undefined;
  const fieldPresent: Record<string, boolean> = {};
  for (const field of identityFieldsFor(canonicalFormName(formName) ?? formName)) fieldPresent[field] = !isEmptyValue(metadata[field]);
  return {
    breakdown: { ...proposal.breakdown, ...(breakdown.availableSegments ? { availableSegments: breakdown.availableSegments } : {}) },
    snapshot: { ...(formName ? { form_name: formName } : {}), fieldPresent },
  };
}

/** The segments a kind's field order asks for, tax forms kept to the fields of their form and computed ones. */
function reorderedSegments(breakdown: NameBreakdown, order: readonly string[], kind: string | undefined): NameSegment[] {
  let fields = order;
  if (isTaxFormKind(kind)) {
    const onForm = nameFieldsFor(kind, formNameOf(breakdown));
    const computed = new Set([...breakdown.segments, ...(breakdown.availableSegments ?? [])].filter((s) => s.fieldType === "computed").map((s) => s.field));
    fields = order.filter((field) => onForm.has(field) || computed.has(field));
  }
  return segmentsInOrder(breakdown, fields);
}

const sameFields = (a: readonly NameSegment[], b: readonly NameSegment[]) =>
  a.length === b.length && a.every((segment, index) => segment.field === b[index]!.field);

export function rowIssues(row: Omit<OperationRow, "issues" | "blocked">, proposed: NameBreakdown | undefined, settings: NamingSettings): RenameIssue[] {
  const issues: RenameIssue[] = [];
  const breakdown = row.editedNameBreakdown ?? row.nameBreakdown;
  // A name the user typed replaces the composed one: the proposal's missing fields no longer make it.
  const typedName = row.editedDestinationPath !== undefined && row.editedNameBreakdown === undefined;
  if (row.operationType === "rename" && breakdown !== undefined && !typedName) {
    const withAvailable =
      breakdown.availableSegments === undefined && proposed?.availableSegments !== undefined
        ? { ...breakdown, availableSegments: proposed.availableSegments }
        : breakdown;
    issues.push(...validateNameBreakdown(withAvailable, settings, row.metadataType, row.renameCompletenessSnapshot));
  }
  if (row.operationType === "rename" || row.operationType === "move") {
    const destination = row.editedDestinationPath ?? row.destinationPath;
    if (isInvalidFilename(baseName(destination)) && !issues.some((issue) => issue.code === "invalid_filename_characters")) {
      issues.push({ code: "invalid_filename_characters" });
    }
  }
  return issues;
}

/** What a row takes from its operation and the naming settings alone, before any review work. */
interface ProposedRow {
  readonly operation: OrganizeReviewOperation;
  readonly id: string;
  readonly operationType: OperationRow["operationType"];
  readonly kind: string | undefined;
  readonly breakdown: NameBreakdown | undefined;
  readonly snapshot: RenameCompletenessSnapshot | undefined;
  readonly sourcePath: string;
  readonly destinationPath: string;
}

function proposedRow(operation: OrganizeReviewOperation, index: number, inputs: RowInputs): ProposedRow {
  const { settings } = inputs;
  const id = organizeOperationId(inputs.toolCallId, index, operation);
  const operationType = inferredOperationType(operation);
  const kind = operation.metadataType;
  let breakdown = operation.nameBreakdown;
  let snapshot = operation.renameCompletenessSnapshot;
  if (settings !== undefined && breakdown !== undefined && kind === "tax_form") {
    const recomposed = recomposedTaxForm(breakdown, snapshot, settings);
    if (recomposed) ({ breakdown, snapshot } = recomposed);
  }
  if (breakdown !== undefined && inputs.namingFieldSubset && inputs.namingFieldSubset.length > 0) {
    breakdown = selectSegmentsByIntent(breakdown, inputs.namingFieldSubset, kind);
  }
  const sourcePath = operation.sourcePath ?? "";
  let destinationPath = operation.destinationPath ?? sourcePath;
  if (operationType === "rename" && settings !== undefined && breakdown !== undefined && breakdown.segments.length > 0) {
    destinationPath = destinationForBreakdown(sourcePath, breakdown, settings, kind) ?? destinationPath;
  }
  return { operation, id, operationType, kind, breakdown, snapshot, sourcePath, destinationPath };
}

function reviewedRow(
  proposed: ProposedRow,
  index: number,
  edited: EditedDestination | undefined,
  order: readonly string[] | undefined,
  status: ReviewStatus,
  checkSettings: NamingSettings,
): OperationRow {
  const { operation, id, operationType, kind, breakdown, snapshot, sourcePath, destinationPath } = proposed;
  let editedDestinationPath = edited?.path;
  let editedNameBreakdown = edited?.nameBreakdown;
  const base = editedNameBreakdown ?? breakdown;
  if (order !== undefined && base !== undefined) {
    const segments = reorderedSegments(base, order, kind);
    if (segments.length > 0 && !sameFields(segments, base.segments)) {
      editedNameBreakdown = { ...base, segments };
      const name = composeFilename(editedNameBreakdown, checkSettings, kind);
      editedDestinationPath = joinUnder(parentFolder(editedDestinationPath ?? destinationPath), name);
    }
  }

  const partial = {
    id,
    index,
    operationType,
    sourcePath,
    destinationPath,
    ...(breakdown ? { nameBreakdown: breakdown } : {}),
    ...(formNameOf(breakdown) ? { formName: formNameOf(breakdown) } : {}),
    ...(kind ? { metadataType: kind } : {}),
    ...(snapshot ? { renameCompletenessSnapshot: snapshot } : {}),
    ...(operation.renamePreferences ? { renamePreferences: operation.renamePreferences } : {}),
    status,
    ...(editedDestinationPath !== undefined ? { editedDestinationPath } : {}),
    ...(editedNameBreakdown ? { editedNameBreakdown } : {}),
    isEdited: editedDestinationPath !== undefined,
    inPlace: isInPlace(operationType, sourcePath, editedDestinationPath ?? destinationPath),
  } satisfies Omit<OperationRow, "issues" | "blocked">;
  const issues = rowIssues(partial, operation.nameBreakdown, checkSettings);
  return { ...partial, issues, blocked: issues.length > 0 };
}

/**
 * Derives the rows again after each change of the review, reusing what did not change: the proposals are
 * made once per plan and settings, and a row whose edit, field order and status are the ones it was made
 * with is handed back as the same object (a status change alone keeps its name and issues). So a
 * decision on one row of thousands costs one row, and the list redraws only the rows that changed.
 */
export function createRowDeriver(): (inputs: RowInputs) => OperationRow[] {
  let proposals: { key: readonly unknown[]; rows: ProposedRow[] } | undefined;
  let made: { rows: OperationRow[]; edits: (EditedDestination | undefined)[]; orders: (readonly string[] | undefined)[]; checkSettings: NamingSettings } | undefined;
  return (inputs) => {
    const key = [inputs.operations, inputs.settings, inputs.namingFieldSubset, inputs.toolCallId] as const;
    if (proposals === undefined || proposals.key.some((part, i) => part !== key[i])) {
      proposals = { key, rows: inputs.operations.map((operation, index) => proposedRow(operation, index, inputs)) };
      made = undefined;
    }
    const checkSettings = inputs.settings ?? inputs.fallbackSettings;
    if (made !== undefined && made.checkSettings !== checkSettings) made = undefined;
    const previous = made;
    const edits: (EditedDestination | undefined)[] = [];
    const orders: (readonly string[] | undefined)[] = [];
    const rows = proposals.rows.map((proposed, index) => {
      const edited = inputs.editedDestinations.get(proposed.id);
      const order = proposed.kind === undefined ? undefined : inputs.fieldOrderByKind.get(proposed.kind);
      const status = inputs.statusById.get(proposed.id) ?? "pending";
      edits.push(edited);
      orders.push(order);
      const before = previous?.rows[index];
      if (before !== undefined && previous!.edits[index] === edited && previous!.orders[index] === order) {
        return before.status === status ? before : { ...before, status };
      }
      return reviewedRow(proposed, index, edited, order, status, checkSettings);
    });
    made = { rows, edits, orders, checkSettings };
    return rows;
  };
}

export function deriveRows(inputs: RowInputs): OperationRow[] {
  return createRowDeriver()(inputs);
}

/** The path a row would act on: the edited destination, else the proposed one. */
export function effectiveDestination(row: OperationRow): string {
  return row.editedDestinationPath ?? row.destinationPath;
}

/** The name a row is listed by: for deletions the path that will be trashed. */
export function effectiveName(row: OperationRow): string {
  return baseName(displayedPathOf(row));
}

/** What the row shows and acts on: deletions trash the edited path, else their source, never another path. */
export function displayedPathOf(row: OperationRow): string {
  if (row.operationType === "deleteFile" || row.operationType === "deleteDirectory") return row.editedDestinationPath ?? row.sourcePath;
  return effectiveDestination(row);
}

export interface BatchConflicts {
  readonly code: BatchConflictCode | undefined;
  readonly byRow: ReadonlyMap<string, readonly BatchConflictCode[]>;
}

/** Duplicate sources and rename chains among the accepted moves and renames, by the proposal's own checks. */
export function batchConflicts(rows: readonly OperationRow[], pickedRoot: string | undefined): BatchConflicts {
  const considered = rows.filter((row) => row.status === "accepted" && (row.operationType === "move" || row.operationType === "rename"));
  const found = findBatchConflicts(
    considered.map((row) => ({
      operationType: row.operationType,
      ...optionalPath("sourcePath", resolvedPath(row.sourcePath, pickedRoot)),
      ...optionalPath("destinationPath", resolvedPath(effectiveDestination(row), pickedRoot)),
    })),
  );
  const byRow = new Map<string, BatchConflictCode[]>();
  considered.forEach((row, index) => {
    const codes: BatchConflictCode[] = [];
    if (found.duplicateSourceIndices.has(index)) codes.push("duplicateSource");
    if (found.chainIndices.has(index)) codes.push("chainRename");
    if (codes.length > 0) byRow.set(row.id, codes);
  });
  const code = found.duplicateSourceIndices.size > 0 ? "duplicateSource" : found.chainIndices.size > 0 ? "chainRename" : undefined;
  return { code, byRow };
}

const optionalPath = <K extends string>(key: K, path: string | undefined) => (path === undefined ? {} : ({ [key]: path } as Record<K, string>));

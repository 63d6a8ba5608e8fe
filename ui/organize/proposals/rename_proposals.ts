// Renames composed from each document's sidecar metadata under the organisation's naming conventions.

import { baseName, joinUnder, parentFolder } from "../../base/paths";
import { isFileAccessible } from "../../file-bank/queries";
import type { FileBankState } from "../../file-bank/state";
import { metadataFieldsFor } from "../../domain/kinds/document_kinds";
import {
  UNRESOLVED_SCHEDULE_PREFIX,
  applyRenamePreferences,
  buildAvailableSegments,
  canonicalFormName,
  composeRenameProposal,
  destinationForBreakdown,
  identityFieldsFor,
  isTaxFormKind,
  type NameBreakdown,
  type NamingSettings,
  type RenameCompletenessSnapshot,
} from "../../domain/naming";
import { inferOperationTypeOrUndefined, type OrganizeReviewOperation } from "../plan";
import { ENVELOPE_COLUMNS, type FetchSidecarEnvelopes, type SidecarEnvelope } from "./sidecar_envelopes";

interface CandidateFile {
  fileId: string;
  localPath: string;
}

const endsAtSeparator = (path: string, tail: string) => path.length > tail.length && path.endsWith(tail) && path[path.length - tail.length - 1] === "/";

function candidatesOf(state: FileBankState): CandidateFile[] {
  const files: CandidateFile[] = [];
  for (const entry of state.entries) {
    for (const file of entry.files) {
      if (isFileAccessible(file) && "fileId" in file && file.fileId !== undefined) files.push({ fileId: file.fileId, localPath: file.localPath });
    }
  }
  return files;
}

function matchFile(source: string, files: readonly CandidateFile[]): CandidateFile | undefined {
  const byPath = files.find((file) => file.localPath === source || endsAtSeparator(file.localPath, source));
  if (byPath !== undefined) return byPath;
  const name = baseName(source);
  const byName = files.filter((file) => baseName(file.localPath) === name);
  return byName.length === 1 ? byName[0] : undefined;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function metadataOf(envelope: SidecarEnvelope): Record<string, unknown> | undefined {
  let metadata = envelope.metadata;
  if (typeof metadata === "string") {
    try {
      metadata = JSON.parse(metadata);
    } catch {
      return undefined;
    }
  }
  return isRecord(metadata) ? metadata : undefined;
}

function kindOf(envelope: SidecarEnvelope, metadata: Record<string, unknown> | undefined): string | undefined {
  const text = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);
  return text(metadata?.["metadataType"]) ?? text((envelope as { metadataType?: unknown }).metadataType) ?? text(envelope.classification);
}

/** The local path's extension, lower-cased with its dot; ".pdf" for a name without a usable one. */
export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return ".pdf";
  return name.slice(dot).toLowerCase();
}

function completenessSnapshot(fields: Record<string, unknown>): RenameCompletenessSnapshot {
  const form = fields["form_name"];
  const formName = typeof form === "string" && form.trim() !== "" ? form : typeof form === "number" ? String(form) : undefined;
  const key = canonicalFormName(formName) ?? formName;
  const fieldPresent: Record<string, boolean> = {};
  for (const field of identityFieldsFor(key)) {
    const value = fields[field];
    fieldPresent[field] = value !== undefined && value !== null && !(typeof value === "string" && value.trim() === "");
  }
  return { ...(formName !== undefined ? { form_name: formName } : {}), fieldPresent };
}

const holdsUnresolvedPrefix = (breakdown: NameBreakdown) =>
  breakdown.segments.some((s) => s.field === "schedule_prefix" && s.formattedValue === UNRESOLVED_SCHEDULE_PREFIX && !s.manualOverride);

const renameTo = (op: OrganizeReviewOperation): OrganizeReviewOperation => ({
  ...op,
  operationType: "rename",
  ...(op.destinationPath ?? op.sourcePath ? { destinationPath: op.destinationPath ?? op.sourcePath } : {}),
});

/** The review operations: every rename with a matched, processed file gets a name composed from its metadata. */
export async function buildReviewOperations(
  operations: readonly OrganizeReviewOperation[],
  state: FileBankState | undefined,
  settings: NamingSettings,
  fetchEnvelopes: FetchSidecarEnvelopes,
): Promise<OrganizeReviewOperation[]> {
  if (state === undefined) return operations.map((op) => ({ ...op }));
  const candidates = candidatesOf(state);
  const matches = operations.map((op) => {
    if (inferOperationTypeOrUndefined(op) !== "rename" || !op.sourcePath) return undefined;
    return matchFile(op.sourcePath, candidates);
  });
  const matched = matches.filter((m): m is CandidateFile => m !== undefined);
  const envelopes = matched.length > 0 ? await fetchEnvelopes(matched, ENVELOPE_COLUMNS) : new Map<string, SidecarEnvelope | undefined>();

  return operations.map((op, index) => {
    if (inferOperationTypeOrUndefined(op) !== "rename" || !op.sourcePath) return { ...op };
    const file = matches[index];
    const envelope = file !== undefined ? envelopes.get(file.fileId) : undefined;
    if (file === undefined || envelope === undefined) return renameTo(op);

    const source = endsAtSeparator(file.localPath, op.sourcePath) ? op.sourcePath : file.localPath;
    const metadata = metadataOf(envelope);
    const kind = kindOf(envelope, metadata);
    const data = isRecord(metadata?.["data"]) ? (metadata["data"] as Record<string, unknown>) : {};
    const fields: Record<string, unknown> = { ...data, ...(op.renamePreferences?.metadataOverrides ?? {}) };
    const confidence = typeof envelope.confidence === "number" && Number.isFinite(envelope.confidence) ? envelope.confidence : undefined;
    const proposal = composeRenameProposal(kind, fields, confidence, extensionOf(file.localPath), settings);

    let breakdown: NameBreakdown | undefined = proposal.breakdown ?? undefined;
    if (breakdown !== undefined) {
      const schema = metadataFieldsFor(kind);
      if (schema !== undefined) breakdown = { ...breakdown, availableSegments: buildAvailableSegments(schema, fields, settings, kind) };
      if (op.renamePreferences) breakdown = applyRenamePreferences(breakdown, op.renamePreferences, settings, kind);
    }

    let destination: string;
    if (breakdown !== undefined && holdsUnresolvedPrefix(breakdown)) destination = source;
    else {
      const composed = breakdown !== undefined ? destinationForBreakdown(source, breakdown, settings, kind) : undefined;
      destination = composed ?? (proposal.proposedName ? joinUnder(parentFolder(source), proposal.proposedName) : undefined) ?? op.destinationPath ?? source;
    }

    const review: OrganizeReviewOperation = {
      operationType: "rename",
      sourcePath: source,
      destinationPath: destination,
      ...(breakdown !== undefined ? { nameBreakdown: breakdown } : {}),
      ...(kind !== undefined ? { metadataType: kind } : {}),
      ...(isTaxFormKind(kind) ? { renameCompletenessSnapshot: completenessSnapshot(fields) } : {}),
      ...(op.renamePreferences ? { renamePreferences: op.renamePreferences } : {}),
      ...(proposal.status !== "ok" && proposal.status !== "low_confidence" ? { proposeNameStatus: proposal.status } : {}),
    };
    return review;
  });
}

// The proposal the PDF edit tool returns: what the card shows and what Apply executes.

import type { PdfEditOperation } from "../../../bridge/contracts";
import type { LooseOperation } from "./operations";

export interface ValidationRow {
  index: number;
  ok: boolean;
  message?: string;
  pageCount?: number;
}

export interface PreflightIssue {
  code: string;
  message: string;
}

export interface PdfEditProposal {
  message: string;
  pickedRoot?: string;
  operations: (PdfEditOperation | LooseOperation)[];
  validation: ValidationRow[];
  preflight?: { ready: false; issues: PreflightIssue[] };
}

export const NO_OPERATIONS = "No PDF operations were proposed.";
export const VALIDATION_PASSED = "Validation passed. No files have been created yet — review and approve in the UI.";
export const VALIDATION_FAILED = "Some operations failed validation. Fix paths or parameters; no files were created.";
export const NO_PICKED_ROOT_CODE = "noPickedRoot";
export const NO_PICKED_ROOT =
  "No picked root could be inferred. add a folder to the file bank, or use multiple paths under the same root.";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** A value read back from a tool result or the transcript, when it has the shape of a proposal. */
export function asProposal(value: unknown): PdfEditProposal | undefined {
  if (!isRecord(value)) return undefined;
  const candidate = isRecord(value["toolResult"]) ? value["toolResult"] : value;
  if (typeof candidate["message"] !== "string" || !Array.isArray(candidate["operations"]) || !Array.isArray(candidate["validation"])) return undefined;
  if (candidate["pickedRoot"] !== undefined && typeof candidate["pickedRoot"] !== "string") return undefined;
  return candidate as unknown as PdfEditProposal;
}

/** Whether a proposal is one the user has to review: ready, with exactly one verdict per operation. */
export function awaitsReview(proposal: PdfEditProposal): boolean {
  if (proposal.preflight !== undefined && proposal.preflight.ready === false) return false;
  return proposal.operations.length > 0 && proposal.validation.length === proposal.operations.length;
}

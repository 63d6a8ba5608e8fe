// The PDF edit tool: resolves the proposed operations against the conversation's picked root, has the
// native side validate them and answers the validated batch. Nothing is written before the user applies it.

import { errorMessageOf, getGrantToken, validatePdfEdits } from "../../../bridge";
import type { ValidatePdfEditsRequest, ValidatePdfEditsResponse } from "../../../bridge/contracts";
import { textBlock, type AgentTool, type AgentToolResult } from "../../messages";
import { inferPickedRoot } from "../../../file-bank/picked_root";
import type { ToolContext } from "../registry";
import { pathsOf, resolveOperations, type LooseOperation } from "./operations";
import {
  NO_OPERATIONS,
  NO_PICKED_ROOT,
  NO_PICKED_ROOT_CODE,
  VALIDATION_FAILED,
  VALIDATION_PASSED,
  type PdfEditProposal,
  type ValidationRow,
} from "./proposal";
import { EDIT_PDF_DESCRIPTION, EDIT_PDF_LABEL, EDIT_PDF_TOOL, editPdfParameters } from "./schema";

export const DEFAULT_DELIMITER = "-";

export interface EditPdfDependencies {
  validate(request: ValidatePdfEditsRequest, grantToken: string): Promise<ValidatePdfEditsResponse>;
  grantToken(conversationId: string): string;
  /** Told about every proposal, so that its review can find the conversation and the batch again. */
  onProposal?(toolCallId: string, conversationId: string, proposal: PdfEditProposal, delimiter: string): void;
}

export const nativeEditPdfDependencies: EditPdfDependencies = {
  validate: validatePdfEdits,
  grantToken: (conversationId) => getGrantToken(conversationId) ?? "",
};

function answer(proposal: PdfEditProposal): AgentToolResult {
  return { content: [textBlock(JSON.stringify(proposal))], details: proposal };
}

function validationRows(results: ValidatePdfEditsResponse["results"]): ValidationRow[] {
  return results.map((row) => ({
    index: row.index,
    ok: row.ok,
    ...(row.message !== null && row.message !== undefined ? { message: row.message } : {}),
    ...(row.pageCount !== null && row.pageCount !== undefined ? { pageCount: row.pageCount } : {}),
  }));
}

export function createEditPdfTool(context: ToolContext, deps: EditPdfDependencies = nativeEditPdfDependencies): AgentTool<typeof editPdfParameters> {
  return {
    name: EDIT_PDF_TOOL,
    label: EDIT_PDF_LABEL,
    description: EDIT_PDF_DESCRIPTION,
    parameters: editPdfParameters,
    async execute(toolCallId, args) {
      const operations = (args.operations ?? []) as LooseOperation[];
      if (operations.length === 0) return answer({ message: NO_OPERATIONS, operations: [], validation: [] });

      const pickedRoot = inferPickedRoot(context.fileBankState(), pathsOf(operations));
      if (pickedRoot === undefined) {
        return answer({
          message: "",
          operations: [],
          validation: [],
          preflight: { ready: false, issues: [{ code: NO_PICKED_ROOT_CODE, message: NO_PICKED_ROOT }] },
        });
      }

      const resolved = resolveOperations(pickedRoot, operations);
      const delimiter = context.delimiter() || DEFAULT_DELIMITER;
      let validated: ValidatePdfEditsResponse;
      try {
        validated = await deps.validate({ pickedRoot, operations: resolved, delimiter }, deps.grantToken(context.conversationId));
      } catch (error) {
        throw new Error(errorMessageOf(error));
      }
      const validation = validationRows(validated.results ?? []);
      const proposal: PdfEditProposal = {
        message: validation.every((row) => row.ok) ? VALIDATION_PASSED : VALIDATION_FAILED,
        pickedRoot,
        operations: validated.operations !== undefined && validated.operations.length > 0 ? validated.operations : resolved,
        validation,
      };
      deps.onProposal?.(toolCallId, context.conversationId, proposal, delimiter);
      return answer(proposal);
    },
  };
}

// The PDF edit tool and its card, registered with the assistant's tools and the chat's cards.

import { registerToolCard } from "../../cards/registry";
import { assistantTools } from "../registry";
import { EditPdfCard } from "./EditPdfCard";
import { pdfEditExecutions } from "./executions";
import { EDIT_PDF_TOOL } from "./schema";
import { createEditPdfTool, nativeEditPdfDependencies } from "./tool";

assistantTools.register(EDIT_PDF_TOOL, (context) =>
  createEditPdfTool(context, {
    ...nativeEditPdfDependencies,
    onProposal: (toolCallId, conversationId, proposal, delimiter) =>
      pdfEditExecutions.recordProposal(toolCallId, conversationId, proposal, delimiter),
  }),
);
registerToolCard(EDIT_PDF_TOOL, EditPdfCard);

export { pdfEditExecutions } from "./executions";
export type { PdfEditFileBank } from "./executions";

// Which tool results end the run for the user's review: the next model call then answers for the model.

import type { AgentMessage } from "../messages";
import { asProposal, awaitsReview } from "../tools/edit_pdf/proposal";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function needsReviewPause(message: AgentMessage): boolean {
  if (message.role !== "toolResult") return false;
  if (message.toolName === "edit_pdf") {
    if (message.isError) return true;
    const proposal = asProposal(message.details);
    return proposal !== undefined && awaitsReview(proposal);
  }
  if (message.toolName === "organize_files") {
    const preflight = isRecord(message.details) ? message.details["preflight"] : undefined;
    return !message.isError && isRecord(preflight) && preflight["ready"] === true;
  }
  return false;
}

// What the chat hands to the Organize Files view when the user takes a plan over by hand: the payload
// travels in the navigation state of "/organize-files" under ORGANIZE_PLAN_STATE_KEY.

import type { StoredFileBank } from "../../file-bank/state";
import type { OrganizeReviewOperation } from "../plan";

export const ORGANIZE_FILES_ROUTE = "/organize-files";
export const ORGANIZE_PLAN_STATE_KEY = "organizePlan";

export interface OrganizePlanPayload {
  input: { operations: OrganizeReviewOperation[]; pickedRoot: string };
  pickedRoot: string;
  toolCallId: string;
  /** The scope whose grant token the plan uses; "organize:" and the organisation id when absent. */
  grantConversationId?: string;
  fileBankState?: StoredFileBank;
  initialReview?: { acceptedOperations: string[]; dismissedOperations: string[] };
  draftReview?: unknown;
  namingFieldSubset?: string[];
}

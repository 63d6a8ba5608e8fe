// A proposal's operations as review rows, with the statuses of a stored review.

import { inferOperationTypeOrUndefined, type OrganizeReviewOperation } from "../plan";
import type { ReviewItem, ReviewStatus, UserReview } from "./execution_types";
import { organizeOperationId } from "./operation_ids";

export function reviewStatusOf(id: string, review: Pick<UserReview, "acceptedOperations" | "dismissedOperations"> | undefined): ReviewStatus {
  if (review === undefined) return "pending";
  if (review.acceptedOperations.includes(id)) return "accepted";
  if (review.dismissedOperations.includes(id)) return "dismissed";
  return "pending";
}

/** One row per operation; a type that cannot be inferred reads as a move. */
export function reviewItemsOf(
  operations: readonly OrganizeReviewOperation[],
  toolCallId: string | undefined,
  review?: Pick<UserReview, "acceptedOperations" | "dismissedOperations">,
): ReviewItem[] {
  return operations.map((operation, index) => {
    const id = organizeOperationId(toolCallId, index, operation);
    return {
      id,
      operationType: inferOperationTypeOrUndefined(operation) ?? "move",
      ...(operation.sourcePath !== undefined ? { sourcePath: operation.sourcePath } : {}),
      ...(operation.destinationPath !== undefined ? { destinationPath: operation.destinationPath } : {}),
      status: reviewStatusOf(id, review),
    };
  });
}

/** The review a user gave when applying: the accepted rows, every other row dismissed. */
export function applyReviewOf(items: readonly Pick<ReviewItem, "id" | "status">[]): UserReview {
  const accepted = items.filter((item) => item.status === "accepted").map((item) => item.id);
  const dismissed = items.filter((item) => item.status !== "accepted").map((item) => item.id);
  const action = accepted.length === items.length ? "apply" : accepted.length === 0 ? "dismiss_all" : "partial";
  return { acceptedOperations: accepted, dismissedOperations: dismissed, action };
}

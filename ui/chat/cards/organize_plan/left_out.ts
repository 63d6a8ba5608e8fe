// Which accepted rows of a plan card Apply leaves out, decided once for the card's marks and count and
// for the run the review starts.

import { baseName } from "../../../base/paths";
import { isInvalidFilename, validateNameBreakdown, type NamingSettings } from "../../../domain/naming";
import type { ReviewItem } from "../../../organize/execution";
import type { OrganizeReviewOperation } from "../../../organize/plan";

export type LeftOutReason = "invalidName" | "incompleteName";

/** A composed rename whose name still has issues (a missing required field, an empty segment, …). */
export function renameBlocked(op: OrganizeReviewOperation | undefined, settings: NamingSettings): boolean {
  if (op?.nameBreakdown === undefined) return false;
  return validateNameBreakdown(op.nameBreakdown, settings, op.metadataType, op.renameCompletenessSnapshot).length > 0;
}

/** Why Apply would leave the row out, or undefined when it runs it; `settings` are already path-safe. */
export function leftOutReason(
  item: Pick<ReviewItem, "operationType" | "destinationPath" | "editedDestinationPath">,
  op: OrganizeReviewOperation | undefined,
  settings: NamingSettings,
): LeftOutReason | undefined {
  if (item.operationType !== "rename" && item.operationType !== "move") return undefined;
  const destination = item.editedDestinationPath ?? item.destinationPath;
  if (destination === undefined || isInvalidFilename(baseName(destination))) return "invalidName";
  if (item.operationType === "rename" && renameBlocked(op, settings)) return "incompleteName";
  return undefined;
}

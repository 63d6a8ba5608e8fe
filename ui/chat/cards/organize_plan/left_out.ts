// Which accepted rows of a plan card Apply leaves out, decided once for the card's marks and count and
// for the run the review starts: the run's own checks, read the way the run reads them.

import { baseName } from "../../../base/paths";
import { isInvalidFilename, validateNameBreakdown, type NamingSettings } from "../../../domain/naming";
import { isInPlaceItem, type ReviewItem } from "../../../organize/execution";
import type { OrganizeReviewOperation } from "../../../organize/plan";

/** "inPlace": the file already has this name and place, so there is nothing to run for it. */
export type LeftOutReason = "inPlace" | "invalidName" | "incompleteName";

/** A composed rename whose name still has issues (a missing required field, an empty segment, …). */
export function renameBlocked(op: OrganizeReviewOperation | undefined, settings: NamingSettings): boolean {
  if (op?.nameBreakdown === undefined) return false;
  return validateNameBreakdown(op.nameBreakdown, settings, op.metadataType, op.renameCompletenessSnapshot).length > 0;
}

/** Why Apply would leave the row out, or undefined when it runs it; `settings` are already path-safe. */
export function leftOutReason(
  item: Pick<ReviewItem, "operationType" | "sourcePath" | "destinationPath" | "editedDestinationPath">,
  op: OrganizeReviewOperation | undefined,
  settings: NamingSettings,
  pickedRoot: string,
): LeftOutReason | undefined {
  if (item.operationType !== "rename" && item.operationType !== "move") return undefined;
  if (isInPlaceItem(item, pickedRoot)) return "inPlace";
  const destination = item.editedDestinationPath ?? item.destinationPath;
  if (destination === undefined || isInvalidFilename(baseName(destination))) return "invalidName";
  if (item.operationType === "rename" && renameBlocked(op, settings)) return "incompleteName";
  return undefined;
}

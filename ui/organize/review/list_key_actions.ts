// What a key of the review list does, once the key map has named its action: moving the current row (and
// widening the selection), the bulk actions on the picked rows, editing, accepting all, Apply and opening.

import type { MutableRefObject } from "react";

import type { ListKeyAction } from "./key_map";
import type { OperationRow, ReviewStatus } from "./review_types";
import type { PlanReview, ReviewSelection } from "./use_plan_review";

export interface ListKeyContext {
  currentId: string | undefined;
  current: OperationRow | undefined;
  /** Where a range picked with the keyboard starts. */
  anchor: MutableRefObject<string | undefined>;
  selection: Pick<ReviewSelection, "visible" | "visibleSelected" | "indexOf" | "toggle" | "extendTo" | "selectAllVisible" | "clear" | "acceptSelected" | "dismissSelected" | "undoSelected">;
  review: Pick<PlanReview, "setStatus" | "acceptAll" | "apply" | "openFile">;
  counts: Record<ReviewStatus, number>;
  makeCurrent(id: string | undefined): void;
  accept(row: OperationRow): void;
  startEdit(row: OperationRow): void;
  /** Whether this press of the open key completes a double press. */
  openPressed(): boolean;
}

export function runListAction(action: ListKeyAction, context: ListKeyContext): void {
  const { currentId, current, anchor, selection, review, counts, makeCurrent, accept, startEdit, openPressed } = context;
  const { visible, visibleSelected } = selection;
  const index = selection.indexOf(currentId);
  switch (action.type) {
    case "move": {
      const nextIndex = index < 0 ? (action.by > 0 ? 0 : visible.length - 1) : Math.min(visible.length - 1, Math.max(0, index + action.by));
      const next = visible[nextIndex];
      if (!next) return;
      if (action.extend) {
        anchor.current ??= currentId ?? next.id;
        selection.extendTo(anchor.current, nextIndex);
      } else {
        anchor.current = undefined;
      }
      makeCurrent(next.id);
      return;
    }
    case "toggleSelection":
      if (currentId) selection.toggle(currentId);
      return;
    case "selectAll":
      selection.selectAllVisible();
      return;
    case "clearSelection":
      selection.clear();
      return;
    case "accept":
      if (visibleSelected.length > 0) void selection.acceptSelected();
      else if (current && current.status === "pending" && !current.blocked) accept(current);
      return;
    case "dismiss":
      if (visibleSelected.length > 0) selection.dismissSelected();
      else if (current) review.setStatus([current.id], "dismissed");
      return;
    case "undo":
      if (visibleSelected.length > 0) selection.undoSelected();
      else if (current) review.setStatus([current.id], "pending");
      return;
    case "edit":
      if (current) startEdit(current);
      return;
    case "acceptAll":
      void review.acceptAll();
      return;
    case "apply":
      if (counts.pending === 0 && counts.accepted > 0) void review.apply();
      return;
    case "openPress":
      if (current && openPressed()) void review.openFile(current);
      return;
  }
}

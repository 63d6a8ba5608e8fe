// The local review work of an open plan: statuses, edits and field orders, its seed and its draft form.

import type { TimerHandle, TimerSource } from "../../base/timers";
import type { DraftReview, EditedDestination, InitialReview, OrganizeReviewOperation, ReviewStatus } from "./review_types";

export interface ReviewState {
  readonly statusById: ReadonlyMap<string, ReviewStatus>;
  /** Ids whose status the user changed here; a new seed leaves them alone. */
  readonly changedLocally: ReadonlySet<string>;
  readonly editedDestinations: ReadonlyMap<string, EditedDestination>;
  readonly fieldOrderByKind: ReadonlyMap<string, readonly string[]>;
}

/** The review a plan starts from: its draft's, else the tab's initial review when it lists any id, else the stored one. */
export function seedReview(
  draft: DraftReview | undefined,
  initialReview: InitialReview | undefined,
  storedReview: InitialReview | undefined,
): InitialReview {
  if (draft) return { acceptedOperations: draft.initialAccepted, dismissedOperations: draft.initialDismissed };
  if (initialReview && initialReview.acceptedOperations.length + initialReview.dismissedOperations.length > 0) return initialReview;
  return storedReview ?? { acceptedOperations: [], dismissedOperations: [] };
}

export function seedStatuses(seed: InitialReview): Map<string, ReviewStatus> {
  const statuses = new Map<string, ReviewStatus>();
  for (const id of seed.acceptedOperations) statuses.set(id, "accepted");
  for (const id of seed.dismissedOperations) statuses.set(id, "dismissed");
  return statuses;
}

/** A changed seed replaces every status the user has not changed here. */
export function reseed(state: ReviewState, seed: InitialReview): ReviewState {
  const statusById = seedStatuses(seed);
  for (const id of state.changedLocally) {
    const local = state.statusById.get(id);
    if (local === undefined) statusById.delete(id);
    else statusById.set(id, local);
  }
  return { ...state, statusById };
}

/** The field order a kind starts with: the last operation of the kind that asks for one. */
export function initialFieldOrders(operations: readonly OrganizeReviewOperation[]): Map<string, readonly string[]> {
  const orders = new Map<string, readonly string[]>();
  for (const operation of operations) {
    const order = operation.renamePreferences?.segmentFieldOrder;
    if (operation.metadataType && order && order.length > 0) orders.set(operation.metadataType, order);
  }
  return orders;
}

export function restoredState(
  draft: DraftReview | undefined,
  seed: InitialReview,
  operations: readonly OrganizeReviewOperation[],
): ReviewState {
  const statusById = seedStatuses(seed);
  const changedLocally = new Set<string>();
  for (const [id, status] of Object.entries(draft?.statusByOperationId ?? {})) {
    if ((statusById.get(id) ?? "pending") !== status) changedLocally.add(id);
    if (status === "pending") statusById.delete(id);
    else statusById.set(id, status);
  }
  const draftOrders = draft?.typeFieldOrderByMetadataType;
  return {
    statusById,
    changedLocally,
    editedDestinations: new Map(Object.entries(draft?.editedDestinations ?? {})),
    fieldOrderByKind: draftOrders ? new Map(Object.entries(draftOrders)) : initialFieldOrders(operations),
  };
}

const sameOrder = (a: readonly string[] | undefined, b: readonly string[] | undefined) =>
  (a ?? []).length === (b ?? []).length && (a ?? []).every((field, i) => field === b?.[i]);

/** Whether the review differs from where it started: a status, an edit or a field order. */
export function reviewDiffers(state: ReviewState, seed: InitialReview, operations: readonly OrganizeReviewOperation[]): boolean {
  if (state.editedDestinations.size > 0) return true;
  const start = seedStatuses(seed);
  const ids = new Set([...start.keys(), ...state.statusById.keys()]);
  for (const id of ids) if ((start.get(id) ?? "pending") !== (state.statusById.get(id) ?? "pending")) return true;
  const initial = initialFieldOrders(operations);
  const kinds = new Set([...initial.keys(), ...state.fieldOrderByKind.keys()]);
  for (const kind of kinds) if (!sameOrder(initial.get(kind), state.fieldOrderByKind.get(kind))) return true;
  return false;
}

export function draftOf(state: ReviewState, seed: InitialReview, operationIds: readonly string[]): DraftReview {
  const statusByOperationId: Record<string, ReviewStatus> = {};
  for (const id of operationIds) statusByOperationId[id] = state.statusById.get(id) ?? "pending";
  return {
    statusByOperationId,
    ...(state.editedDestinations.size > 0 ? { editedDestinations: Object.fromEntries(state.editedDestinations) } : {}),
    ...(state.fieldOrderByKind.size > 0 ? { typeFieldOrderByMetadataType: Object.fromEntries(state.fieldOrderByKind) } : {}),
    initialAccepted: [...seed.acceptedOperations],
    initialDismissed: [...seed.dismissedOperations],
  };
}

/** Whether a stored draft holds work a close would lose: edits, orders or statuses other than its start. */
export function draftHasChanges(draft: DraftReview | undefined): boolean {
  if (draft === undefined) return false;
  if (Object.keys(draft.editedDestinations ?? {}).length > 0) return true;
  if (Object.keys(draft.typeFieldOrderByMetadataType ?? {}).length > 0) return true;
  const start = seedStatuses({ acceptedOperations: draft.initialAccepted, dismissedOperations: draft.initialDismissed });
  return Object.entries(draft.statusByOperationId).some(([id, status]) => (start.get(id) ?? "pending") !== status);
}

export const DRAFT_DEBOUNCE_MS = 300;

export interface DraftWriter {
  /** Writes at once and again 300 ms after the last change. */
  change(draft: DraftReview): void;
  /** Writes what is waiting, for a view that closes. */
  flush(): void;
  /** Drops what is waiting without writing it. */
  stop(): void;
}

export function createDraftWriter(write: (draft: DraftReview) => void, timers: TimerSource, delayMs = DRAFT_DEBOUNCE_MS): DraftWriter {
  let waiting: DraftReview | undefined;
  let handle: TimerHandle | undefined;
  const clear = () => {
    if (handle !== undefined) timers.clearTimeout(handle);
    handle = undefined;
  };
  return {
    change(draft) {
      write(draft);
      waiting = draft;
      clear();
      handle = timers.setTimeout(() => {
        handle = undefined;
        const latest = waiting;
        waiting = undefined;
        if (latest) write(latest);
      }, delayMs);
    },
    flush() {
      clear();
      const latest = waiting;
      waiting = undefined;
      if (latest) write(latest);
    },
    stop() {
      clear();
      waiting = undefined;
    },
  };
}

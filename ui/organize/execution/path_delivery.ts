// Moved paths on their way to the file banks: every stored file bank takes a list when it is delivered,
// the shown ones take it then or, while none is shown, when the first one registers.

import type { FileBankReconciler, PathUpdate, StoredStateReconciler } from "./execution_types";

export interface PathDelivery {
  deliver(updates: PathUpdate[]): void;
  registerShown(reconciler: FileBankReconciler): () => void;
  registerStored(reconciler: StoredStateReconciler): () => void;
}

function removable<T>(list: T[], item: T): () => void {
  list.push(item);
  return () => {
    const at = list.indexOf(item);
    if (at >= 0) list.splice(at, 1);
  };
}

export function createPathDelivery(): PathDelivery {
  const shown: FileBankReconciler[] = [];
  const stored: StoredStateReconciler[] = [];
  /** Lists no shown bank took yet, each with the banks whose stored form took it. */
  const undelivered: Array<{ updates: PathUpdate[]; taken: ReadonlySet<string> }> = [];

  /** Each shown bank takes the list, unless its stored form already did. */
  const reconcileShown = (updates: PathUpdate[], taken: ReadonlySet<string>) => {
    for (const reconciler of [...shown]) {
      if (reconciler.bankKey !== undefined && taken.has(reconciler.bankKey)) continue;
      try {
        reconciler.reconcile(updates);
      } catch (error) {
        console.error("[organize-execution] a file bank could not take the moved paths", error);
      }
    }
  };

  const reconcileStored = (updates: PathUpdate[]): ReadonlySet<string> => {
    const taken = new Set<string>();
    for (const reconciler of [...stored]) {
      try {
        for (const key of reconciler.reconcile(updates)) taken.add(key);
      } catch (error) {
        console.error("[organize-execution] a stored file bank could not take the moved paths", error);
      }
    }
    return taken;
  };

  return {
    deliver(updates) {
      const taken = reconcileStored(updates);
      if (shown.length === 0) undelivered.push({ updates, taken });
      else reconcileShown(updates, taken);
    },
    registerShown(reconciler) {
      const remove = removable(shown, reconciler);
      for (const { updates, taken } of undelivered.splice(0)) reconcileShown(updates, taken);
      return remove;
    },
    registerStored: (reconciler) => removable(stored, reconciler),
  };
}

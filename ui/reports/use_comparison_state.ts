// A tab's comparison state as a view holds it: loaded from the tab store when the tab mounts and saved
// back on every change, so that a tab switch or a relabel always sees the latest.

import { useCallback, useRef, useState } from "react";

import type { TabStore } from "../core/tabs/tab_store";
import { loadComparisonState, saveComparisonState, type TdrComparisonState, type TdrTab } from "./comparison_state";

export interface ComparisonStateHandle {
  state: TdrComparisonState;
  latest(): TdrComparisonState;
  update(change: (state: TdrComparisonState) => TdrComparisonState): void;
}

export function useComparisonState(store: TabStore<TdrTab, TdrComparisonState>, tabId: string): ComparisonStateHandle {
  const ref = useRef<TdrComparisonState>();
  ref.current ??= loadComparisonState(store, tabId);
  const [state, setState] = useState(ref.current);
  const latest = useCallback(() => ref.current!, []);
  const update = useCallback(
    (change: (state: TdrComparisonState) => TdrComparisonState) => {
      const next = change(ref.current!);
      if (next === ref.current) return;
      ref.current = next;
      saveComparisonState(store, tabId, next);
      setState(next);
    },
    [store, tabId],
  );
  return { state, latest, update };
}

// The one button of a draft card: runs its hand-off once at a time and keeps the reason it failed,
// so a refused or unopened draft says so on the card instead of doing nothing.

import { useCallback, useRef, useState } from "react";

import { errorMessageOf } from "../../../bridge";

export interface DraftAction {
  busy: boolean;
  failure: string | null;
  run: () => void;
}

export function useDraftAction(handOff: () => Promise<void>): DraftAction {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const latest = useRef(handOff);
  latest.current = handOff;
  const run = useCallback(() => {
    setBusy(true);
    setFailure(null);
    latest
      .current()
      .catch((error: unknown) => {
        console.warn("[chat] a draft could not be handed over", error);
        setFailure(errorMessageOf(error));
      })
      .finally(() => setBusy(false));
  }, []);
  return { busy, failure, run };
}

export function DraftFailure({ message }: { message: string | null }) {
  if (message === null) return null;
  return (
    <p className="draft-card-failure" role="alert">
      {message}
    </p>
  );
}

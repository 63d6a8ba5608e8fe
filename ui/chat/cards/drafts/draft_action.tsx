// The one button of a draft card: runs its hand-off once at a time and keeps what it failed with, so a
// refused or unopened draft says so on the card instead of doing nothing.

import { useCallback, useRef, useState, type ReactNode } from "react";

import { errorMessageOf } from "../../../bridge";

export interface DraftAction {
  busy: boolean;
  /** The failure's message, or null. */
  failure: string | null;
  /** What the hand-off rejected with, for a card that offers another way; undefined when it did not fail. */
  error: unknown;
  run: () => void;
}

export function useDraftAction(handOff: () => Promise<void>): DraftAction {
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState<{ error: unknown } | null>(null);
  const latest = useRef(handOff);
  latest.current = handOff;
  const run = useCallback(() => {
    setBusy(true);
    setFailed(null);
    latest
      .current()
      .catch((error: unknown) => {
        console.warn("[chat] a draft could not be handed over", error);
        setFailed({ error });
      })
      .finally(() => setBusy(false));
  }, []);
  return { busy, failure: failed === null ? null : errorMessageOf(failed.error), error: failed?.error, run };
}

export function DraftFailure({ message, children }: { message: string | null; children?: ReactNode }) {
  if (message === null) return null;
  return (
    <div className="draft-card-failure" role="alert">
      <p>{message}</p>
      {children}
    </div>
  );
}

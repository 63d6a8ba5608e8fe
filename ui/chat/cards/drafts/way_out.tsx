// The other way a draft reaches the user when the desktop has no program for it: the appointment saved
// as a file, the e-mail copied. Its outcome is said beside its button; a closed dialog says nothing.

import { useCallback, useState } from "react";

import { errorMessageOf, isDialogCancellation } from "../../../bridge";

export interface WayOut {
  busy: boolean;
  /** What the way out did, or why it failed; null before it ran or after a closed dialog. */
  outcome: { ok: boolean; text: string } | null;
  run: () => void;
}

/** `act` resolves with the text that says what was done. */
export function useWayOut(act: () => Promise<string | null>): WayOut {
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<WayOut["outcome"]>(null);
  const run = useCallback(() => {
    setBusy(true);
    setOutcome(null);
    act()
      .then((text) => setOutcome(text === null ? null : { ok: true, text }))
      .catch((error: unknown) => {
        if (isDialogCancellation(error)) return;
        console.warn("[chat] the draft's other way failed", error);
        setOutcome({ ok: false, text: errorMessageOf(error) });
      })
      .finally(() => setBusy(false));
  }, [act]);
  return { busy, outcome, run };
}

export function WayOutButton({ label, wayOut }: { label: string; wayOut: WayOut }) {
  return (
    <>
      <button type="button" className="draft-card-way-out" disabled={wayOut.busy} onClick={wayOut.run}>
        {label}
      </button>
      {wayOut.outcome !== null && (
        <p className={wayOut.outcome.ok ? "draft-card-done" : "draft-card-way-out-failed"} role="status">
          {wayOut.outcome.text}
        </p>
      )}
    </>
  );
}

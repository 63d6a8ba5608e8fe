// Signing out and closing the window ask first when they would throw work away, with the page's
// unsaved-changes question. The window's close asks the page through `window.__ONDREL_CLOSE_REQUESTED__`:
// the native side waits a moment for its answer ("close" or "asking") and closes without one.

import { useCallback, useEffect, useRef } from "react";

import { invoke } from "../../bridge";
import { useTranslator } from "../../core/languages";
import { useConfirm } from "../../core/ui/confirm_dialog";
import { hasUnsavedWork, unsavedWorkOf, type UnsavedWork, type UnsavedWorkSources } from "./unsaved_work";

declare global {
  interface Window {
    __ONDREL_CLOSE_REQUESTED__?: () => "close" | "asking";
  }
}

export type Leaving = "signOut" | "close";

export interface UnsavedWorkGuard {
  /** True when nothing would be lost, or the user agreed to lose it. */
  mayLeave(leaving: Leaving): Promise<boolean>;
}

export function useUnsavedWorkGuard(sources: UnsavedWorkSources, exit: () => Promise<void> = exitProgram): UnsavedWorkGuard {
  const confirm = useConfirm();
  const translate = useTranslator();
  const asking = useRef(false);

  const ask = useCallback(
    (leaving: Leaving, work: UnsavedWork) => {
      const items = [
        ...(work.notes > 0 ? [translate("app.unsavedWork.notes", { count: work.notes })] : []),
        ...(work.plans > 0 ? [translate("app.unsavedWork.plans", { count: work.plans })] : []),
      ].join(translate("app.unsavedWork.and"));
      return confirm({
        title: translate("app.organizeFiles.unsavedChanges.title"),
        description: translate(leaving === "signOut" ? "app.unsavedWork.signOutMessage" : "app.unsavedWork.closeMessage", { items }),
        confirmLabel: translate("app.organizeFiles.unsavedChanges.discard"),
        cancelLabel: translate("app.organizeFiles.unsavedChanges.stay"),
      });
    },
    [confirm, translate],
  );

  const mayLeave = useCallback(
    async (leaving: Leaving) => {
      sources.storePending?.();
      const work = unsavedWorkOf(sources);
      if (!hasUnsavedWork(work)) return true;
      asking.current = true;
      try {
        return await ask(leaving, work);
      } finally {
        asking.current = false;
      }
    },
    [sources, ask],
  );

  useEffect(() => {
    const onClose = (): "close" | "asking" => {
      // A second close while the question is open: it is still open, the user answers there.
      if (asking.current) return "asking";
      if (!hasUnsavedWork(unsavedWorkOf(sources))) return "close";
      void mayLeave("close").then((leave) => {
        if (leave) void exit();
      });
      return "asking";
    };
    window.__ONDREL_CLOSE_REQUESTED__ = onClose;
    return () => {
      if (window.__ONDREL_CLOSE_REQUESTED__ === onClose) delete window.__ONDREL_CLOSE_REQUESTED__;
    };
  }, [sources, mayLeave, exit]);

  return { mayLeave };
}

async function exitProgram(): Promise<void> {
  await invoke("plugin:process|exit", { code: 0 });
}

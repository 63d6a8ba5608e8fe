import { useCallback } from "react";

import { useTranslator } from "../core/languages";
import { authErrorMessage, isReportableAuthError } from "../core/session/auth_errors";
import { captureFailure } from "../core/telemetry/capture_failure";
import { useToast } from "../core/ui/toast";

/** Reports an account operation's failure (unless expected) and shows its toast. */
export function useAuthFailure(action: "sign-in" | "sign-up" | "reset-password"): (error: unknown) => void {
  const toast = useToast();
  const t = useTranslator();
  return useCallback(
    (error: unknown) => {
      captureFailure(error, { feature: "auth", action, predicate: isReportableAuthError });
      const message = authErrorMessage(error, t);
      toast({ title: message.title, description: message.text, variant: "destructive" });
    },
    [action, toast, t],
  );
}

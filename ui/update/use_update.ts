// The update hook: checks the updater, holds the offered update, downloads and installs it and then
// restarts the program. A failed check is silent; a failed installation says so in a notice.

import { useCallback, useRef, useState } from "react";

import { useTranslator } from "../core/languages";
import { captureFailure } from "../core/telemetry/capture_failure";
import { unlessNetworkFailure } from "../core/telemetry/network_failure";
import { useToast } from "../core/ui/toast";
import { asError, type Update, type UpdaterApi } from "./updater";

export interface UpdateState {
  update: Update | null;
  isChecking: boolean;
  isDownloading: boolean;
  error: string | null;
}

export interface UpdateHook extends UpdateState {
  checkForUpdates(): Promise<Update | null>;
  downloadAndInstall(): Promise<void>;
  clear(): void;
}

/** An answer worth offering: a version other than the running one (the native side admits only newer ones). */
export function isOffered(update: Update | null): update is Update {
  return update !== null && update.version !== update.currentVersion;
}

export function useUpdate(updater: UpdaterApi): UpdateHook {
  const t = useTranslator();
  const toast = useToast();
  const [state, setState] = useState<UpdateState>({ update: null, isChecking: false, isDownloading: false, error: null });
  const current = useRef(state.update);
  current.current = state.update;

  const checkForUpdates = useCallback(async () => {
    setState((s) => ({ ...s, isChecking: true, error: null }));
    try {
      const answer = await updater.check();
      const update = isOffered(answer) ? answer : null;
      setState((s) => ({ ...s, update, isChecking: false, isDownloading: false }));
      return update;
    } catch (failure) {
      const error = asError(failure);
      console.warn("[update] the check failed:", error.message);
      captureFailure(error, { feature: "update", action: "check", predicate: unlessNetworkFailure });
      setState((s) => ({ ...s, isChecking: false, isDownloading: false, error: t("app.update.checkFailed") }));
      return null;
    }
  }, [updater, t]);

  const downloadAndInstall = useCallback(async () => {
    const update = current.current;
    if (update === null) return;
    setState((s) => ({ ...s, isDownloading: true, error: null }));
    try {
      await updater.downloadAndInstall(update);
      setState((s) => ({ ...s, isDownloading: false }));
      await updater.restart();
    } catch (failure) {
      const error = asError(failure);
      console.warn("[update] the installation failed:", error.message);
      captureFailure(error, { feature: "update", action: "download", predicate: unlessNetworkFailure });
      setState((s) => ({ ...s, isDownloading: false, error: t("app.update.errorFallback") }));
      toast({ title: t("app.update.errorToastTitle"), description: t("app.update.errorFallback"), variant: "destructive" });
    }
  }, [updater, t, toast]);

  const clear = useCallback(() => setState({ update: null, isChecking: false, isDownloading: false, error: null }), []);

  return { ...state, checkForUpdates, downloadAndInstall, clear };
}

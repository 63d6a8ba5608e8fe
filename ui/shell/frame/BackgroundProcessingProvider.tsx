// Background processing for the signed-in page: the active organisation, its cache retention, the
// file-bank service for it and the manager that follows every file bank's processing, even after the
// tab that started it was closed.

import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from "react";

import {
  BackgroundProcessing,
  setCurrentBackgroundProcessing,
  type BackgroundProcessingOptions,
  type FileBankPlatform,
  type ProcessingManager,
} from "../../file-bank/background_processing_exports";
import { backend } from "../../core/backend/client";
import { buildSettings } from "../../core/env/build_settings";
import { useAuthContext } from "../../core/session/AuthProvider";
import { getFreshAccessToken } from "../../core/session/fresh_access_token";
import { resetOrganisationTabStores } from "./organisation_tab_stores";

export interface BackgroundProcessingContextValue {
  orgId: string | null;
  /** An organisation, an access token and a user are all present. */
  ready: boolean;
  manager: ProcessingManager;
  /** The file-bank service, holding each running operation's grant. */
  platform: FileBankPlatform;
}

const BackgroundProcessingContext = createContext<BackgroundProcessingContextValue | null>(null);

export function useBackgroundProcessingContext(): BackgroundProcessingContextValue {
  const value = useContext(BackgroundProcessingContext);
  if (value === null) throw new Error("useBackgroundProcessingContext must be used within a BackgroundProcessingProvider");
  return value;
}

/** Provides an already made background processing (tests and the provider below). */
export function BackgroundProcessingContextProvider({
  processing,
  accessToken,
  children,
}: {
  processing: BackgroundProcessing;
  accessToken: string | undefined;
  children: ReactNode;
}) {
  const snapshot = useSyncExternalStore(
    (onChange) => processing.onChange(onChange),
    () => processing.snapshot(),
  );
  const ready = snapshot.orgId !== null && accessToken !== undefined && snapshot.userId !== null;
  const value: BackgroundProcessingContextValue = {
    orgId: snapshot.orgId,
    ready,
    manager: processing.manager,
    platform: processing.platform,
  };
  return <BackgroundProcessingContext.Provider value={value}>{children}</BackgroundProcessingContext.Provider>;
}

/** The page's options over its backend access: a change of organisation resets that organisation's tabs. */
export function pageBackgroundProcessingOptions(
  access: Pick<BackgroundProcessingOptions, "client" | "supabaseUrl" | "publishableKey" | "getAuthToken">,
): BackgroundProcessingOptions {
  return { ...access, onOrganisationSwitched: resetOrganisationTabStores };
}

function createPageBackgroundProcessing(): BackgroundProcessing {
  const settings = buildSettings();
  return new BackgroundProcessing(
    pageBackgroundProcessingOptions({
      client: backend(),
      supabaseUrl: settings.supabaseUrl,
      publishableKey: settings.supabasePublishableKey,
      getAuthToken: getFreshAccessToken,
    }),
  );
}

export function BackgroundProcessingProvider({ children }: { children: ReactNode }) {
  const { user, session } = useAuthContext();
  const [processing] = useState(createPageBackgroundProcessing);

  useEffect(() => {
    setCurrentBackgroundProcessing(processing);
    processing.start();
    return () => {
      setCurrentBackgroundProcessing(undefined);
      processing.stop();
    };
  }, [processing]);

  useEffect(() => {
    processing.setUser(user?.id ?? null);
  }, [processing, user?.id]);

  return (
    <BackgroundProcessingContextProvider processing={processing} accessToken={session?.access_token}>
      {children}
    </BackgroundProcessingContextProvider>
  );
}

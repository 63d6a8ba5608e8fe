// Background processing for the signed-in page: the active organisation, its cache retention, the
// file-bank service for it and the manager that follows every file bank's processing, even after the
// tab that started it was closed.

import { useEffect, useState, type ReactNode } from "react";

import {
  BackgroundProcessing,
  setCurrentBackgroundProcessing,
  type BackgroundProcessingOptions,
} from "../../file-bank/background_processing_exports";
import { BackgroundProcessingContextProvider } from "../../file-bank/background_processing_context";
import { backend } from "../../core/backend/client";
import { buildSettings } from "../../core/env/build_settings";
import { useAuthContext } from "../../core/session/AuthProvider";
import { getFreshAccessToken } from "../../core/session/fresh_access_token";
import { resetOrganisationTabStores } from "./organisation_tab_stores";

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

// The signed-in page's view of background processing: the active organisation, whether work can run,
// the manager that follows every file bank's processing and the file-bank service, for whatever provides them.

import { createContext, useContext, useSyncExternalStore, type ReactNode } from "react";

import type { BackgroundProcessing, FileBankPlatform, ProcessingManager } from "./background_processing_exports";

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

/** Provides an already made background processing (tests and the page's own provider). */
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

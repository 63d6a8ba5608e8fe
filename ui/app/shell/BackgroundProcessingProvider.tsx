// The active organisation for background work. Only what the frame needs so far: the organisation id
// and whether background work may start; the file bank's processing manager builds on this context.

import { createContext, useContext, useEffect, useState, type ReactNode } from "react";

import { listenUntilStopped } from "../../bridge";
import { backend } from "../backend/client";
import { listOrganizations, pickActiveOrganization } from "../orgs/organizations";
import { useAuthContext } from "../session/AuthProvider";
import { ORG_SETTINGS_UPDATED } from "../storage_names";

export interface BackgroundProcessingContextValue {
  orgId: string | null;
  ready: boolean;
}

const BackgroundProcessingContext = createContext<BackgroundProcessingContextValue | null>(null);

export function useBackgroundProcessingContext(): BackgroundProcessingContextValue {
  const value = useContext(BackgroundProcessingContext);
  if (value === null) throw new Error("useBackgroundProcessingContext must be used within a BackgroundProcessingProvider");
  return value;
}

export function BackgroundProcessingProvider({ children }: { children: ReactNode }) {
  const { user, session } = useAuthContext();
  const [orgId, setOrgId] = useState<string | null>(null);

  useEffect(() => {
    let active = true;
    const load = async () => {
      const list = await listOrganizations(backend());
      if (!active) return;
      setOrgId(list.kind === "ok" ? (pickActiveOrganization(list.organizations)?.id ?? null) : null);
    };
    void load();
    const stop = listenUntilStopped(ORG_SETTINGS_UPDATED, () => void load());
    return () => {
      active = false;
      stop();
    };
  }, [user?.id]);

  const ready = orgId !== null && session?.access_token !== undefined && user !== null;
  return <BackgroundProcessingContext.Provider value={{ orgId, ready }}>{children}</BackgroundProcessingContext.Provider>;
}

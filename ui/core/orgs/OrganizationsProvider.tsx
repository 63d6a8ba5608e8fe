// The AppShell's organisation state: the list of the signed-in user, the active organisation and the
// refreshes (settings updates, window focus, visible document).

import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";

import { emit, listenUntilStopped } from "../../bridge";
import { backend } from "../backend/client";
import { useAuthContext } from "../session/AuthProvider";
import { ORG_SETTINGS_UPDATED } from "../../base/storage_names";
import { captureFailure } from "../telemetry/capture_failure";
import { listOrganizations, pickActiveOrganization, setActiveOrganization, type Organization } from "./organizations";
import { createRefreshThrottle } from "./refresh_throttle";
import { activeSelectionChanged } from "./selection_change";

export type OrganizationsState =
  | { status: "loading" }
  | { status: "failed" }
  | { status: "ready"; organizations: Organization[]; active: Organization | undefined };

export interface OrganizationsContextValue {
  state: OrganizationsState;
  reload(): Promise<void>;
  /** Stores the choice and restarts the page under it. */
  switchOrganization(orgId: string): void;
}

const OrganizationsContext = createContext<OrganizationsContextValue | null>(null);

export function useOrganizations(): OrganizationsContextValue {
  const value = useContext(OrganizationsContext);
  if (value === null) throw new Error("useOrganizations must be used within an OrganizationsProvider");
  return value;
}

type LoadKind = "initial" | "settings" | "focus";

const LOG_LINES: Record<LoadKind, string> = {
  initial: "[AppShell] Initial organization load failed:",
  settings: "[AppShell] Organization refresh failed after settings update:",
  focus: "Failed to load organizations:",
};

export function OrganizationsProvider({ children }: { children: ReactNode }) {
  const { user, signOut } = useAuthContext();
  const userId = user?.id ?? null;
  const [state, setState] = useState<OrganizationsState>({ status: "loading" });
  // undefined until the first selection of this user.
  const selected = useRef<string | null | undefined>(undefined);
  const showingSetup = useRef(false);

  const load = useCallback(
    async (kind: LoadKind) => {
      try {
        const list = await listOrganizations(backend(), kind === "focus" ? "refresh" : "list");
        if (list.kind === "signed-out") {
          await signOut();
          return;
        }
        if (list.kind === "failed") {
          console.error(LOG_LINES[kind], list.error);
          // A refresh keeps what is shown; only a first load has nothing to show but the failure.
          if (kind === "initial") setState({ status: "failed" });
          return;
        }
        const active = pickActiveOrganization(list.organizations);
        const activeId = active?.id ?? null;
        if (activeSelectionChanged(selected.current, activeId)) void emit(ORG_SETTINGS_UPDATED).catch(() => {});
        selected.current = activeId;
        // The setup view gives way to the workspace by a restart once an organisation exists.
        if (active !== undefined && showingSetup.current) {
          window.location.reload();
          return;
        }
        showingSetup.current = active === undefined;
        setState({ status: "ready", organizations: list.organizations, active });
      } catch (error) {
        console.error(LOG_LINES[kind], error);
        captureFailure(error, { feature: "orgs", action: kind === "initial" ? "list" : "refresh" });
        if (kind === "initial") setState({ status: "failed" });
      }
    },
    [signOut],
  );

  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    setState({ status: "loading" });
    selected.current = undefined;
    showingSetup.current = false;
    if (userId === null) return;
    void loadRef.current("initial");
    const throttle = createRefreshThrottle();
    const onFocus = () => {
      if (throttle.take()) void loadRef.current("focus");
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") onFocus();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    const stopListening = listenUntilStopped(ORG_SETTINGS_UPDATED, () => void loadRef.current("settings"));
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
      stopListening();
    };
  }, [userId]);

  const reload = useCallback(() => loadRef.current("initial"), []);
  const switchOrganization = useCallback((orgId: string) => {
    setActiveOrganization(orgId);
    window.location.reload();
  }, []);

  return (
    <OrganizationsContext.Provider value={{ state, reload, switchOrganization }}>{children}</OrganizationsContext.Provider>
  );
}

// The signed-in frame: organisation loading, the setup view without an organisation, else the sidebar
// beside the main region.

import { useCallback } from "react";
import { Suspense } from "react";
import { Outlet } from "react-router-dom";

import { useTranslator } from "../../core/languages";
import { OrganizationsProvider, useOrganizations } from "../../core/orgs/OrganizationsProvider";
import type { Organization } from "../../core/orgs/organizations";
import { useAuthContext } from "../../core/session/AuthProvider";
import { Sidebar } from "../sidebar/Sidebar";
import type { SidebarOrganization } from "../sidebar/org_avatar";
import { LoadingScreen } from "../../core/ui/Spinner";
import { OrgSetupView } from "./OrgSetupView";
import { ShortcutScopeProvider } from "./shortcut_scopes";
import { markdownTabStore } from "../../markdown/markdown_tabs";
import { storePendingNoteEdits } from "../../markdown/NoteEditor";
import { planCardHolds } from "../../chat/cards/organize_plan/card_holds";
import { heldPlanCount } from "../../chat/chat_snapshots";
import { organizeExecutionStore } from "../../organize/execution";
import { organizeTabStore } from "../../organize/view/organize_tabs";
import type { UnsavedWorkSources } from "./unsaved_work";
import { useUnsavedWorkGuard, type UnsavedWorkGuard } from "./use_unsaved_work_guard";
import "./shell.css";

const INITIAL_SHORTCUT_SCOPES = ["navigation", "list", "context"];

function SkipLink() {
  const t = useTranslator();
  return (
    <a className="skip-link" href="#main-content">
      {t("common.skipToMain")}
    </a>
  );
}

const forSidebar = (org: Organization): SidebarOrganization => ({ id: org.id, name: org.name, logoUrl: org.logo_url });

/** Signs out at the backend, then starts the sign-in view as a new page whatever the backend answered. */
function useSignOutAndLeave(guard: UnsavedWorkGuard): () => void {
  const { signOut } = useAuthContext();
  return useCallback(() => {
    void (async () => {
      // Signing out ends the page: notes and plans not applied go with it unless the user keeps them.
      if (!(await guard.mayLeave("signOut"))) return;
      try {
        await signOut();
      } catch (error) {
        console.error("[AppShell] Sign-out failed:", error);
      } finally {
        window.location.assign("/sign-in");
      }
    })();
  }, [signOut, guard]);
}

/** What the guard looks at: the page's notes, plan tabs and chat plan cards, and the runs of those plans. */
const PAGE_WORK: UnsavedWorkSources = {
  notes: markdownTabStore,
  plans: organizeTabStore,
  phaseOf: (toolCallId) => organizeExecutionStore.entry(toolCallId)?.execution?.phase,
  // Shown cards outside a conversation hold their own rows; a conversation keeps its cards' rows.
  cardPlans: () => planCardHolds.count() + heldPlanCount(),
  storePending: storePendingNoteEdits,
};

function ShellContent() {
  const { state, reload, switchOrganization } = useOrganizations();
  const { user } = useAuthContext();
  const t = useTranslator();
  const guard = useUnsavedWorkGuard(PAGE_WORK);
  const signOutAndLeave = useSignOutAndLeave(guard);
  if (state.status === "loading") {
    return (
      <>
        <SkipLink />
        <main id="main-content">
          <LoadingScreen />
        </main>
      </>
    );
  }
  if (state.status === "failed") {
    return <OrgSetupView title={t("org.loadFailed.title")} onRetry={reload} onSignOut={signOutAndLeave} />;
  }
  if (state.active === undefined) {
    return <OrgSetupView title={t("orgSetup.title")} text={t("orgSetup.text")} onRetry={reload} onSignOut={signOutAndLeave} />;
  }
  return (
    <ShortcutScopeProvider initialScopes={INITIAL_SHORTCUT_SCOPES}>
      <div className="app-shell">
        <SkipLink />
        <Sidebar
          organizations={state.organizations.map(forSidebar)}
          active={forSidebar(state.active)}
          email={user?.email ?? null}
          onSwitchOrganization={switchOrganization}
          onSignOut={signOutAndLeave}
        />
        <main id="main-content" className="main-region">
          <Suspense fallback={<LoadingScreen />}>
            <Outlet />
          </Suspense>
        </main>
      </div>
    </ShortcutScopeProvider>
  );
}

export function AppShell() {
  return (
    <OrganizationsProvider>
      <ShellContent />
    </OrganizationsProvider>
  );
}

// The Organize Files view at "/organize-files": the user's plans in tabs, the active one in the review
// screen, plans created here from picked files or a folder, and plans handed over from the chat.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useBlocker, useLocation, useNavigate } from "react-router-dom";

import { backend } from "../../core/backend/client";
import { useScopedTranslator, useTranslator } from "../../core/languages";
import { loadActiveOrgSettings } from "../../core/orgs/org_settings";
import { useOrganizations } from "../../core/orgs/OrganizationsProvider";
import { TabBar } from "../../core/tabs/TabBar";
import { useTabs } from "../../core/tabs/use_tabs";
import { captureFailure } from "../../core/telemetry/capture_failure";
import { useConfirm } from "../../core/ui/confirm_dialog";
import { useToast } from "../../core/ui/toast";
import { getGrantToken, isNotADocumentRefusal, openGrantedPath, organizeGrantScope } from "../../bridge";
import { useFileBankSession } from "../../file-bank";
import { useDestructiveConfirm } from "../confirm/DestructiveConfirmDialog";
import { ORGANIZE_PLAN_STATE_KEY, organizeExecutionStore, type OrganizeExecutionStore } from "../execution";
import type { NamingSettings } from "../../domain/naming";
import type { ExecutionPort } from "../review/execution_port";
import { ReviewScreen } from "../review/ReviewScreen";
import { draftHasChanges } from "../review/review_state";
import { CreatePlanDialog } from "./CreatePlanDialog";
import { watchNamingSettings } from "./naming_settings_watch";
import { installStoredPlanTabReconciler, reconcileFileBank } from "./organize_reconciler";
import { MAX_ORGANIZE_TABS, closePlanTab, openPlanTab, organizeTabStore, writeDraft, type OrganizePlanTabPayload, type OrganizeTabStore } from "./organize_tabs";
import "./organize_files.css";

/** How long the outcome of a run stays on screen, beyond the usual notice. */
const OUTCOME_NOTICE_MS = 15_000;

export function executionPortOf(store: OrganizeExecutionStore): ExecutionPort {
  return {
    subscribe: (listener) => store.subscribe(listener),
    getVersion: () => store.getSnapshot(),
    getExecution: (id) => store.entry(id)?.execution,
    getUserReview: (id) => store.entry(id)?.userReview,
    setUserReview: (id, review) => store.setUserReview(id, review),
    startExecution: (id, operations, root, delimiter, token) => void store.startExecution(id, operations, root, delimiter, token),
    consumePostTerminalNotificationIfPending: (id) => store.consumePostTerminalNotificationIfPending(id),
  };
}

export interface OrganizeFilesViewProps {
  tabs?: OrganizeTabStore;
  execution?: OrganizeExecutionStore;
}

export function OrganizeFilesView(props: OrganizeFilesViewProps) {
  const t = useScopedTranslator("app.organizeFiles");
  const { state } = useOrganizations();
  const orgId = state.status === "ready" ? state.active?.id : undefined;
  if (state.status !== "ready") return <section className="organize-files-view" aria-busy="true" />;
  if (orgId === undefined) {
    return (
      <section className="organize-files-view">
        <p className="organize-empty">{t("newTabDisabledNoOrg")}</p>
      </section>
    );
  }
  return <OrganizeWorkspace key={orgId} orgId={orgId} tabs={props.tabs ?? organizeTabStore} store={props.execution ?? organizeExecutionStore} />;
}

/** The naming settings last loaded per organisation: a view opened again starts from them. */
const lastNamingSettings = new Map<string, NamingSettings>();

const sameSettings = (a: NamingSettings | undefined, b: NamingSettings) => a !== undefined && JSON.stringify(a) === JSON.stringify(b);

function useNamingSettings(orgId: string): NamingSettings | undefined {
  const [settings, setSettings] = useState<NamingSettings | undefined>(() => lastNamingSettings.get(orgId));
  // Names composed here follow a settings change saved while the view is open; a reload that brings the
  // same settings keeps the ones the rows were made with.
  useEffect(
    () =>
      watchNamingSettings(
        () => loadActiveOrgSettings(backend(), orgId),
        (error, context) => captureFailure(error, context),
        (loaded) => {
          lastNamingSettings.set(orgId, loaded);
          setSettings((current) => (sameSettings(current, loaded) ? current : loaded));
        },
      ),
    [orgId],
  );
  return settings;
}

function OrganizeWorkspace({ orgId, tabs, store }: { orgId: string; tabs: OrganizeTabStore; store: OrganizeExecutionStore }) {
  const t = useScopedTranslator("app.organizeFiles");
  const translate = useTranslator();
  const showToast = useToast();
  const confirm = useConfirm();
  const confirmDestructive = useDestructiveConfirm();
  const navigate = useNavigate();
  const location = useLocation();
  const scope = organizeGrantScope(orgId);
  const bank = useFileBankSession(scope);
  const settings = useNamingSettings(orgId);
  const port = useMemo(() => executionPortOf(store), [store]);
  const [editorDirty, setEditorDirty] = useState(false);
  const [creating, setCreating] = useState(false);

  const view = useTabs(tabs, {
    onTabClosed: (tabId) => store.setManualTakeoverActive(tabId, false),
  });

  // The file bank of the organize scope follows moved files while shown; the banks kept in plan tabs
  // follow them from now on, shown or not.
  const latestBank = useRef(bank);
  latestBank.current = bank;
  useEffect(() => {
    store.initialize();
    installStoredPlanTabReconciler(store, tabs);
    return store.registerFileBankCallbacks({
      bankKey: scope,
      reconcile: (updates) => reconcileFileBank({ state: latestBank.current.getLatestState(), updateFilePaths: latestBank.current.updateFilePaths }, updates),
    });
  }, [store, tabs, scope]);

  // A navigation that carries a plan opens it in a tab, once per navigation entry.
  const tabIdsByEntry = useRef(new Map<string, string>());
  useEffect(() => {
    const carried = (location.state as Record<string, unknown> | null)?.[ORGANIZE_PLAN_STATE_KEY] as OrganizePlanTabPayload | undefined;
    if (carried === undefined) return;
    let tabId = tabIdsByEntry.current.get(location.key);
    if (tabId === undefined) {
      tabId = carried.toolCallId || `manual-${crypto.randomUUID()}`;
      tabIdsByEntry.current.set(location.key, tabId);
    }
    const opened = openPlanTab(tabs, carried, tabId);
    if (!opened.ok) {
      store.setManualTakeoverActive(carried.toolCallId, false);
      showToast({ title: t("tabsAtCapacity"), variant: "destructive" });
    }
    navigate(".", { replace: true, state: null });
  }, [location.key, location.state, navigate, tabs, store, showToast, t]);

  const askDiscard = useCallback(
    () => confirm({ title: t("unsavedChanges.title"), description: t("unsavedChanges.message"), confirmLabel: t("unsavedChanges.discard"), cancelLabel: t("unsavedChanges.stay") }),
    [confirm, t],
  );
  const askDismissAll = useCallback(
    () => confirm({ title: t("dismissAllConfirm.title"), description: t("dismissAllConfirm.message"), confirmLabel: t("dismissAllConfirm.confirm"), cancelLabel: t("dismissAllConfirm.cancel") }),
    [confirm, t],
  );
  const whenLeavingAllowed = async (action: () => void) => {
    if (editorDirty && !(await askDiscard())) return;
    setEditorDirty(false);
    action();
  };

  // Leaving the route with unsaved editor work asks first.
  const blocker = useBlocker(({ currentLocation, nextLocation }) => editorDirty && currentLocation.pathname !== nextLocation.pathname);
  useEffect(() => {
    if (blocker.state !== "blocked") return;
    void askDiscard().then((discard) => {
      if (discard) {
        setEditorDirty(false);
        blocker.proceed();
      } else blocker.reset();
    });
  }, [blocker, askDiscard]);

  const closeTab = async (tabId: string, ask = true) => {
    if (ask) {
      const active = tabId === view.activeTabId;
      const dirtyDraft = draftHasChanges(tabs.loadPayload(tabId)?.draftReview);
      if ((active && editorDirty) || dirtyDraft) {
        if (!(await askDiscard())) return;
      }
    }
    if (tabId === view.activeTabId) setEditorDirty(false);
    closePlanTab(tabs, store, tabId, scope, view.closeTab);
  };

  const finishPlan = (tabId: string) => {
    const only = tabs.getSnapshot().tabs.length === 1;
    void closeTab(tabId, false).then(() => {
      if (only) navigate("/");
    });
  };

  const activeId = view.activeTabId;
  const payload = activeId === null ? undefined : tabs.loadPayload(activeId);
  const canCreate = tabs.getSnapshot().tabs.length < MAX_ORGANIZE_TABS;

  return (
    <section className="organize-files-view">
      {/* The view's name for those who move by headings; the sidebar and the tabs show it to everyone else. */}
      <h1 className="sr-only">{t("title")}</h1>
      <TabBar
        tabs={view.tabs.map((tab) => ({ ...tab, label: t("tabs.planLabel", { number: tab.planNumber, count: tab.opsCount }) }))}
        activeTabId={activeId}
        onTabSelect={(tabId) => void whenLeavingAllowed(() => view.switchTab(tabId))}
        onTabClose={(tabId) => void closeTab(tabId)}
        onNewTab={() => void whenLeavingAllowed(() => setCreating(true))}
        canClose={() => true}
        canCreate={canCreate}
        maxTabs={MAX_ORGANIZE_TABS}
        newTab={t("tabs.newPlan")}
        closeTab={translate("app.tabs.closeTab")}
        defaultLabel={t("tabs.defaultLabel")}
        newTabDisabledTooltip={translate("app.tabs.newTabDisabledAtCapacity")}
        scrollTabsBack={translate("app.tabs.scrollTabsBack")}
        scrollTabsForward={translate("app.tabs.scrollTabsForward")}
        ariaLabel={t("tabs.tabsLabel")}
      />
      {activeId !== null && payload !== undefined ? (
        <ReviewScreen
          key={activeId}
          toolCallId={activeId}
          operations={payload.input.operations}
          pickedRoot={payload.pickedRoot || payload.input.pickedRoot || undefined}
          {...(payload.initialReview ? { initialReview: payload.initialReview } : {})}
          {...(payload.draftReview ? { draftReview: payload.draftReview } : {})}
          {...(payload.namingFieldSubset ? { namingFieldSubset: payload.namingFieldSubset } : {})}
          settings={settings}
          execution={port}
          grantScope={payload.grantConversationId ?? scope}
          grantToken={() => getGrantToken(payload.grantConversationId ?? scope) ?? ""}
          confirmDeletion={(scopeName, count) => confirmDestructive({ scope: scopeName, count })}
          openGrantedPath={openGrantedPath}
          onDraftChange={(draft) => writeDraft(tabs, activeId, draft)}
          onFinished={() => finishPlan(activeId)}
          onWarning={(message) => showToast({ title: message })}
          onOutcome={(toast, message, execution, summary) => {
            // A finished plan closes its tab and may leave the view: the notice says what the run did and
            // stays long enough to be read where the view lands.
            showToast({
              title: message,
              ...(summary !== undefined ? { description: summary } : {}),
              variant: toast.variant === "error" ? "destructive" : "default",
              lifetimeMs: OUTCOME_NOTICE_MS,
            });
            if (execution.phase === "failed") {
              captureFailure(new Error("Organize execution failed"), { feature: "organize", action: "execute-plan", extra: { message: execution.message ?? "" } });
            }
          }}
          onOpenFailed={(message, error) => {
            showToast({ title: message, variant: "destructive" });
            // A refused program or script is the opener doing its job, not a fault to report.
            if (!isNotADocumentRefusal(error)) {
              captureFailure(error, { feature: "organize", action: "execute-plan", extraTags: { organize_subaction: "open-file" } });
            }
          }}
          onEditorDirtyChange={setEditorDirty}
          confirmDiscardEdits={askDiscard}
          confirmDismissAll={askDismissAll}
        />
      ) : (
        <div className="organize-empty">
          <p>{t("noData")}</p>
          <p className="muted">{t("emptyHint")}</p>
          <button type="button" className="primary" onClick={() => setCreating(true)} disabled={!canCreate} data-testid="organize-create-plan">
            {t("createPlan.create")}
          </button>
        </div>
      )}
      <CreatePlanDialog
        open={creating}
        bank={bank}
        settings={settings}
        scope={scope}
        onClose={() => setCreating(false)}
        onCreated={(created) => {
          const opened = openPlanTab(tabs, created);
          if (!opened.ok) {
            showToast({ title: t("tabsAtCapacity"), variant: "destructive" });
            return false;
          }
          return true;
        }}
      />
    </section>
  );
}

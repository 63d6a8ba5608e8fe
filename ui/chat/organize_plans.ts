// A conversation's organise plans: the live review and execution state its cards show, the handler of
// their reviews, and the file bank's part after files moved (its paths and the backend's source paths).

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { useNavigate } from "react-router-dom";

import { backend } from "../core/backend/client";
import { useScopedTranslator } from "../core/languages";
import { loadActiveOrgSettings } from "../core/orgs/org_settings";
import { captureFailure } from "../core/telemetry/capture_failure";
import { useToast } from "../core/ui/toast";
import { getGrantToken } from "../bridge";
import {
  ORGANIZE_FILES_ROUTE,
  ORGANIZE_PLAN_STATE_KEY,
  hasOrganizeDraft,
  organizeExecutionStore,
  type OrganizeExecutionStore,
  type UserReview,
} from "../organize/execution";
import { namingSettingsFromRow, type NamingSettings } from "../domain/naming";
import { watchNamingSettings } from "../organize/view/naming_settings_watch";
import { backendSourcePathWriter, reconcileFileBank, type ShownFileBank } from "../organize/view/organize_reconciler";
import type { Proposal } from "./cards/organize_plan/card_model";
import { handleOrganizeReview } from "./cards/organize_plan/review_handler";
import "./cards/organize_plan";
import type { ProposalHandler } from "./ChatView";
import { installStoredChatReconciler, showConversation } from "./stored_chat_paths";
import type { ReviewStates } from "./transcript";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function useOrganizePlans(
  conversationId: string,
  orgId: string | null,
  bank: ShownFileBank,
  store: OrganizeExecutionStore = organizeExecutionStore,
): { reviews: ReviewStates; proposalHandlers: Readonly<Record<string, ProposalHandler>>; namingSettings: NamingSettings | undefined } {
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const reviews = useMemo<ReviewStates>(() => snapshot.entries as unknown as ReviewStates, [snapshot]);
  const navigate = useNavigate();
  const showToast = useToast();
  const t = useScopedTranslator("organizeApply");
  const latest = useRef({ bank, orgId });
  latest.current = { bank, orgId };

  useEffect(() => {
    store.initialize();
    installStoredChatReconciler(store, backendSourcePathWriter);
    // Shown, the conversation's bank moves in the view; hidden, in its stored snapshot.
    const hide = showConversation(conversationId);
    const unregister = store.registerFileBankCallbacks({ bankKey: conversationId, reconcile: (updates) => reconcileFileBank(latest.current.bank, updates) });
    return () => {
      unregister();
      hide();
    };
  }, [store, conversationId]);

  const onReview = useCallback<ProposalHandler>(
    (toolCallId, data, messages) => {
      const review = data["review"];
      if (!isRecord(review)) return;
      const proposal = isRecord(data["proposal"]) ? (data["proposal"] as unknown as Proposal) : undefined;
      void handleOrganizeReview(toolCallId, review as unknown as UserReview, proposal, {
        store,
        conversationId,
        messages: () => messages,
        fileBankState: () => latest.current.bank.state,
        namingSettings: async () => {
          const id = latest.current.orgId;
          if (id === null) return undefined;
          const row = await loadActiveOrgSettings(backend(), id);
          return row === null ? undefined : namingSettingsFromRow(row);
        },
        grantToken: () => getGrantToken(conversationId),
        warn: (key) => showToast({ title: t(key), variant: "destructive" }),
        hasDraft: hasOrganizeDraft,
        openOrganizeFiles: (payload) => navigate(ORGANIZE_FILES_ROUTE, { state: { [ORGANIZE_PLAN_STATE_KEY]: payload } }),
      }).catch((error: unknown) => console.error("[organize] handling a plan review failed", error));
    },
    [store, conversationId, navigate, showToast, t],
  );

  const proposalHandlers = useMemo(() => ({ organize_files: onReview }), [onReview]);
  // The cards judge their names by the settings the run will use; kept current as they change.
  const [naming, setNaming] = useState<{ orgId: string; settings: NamingSettings }>();
  useEffect(() => {
    if (orgId === null) return undefined;
    return watchNamingSettings(
      () => loadActiveOrgSettings(backend(), orgId),
      (error, context) => captureFailure(error, context),
      (settings) => setNaming({ orgId, settings }),
    );
  }, [orgId]);
  const namingSettings = naming?.orgId === orgId ? naming.settings : undefined;
  return { reviews, proposalHandlers, namingSettings };
}

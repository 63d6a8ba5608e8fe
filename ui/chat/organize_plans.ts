// A conversation's organise plans: the live review and execution state its cards show, the handler of
// their reviews, and the file bank's part after files moved (its paths and the backend's source paths).

import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import { useNavigate } from "react-router-dom";

import { backend } from "../core/backend/client";
import { useScopedTranslator } from "../core/languages";
import { loadActiveOrgSettings } from "../core/orgs/organizations";
import { useToast } from "../core/ui/toast";
import { getGrantToken } from "../bridge";
import { rewritePath } from "../file-bank/path_rewrite";
import type { FileBankState, PathUpdate } from "../file-bank/state";
import {
  ORGANIZE_FILES_ROUTE,
  ORGANIZE_PLAN_STATE_KEY,
  hasOrganizeDraft,
  organizeExecutionStore,
  type OrganizeExecutionStore,
  type UserReview,
} from "../organize/execution";
import { namingSettingsFromRow } from "../domain/naming";
import type { SourcePathWriter } from "../organize/view/organize_reconciler";
import type { Proposal } from "./cards/organize_plan/card_model";
import { handleOrganizeReview } from "./cards/organize_plan/review_handler";
import "./cards/organize_plan";
import type { ProposalHandler } from "./ChatView";
import { installStoredChatReconciler, showConversation } from "./stored_chat_paths";
import type { ReviewStates } from "./transcript";

export interface PlanFileBank {
  state: FileBankState;
  updateFilePaths(updates: readonly PathUpdate[]): void;
}

/** The files whose path moved, with their new path. */
export function movedFiles(state: FileBankState, updates: readonly PathUpdate[]): Array<{ fileId: string; newPath: string }> {
  const moved: Array<{ fileId: string; newPath: string }> = [];
  for (const entry of state.entries) {
    for (const file of entry.files) {
      if (!("fileId" in file) || file.fileId === undefined) continue;
      const next = rewritePath(file.localPath, updates);
      if (next !== file.localPath) moved.push({ fileId: file.fileId, newPath: next });
    }
  }
  return moved;
}

export const backendSourcePathWriter: SourcePathWriter = async (fileId, sourcePath) => {
  const { error } = await backend().from("files").update({ source_path: sourcePath }).eq("id", fileId);
  if (error) console.warn("[organize] updating a file's source path failed", error);
};

/** Moves the bank's paths, then the backend's source paths, without waiting for the backend. */
export function reconcileFileBank(bank: PlanFileBank, updates: readonly PathUpdate[], writeSourcePath: SourcePathWriter = backendSourcePathWriter): void {
  if (updates.length === 0) return;
  const moved = movedFiles(bank.state, updates);
  if (moved.length === 0) return;
  bank.updateFilePaths(updates);
  for (const { fileId, newPath } of moved) {
    writeSourcePath(fileId, newPath).catch((error: unknown) => console.warn("[organize] updating a file's source path failed", error));
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function useOrganizePlans(
  conversationId: string,
  orgId: string | null,
  bank: PlanFileBank,
  store: OrganizeExecutionStore = organizeExecutionStore,
): { reviews: ReviewStates; proposalHandlers: Readonly<Record<string, ProposalHandler>> } {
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
  return { reviews, proposalHandlers };
}

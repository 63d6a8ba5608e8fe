// After files moved: the file banks of conversations whose chat is not shown (a tab in the background, or
// no chat view at all while Organize Files applies), kept in the page's conversation snapshots, and the
// backend's source paths of their files. A shown chat moves its own bank.

import { createHoldCounts } from "../base/hold_counts";
import { rewriteStoredFileBank } from "../file-bank/path_rewrite";
import type { PathUpdate, StoredFileBank } from "../file-bank/state";
import type { OrganizeExecutionStore } from "../organize/execution";
import { movedFileIds, writeSourcePaths, type SourcePathWriter } from "../organize/view/organize_reconciler";
import { rewriteStoredFileBanks } from "./chat_snapshots";

/** The conversations a chat view shows right now (two views while one remounts). */
const shownConversations = createHoldCounts();

/** Marks a conversation as shown by a chat view until the returned function is called. */
export function showConversation(conversationId: string): () => void {
  const release = shownConversations.hold(conversationId);
  return () => void release();
}

export interface StoredChatTargets {
  /** Rewrites the stored banks in place, by conversation. */
  rewriteBanks(rewrite: (conversationId: string, bank: StoredFileBank) => StoredFileBank): void;
  isShown(conversationId: string): boolean;
  writeSourcePath: SourcePathWriter;
}

/**
 * Moves the paths of every stored bank of a conversation that is not shown, then their files' source paths;
 * answers the conversations whose stored bank took the list (moved or not), so their chats, once shown,
 * do not apply it again.
 */
export function reconcileStoredChats(targets: StoredChatTargets, updates: readonly PathUpdate[]): string[] {
  const took: string[] = [];
  if (updates.length === 0) return took;
  const moved = new Map<string, string>();
  targets.rewriteBanks((conversationId, bank) => {
    if (targets.isShown(conversationId)) return bank;
    took.push(conversationId);
    for (const [fileId, path] of movedFileIds(bank, updates)) moved.set(fileId, path);
    return rewriteStoredFileBank(bank, updates);
  });
  writeSourcePaths(moved, targets.writeSourcePath);
  return took;
}

const installed = new WeakSet<OrganizeExecutionStore>();

/** Once per store: the stored conversations take every list of moved paths as it is delivered. */
export function installStoredChatReconciler(store: OrganizeExecutionStore, writeSourcePath: SourcePathWriter): void {
  if (installed.has(store)) return;
  installed.add(store);
  const targets: StoredChatTargets = {
    rewriteBanks: (rewrite) => rewriteStoredFileBanks((id, bank) => rewrite(id, bank as StoredFileBank)),
    isShown: (id) => shownConversations.isHeld(id),
    writeSourcePath,
  };
  store.registerStoredStateReconciler({ reconcile: (updates) => reconcileStoredChats(targets, updates) });
}

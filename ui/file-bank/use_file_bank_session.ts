// The file bank of one chat tab: its conversation's bank, started from the stored one, and the pickers.

import { useCallback } from "react";

import { grantFileBankPaths } from "../bridge";
import { useBackgroundProcessingContext } from "./background_processing_context";
import type { AttachCounts } from "./attach_counts";
import type { FileBankState, StoredFileBank } from "./state";
import { useFileBank, type UseFileBankOptions, type UseFileBankResult } from "./use_file_bank";

export interface UseFileBankSessionResult extends UseFileBankResult {
  /** The bank may be used: the background context is ready. */
  fileBankEnabled: boolean;
  /** Picks files and adds them; resolves with no counts when nothing was picked or the pick failed. */
  handleAddFiles(): Promise<AttachCounts | undefined>;
  /** Picks a folder and shows its review; nothing is uploaded before the review is confirmed. */
  handleAddFolder(): Promise<AttachCounts | undefined>;
}

export function useFileBankSession(
  conversationId: string,
  storedFileBank?: StoredFileBank | FileBankState,
  options?: UseFileBankOptions,
): UseFileBankSessionResult {
  const { platform, manager, ready } = useBackgroundProcessingContext();
  const bank = useFileBank(platform, manager, conversationId, storedFileBank, options);
  const { addPaths } = bank;

  const pickAndAdd = useCallback(
    async (selectionKind: "files" | "folder"): Promise<AttachCounts | undefined> => {
      const release = manager.retainGrant(conversationId);
      try {
        const paths = await grantFileBankPaths(conversationId, selectionKind);
        const picked = selectionKind === "folder" ? paths.slice(0, 1) : paths;
        if (picked.length === 0) return undefined;
        return await addPaths(picked, { selectionKind });
      } catch (error) {
        console.warn("[file-bank] adding picked paths failed", error);
        return undefined;
      } finally {
        release();
      }
    },
    [manager, conversationId, addPaths],
  );

  const handleAddFiles = useCallback(() => pickAndAdd("files"), [pickAndAdd]);
  const handleAddFolder = useCallback(() => pickAndAdd("folder"), [pickAndAdd]);

  return { ...bank, fileBankEnabled: ready, handleAddFiles, handleAddFolder };
}

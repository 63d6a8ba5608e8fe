// The file bank's backend records: the organisation's files by source path, their paths kept current, and
// the files linked to a conversation.

import type { SupabaseClient } from "@supabase/supabase-js";

import { errorMessageOf } from "../bridge";
import { mapBounded } from "./bounded";
import { inBatches, inListFilter } from "./in_list";
import { trimTrailingSeparators } from "./path_rewrite";
import { PATH_QUERIES_IN_FLIGHT, PATHS_PER_QUERY, ROWS_PER_INSERT, type FileBankPlatform } from "./platform_types";

export type FileBankRecords = Required<
  Pick<FileBankPlatform, "findExistingFiles" | "refreshSourcePaths" | "registerConversationFile" | "registerConversationFiles" | "unregisterConversationFiles">
>;

/** Paths compared as the backend and the native side may write them. */
function comparablePath(path: string | null | undefined): string {
  return trimTrailingSeparators((path ?? "").replace(/\\/g, "/"));
}

export function fileBankRecords(client: SupabaseClient, orgId: string): FileBankRecords {
  async function linkFiles(conversationId: string, fileIds: readonly string[]): Promise<void> {
    if (fileIds.length === 0) return;
    const rows = fileIds.map((fileId) => ({ conversation_id: conversationId, file_id: fileId, org_id: orgId }));
    const { error } = await client.from("conversation_files").upsert(rows.length === 1 ? rows[0]! : rows, {
      onConflict: "conversation_id,file_id",
      ignoreDuplicates: true,
    });
    if (error) throw new Error(`[file-bank] registerConversationFile failed: ${errorMessageOf(error)}`);
  }

  return {
    async findExistingFiles(paths) {
      const answers = await mapBounded(inBatches(paths, PATHS_PER_QUERY), PATH_QUERIES_IN_FLIGHT, async (batch) => {
        const { data, error } = await client
          .from("files")
          .select("id, source_path")
          .eq("org_id", orgId)
          .filter("source_path", "in", inListFilter(batch));
        if (error) throw new Error(`[file-bank] findExistingFiles failed: ${errorMessageOf(error)}`);
        return (data ?? []) as Array<{ id: string; source_path: string | null }>;
      });
      // Taken in the order asked, so that a later row for the same path wins.
      const found = new Map<string, string>();
      for (const row of answers.flat()) if (row.source_path !== null) found.set(row.source_path, row.id);
      return found;
    },

    async refreshSourcePaths(fileIdsByPath) {
      if (fileIdsByPath.size === 0) return 0;
      const pathOfFileId = new Map<string, string>();
      for (const [path, fileId] of fileIdsByPath) pathOfFileId.set(fileId, path);

      const rows: Array<{ id: string; source_path: string | null }> = [];
      for (const batch of inBatches([...pathOfFileId.keys()], PATHS_PER_QUERY)) {
        const { data, error } = await client
          .from("files")
          .select("id, source_path")
          .eq("org_id", orgId)
          .filter("id", "in", inListFilter(batch));
        if (error) throw new Error(`Unable to sync file paths: ${errorMessageOf(error)}`);
        rows.push(...((data ?? []) as typeof rows));
      }

      const stale = rows.filter((row) => comparablePath(row.source_path) !== comparablePath(pathOfFileId.get(row.id)));
      const results = await Promise.all(
        stale.map((row) =>
          client.from("files").update({ source_path: pathOfFileId.get(row.id) }).eq("org_id", orgId).eq("id", row.id),
        ),
      );
      const failed = results.find((result) => result.error);
      if (failed?.error) throw new Error(`Unable to sync file paths: ${errorMessageOf(failed.error)}`);
      return stale.length;
    },

    registerConversationFile: (conversationId, fileId) => linkFiles(conversationId, [fileId]),

    async registerConversationFiles(conversationId, fileIds) {
      let firstFailure: unknown;
      for (const batch of inBatches([...new Set(fileIds)], ROWS_PER_INSERT)) {
        try {
          await linkFiles(conversationId, batch);
        } catch (failure) {
          // One refused row refuses the whole insert: the others are linked one by one.
          await mapBounded(batch, PATH_QUERIES_IN_FLIGHT, async (fileId) => {
            try {
              await linkFiles(conversationId, [fileId]);
            } catch (own) {
              firstFailure ??= own;
            }
          });
          firstFailure ??= failure;
        }
      }
      if (firstFailure !== undefined) throw firstFailure;
    },

    async unregisterConversationFiles(conversationId, fileIds) {
      if (fileIds.length === 0) return;
      for (const batch of inBatches(fileIds, PATHS_PER_QUERY)) {
        const { error } = await client
          .from("conversation_files")
          .delete()
          .eq("conversation_id", conversationId)
          .filter("file_id", "in", inListFilter(batch));
        if (error) throw new Error(`[file-bank] unregisterConversationFiles failed: ${errorMessageOf(error)}`);
      }
    },
  };
}

// Test support: a firm of its own at the stand-in backend, its owner's client, and a file bank whose
// completed files are the rows the tests insert.

import { randomUUID } from "node:crypto";

import type { SupabaseClient } from "@supabase/supabase-js";

import { createBackendClient } from "../core/backend/client";
import type { FileBankState } from "../file-bank/state";
import { control, memoryStorage, standInBackend } from "./stand_in_backend";
import type { ToolContext } from "../assistant/tools/registry";
import { supabaseFilesSource, type FilesSource } from "../assistant/tools/file_access/files_source";

export interface FirmAtStandIn {
  client: SupabaseClient;
  orgId: string;
  files: FilesSource;
  /** Inserts a `files` row of this firm and answers its id. */
  insertFile(row: Record<string, unknown>): Promise<string>;
  /** A processed file of another firm, which this firm's user must never read. */
  otherFirmFileId: string;
  close(): Promise<void>;
}

async function signedInOwner(name: string): Promise<{ client: SupabaseClient; orgId: string }> {
  const { url, publishableKey } = standInBackend();
  const email = `${name}-${randomUUID()}@example.test`;
  const password = "reading-tools-password-1";
  const { userId } = await control<{ userId: string }>("users", { email, password });
  const { orgId } = await control<{ orgId: string }>("orgs", { name, members: [{ userId, role: "owner" }] });
  const client = createBackendClient({ url, publishableKey, storage: memoryStorage() });
  const { error } = await client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { client, orgId };
}

async function insertInto(client: SupabaseClient, orgId: string, row: Record<string, unknown>): Promise<string> {
  const { data, error } = await client
    .from("files")
    .insert({ org_id: orgId, ...row })
    .select("id")
    .single();
  if (error) throw new Error(`insert failed: ${error.message}`);
  return (data as { id: string }).id;
}

export async function firmAtStandIn(): Promise<FirmAtStandIn> {
  const own = await signedInOwner("reading-tools-firm");
  const other = await signedInOwner("reading-tools-other-firm");
  const otherFirmFileId = await insertInto(other.client, other.orgId, {
    source_path: "/other/secret.md",
    original_filename: "secret.md",
    parsed_md: "another firm's secret",
    metadata: { data: { secret: true } },
  });
  await other.client.auth.stopAutoRefresh();
  return {
    client: own.client,
    orgId: own.orgId,
    files: supabaseFilesSource(() => own.client),
    insertFile: (row) => insertInto(own.client, own.orgId, row),
    otherFirmFileId,
    close: () => own.client.auth.stopAutoRefresh(),
  };
}

/** A tool context whose file bank holds the given files as completed, in one picked folder. */
export function contextWithFiles(files: ReadonlyArray<{ fileId: string; localPath: string }>): ToolContext {
  const state: FileBankState = {
    entries: [
      {
        localPath: "/picked",
        status: "completed",
        files: files.map(({ fileId, localPath }) => ({ status: "completed", fileId, localPath, hasSidecar: true })),
      },
    ],
    isProcessing: false,
  };
  return { conversationId: randomUUID(), mode: "organize", fileBankState: () => state, delimiter: () => "-" };
}

/** Signing up a firm takes several requests; on a loaded machine that outlasts the default hook limit. */
export const HOOK_LIMIT_MS = 60_000;

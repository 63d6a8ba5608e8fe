// The tools' reads of table `files`. The backend's row-level rules decide what the signed-in user may
// see; the tools add the conversation's own limit on top.

import type { SupabaseClient } from "@supabase/supabase-js";

import { backend } from "../../../core/backend/client";

export interface BackendFailure {
  message: string;
}

export type RowsAnswer<Row> = { rows: Row[]; error: null } | { rows: null; error: BackendFailure };

export interface ProcessedRow {
  id: string;
  parsed_md: string | null;
  parsed_json: unknown;
  original_filename: string | null;
  content_type: string | null;
}

export interface ListedRow {
  id: string;
  original_filename: string | null;
  source_path: string | null;
  content_type: string | null;
  parsed_md?: string | null;
  parsed_json?: unknown;
}

export interface SidecarRow {
  id: string;
  classification?: string | null;
  confidence?: number | null;
  reasoning?: string | null;
  metadata?: unknown;
  parsed_json?: unknown;
}

export interface FilesSource {
  processedRow(fileId: string): Promise<RowsAnswer<ProcessedRow>>;
  /** Rows of the given ids in the backend's order; with their parsed content when asked. */
  listedRows(fileIds: readonly string[], withContent: boolean): Promise<RowsAnswer<ListedRow>>;
  /** The ids among the given ones that hold parsed content. */
  idsWithContent(fileIds: readonly string[]): Promise<RowsAnswer<{ id: string }>>;
  sidecarRows(fileIds: readonly string[], columns: readonly string[]): Promise<RowsAnswer<SidecarRow>>;
}

type Client = Pick<SupabaseClient, "from">;

function answer<Row>(data: unknown, error: { message: string } | null): RowsAnswer<Row> {
  if (error !== null) return { rows: null, error: { message: error.message } };
  return { rows: Array.isArray(data) ? (data as Row[]) : [], error: null };
}

export function supabaseFilesSource(client: () => Client): FilesSource {
  return {
    async processedRow(fileId) {
      const { data, error } = await client()
        .from("files")
        .select("id,parsed_md,parsed_json,original_filename,content_type")
        .eq("id", fileId);
      return answer(data, error);
    },
    async listedRows(fileIds, withContent) {
      const columns = withContent
        ? "id,original_filename,source_path,content_type,parsed_md,parsed_json"
        : "id,original_filename,source_path,content_type";
      const { data, error } = await client().from("files").select(columns).in("id", [...fileIds]);
      return answer(data, error);
    },
    async idsWithContent(fileIds) {
      const { data, error } = await client()
        .from("files")
        .select("id")
        .in("id", [...fileIds])
        .or("parsed_md.not.is.null,parsed_json.not.is.null");
      return answer(data, error);
    },
    async sidecarRows(fileIds, columns) {
      const { data, error } = await client().from("files").select(columns.join(",")).in("id", [...fileIds]);
      return answer(data, error);
    },
  };
}

/** The page's files source: the page's backend client, made when first used. */
export const pageFilesSource: FilesSource = supabaseFilesSource(backend);

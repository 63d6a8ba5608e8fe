// `search_files`: the conversation's processed files, browsed or searched by their parsed content.

import { Type, type Static } from "@sinclair/typebox";

import { textBlock, type AgentTool } from "../../messages";
import type { ToolContext } from "../registry";
import { accessibleFiles } from "../file_access/accessible_files";
import type { FilesSource, ListedRow } from "../file_access/files_source";
import { matchesPathFilter } from "./path_filter";

export const SEARCH_LIMIT = 50;
export const BROWSE_LIMIT = 100;
const EXCERPT_BEFORE = 60;
const EXCERPT_AFTER = 200;

export const NO_FILES_MESSAGE = "No processed files are available in the current desktop conversation.";

const parameters = Type.Object({
  query: Type.Optional(Type.String({ description: "Search text; omit to browse." })),
  path: Type.Optional(Type.String({ description: "Path prefix filter." })),
  fileTypes: Type.Optional(Type.Array(Type.String(), { description: "Lowercase extension without dot." })),
});

export interface SearchItem {
  id: string;
  path: string;
  type: "file";
  sidecar: boolean;
  excerpt?: string;
  metadata?: { contentType: string };
}

export interface SearchAnswer {
  mode: "search" | "browse";
  items: SearchItem[];
  summary: { truncated?: boolean; message?: string };
}

function pathMissText(path: string, readable: number): string {
  return `No conversation files matched path "${path}". This conversation has ${readable} readable files — retry without path or use a root-relative folder path.`;
}

function extensionOf(name: string | null): string {
  if (name === null) return "";
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

function jsonText(value: unknown): string {
  return value === null || value === undefined ? "" : JSON.stringify(value);
}

/** Up to 60 characters before the first occurrence and 200 after its end, "..." where cut. */
export function excerptAround(text: string, needle: string): string | undefined {
  const lowered = text.toLowerCase();
  const at = lowered.indexOf(needle);
  if (at < 0) return undefined;
  // Lower-casing may change the length of a few characters; then the excerpt comes from the lowered text.
  const source = lowered.length === text.length ? text : lowered;
  const start = Math.max(0, at - EXCERPT_BEFORE);
  const end = Math.min(source.length, at + needle.length + EXCERPT_AFTER);
  return `${start > 0 ? "..." : ""}${source.slice(start, end)}${end < source.length ? "..." : ""}`;
}

function containsQuery(row: ListedRow, needle: string): boolean {
  if (typeof row.parsed_md === "string" && row.parsed_md.toLowerCase().includes(needle)) return true;
  return jsonText(row.parsed_json).toLowerCase().includes(needle);
}

export async function searchFiles(
  context: Pick<ToolContext, "fileBankState">,
  files: FilesSource,
  args: Static<typeof parameters>,
): Promise<SearchAnswer> {
  const accessible = accessibleFiles(context);
  const query = typeof args.query === "string" ? args.query.trim() : "";
  const mode = query !== "" ? "search" : "browse";
  if (accessible.size === 0) return { mode, items: [], summary: { message: NO_FILES_MESSAGE } };

  const ids = [...accessible.keys()];
  let rows: ListedRow[];
  let withSidecar: (row: ListedRow) => boolean;
  if (mode === "browse") {
    const [listed, processed] = await Promise.all([files.listedRows(ids, false), files.idsWithContent(ids)]);
    if (listed.error !== null) throw new Error(`Failed to search files: ${listed.error.message}`);
    if (processed.error !== null) throw new Error(`Failed to fetch sidecar info: ${processed.error.message}`);
    const processedIds = new Set(processed.rows.map((row) => row.id));
    rows = listed.rows;
    withSidecar = (row) => processedIds.has(row.id);
  } else {
    const listed = await files.listedRows(ids, true);
    if (listed.error !== null) throw new Error(`Failed to search files: ${listed.error.message}`);
    rows = listed.rows;
    withSidecar = (row) =>
      (row.parsed_md !== null && row.parsed_md !== undefined) || (row.parsed_json !== null && row.parsed_json !== undefined);
  }

  const pathOf = (row: ListedRow) => row.source_path || accessible.get(row.id) || row.original_filename || "";
  const pathFilter = typeof args.path === "string" && args.path.trim() !== "" ? args.path : undefined;
  const types = args.fileTypes ?? [];
  const needle = query.toLowerCase();
  const matched = rows.filter(
    (row) =>
      (pathFilter === undefined || matchesPathFilter(pathOf(row), pathFilter)) &&
      (types.length === 0 || types.includes(extensionOf(row.original_filename))) &&
      (mode === "browse" || containsQuery(row, needle)),
  );

  const limit = mode === "search" ? SEARCH_LIMIT : BROWSE_LIMIT;
  const items = matched.slice(0, limit).map((row): SearchItem => {
    const item: SearchItem = { id: row.id, path: pathOf(row), type: "file", sidecar: withSidecar(row) };
    if (mode === "search") {
      const haystack = [row.parsed_md ?? "", jsonText(row.parsed_json)].filter((part) => part !== "").join("\n");
      const excerpt = excerptAround(haystack, needle);
      if (excerpt !== undefined) item.excerpt = excerpt;
    }
    if (row.content_type) item.metadata = { contentType: row.content_type };
    return item;
  });
  const summary: SearchAnswer["summary"] = { truncated: matched.length > items.length };
  if (matched.length === 0 && pathFilter !== undefined) summary.message = pathMissText(pathFilter, accessible.size);
  return { mode, items, summary };
}

export function createSearchFilesTool(context: ToolContext, files: FilesSource): AgentTool<typeof parameters> {
  return {
    name: "search_files",
    label: "Search files",
    description:
      "Browse processed desktop conversation files or search across their parsed content and metadata. Each item's `path` is the filesystem path to use in organize_files moves (copy it exactly; do not reconstruct paths from the filename alone).",
    parameters,
    async execute(_toolCallId, args: Static<typeof parameters>) {
      const answer = await searchFiles(context, files, args);
      return { content: [textBlock(JSON.stringify(answer, null, 2))], details: answer };
    },
  };
}

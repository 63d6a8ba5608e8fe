// `query_sidecar`: selected values of the sidecars of many conversation files in one call.

import { Type, type Static } from "@sinclair/typebox";

import { captureFailure } from "../../../core/telemetry/capture_failure";
import { textBlock, type AgentTool } from "../../messages";
import type { ToolContext } from "../registry";
import { accessibleFiles, notAvailableText } from "../file_access/accessible_files";
import type { FilesSource, SidecarRow } from "../file_access/files_source";
import { truncateToLimits, utf8Bytes } from "../file_access/truncate";
import { clampLimits, clampValue } from "./clamp";
import { envelopeOf, envelopeSummary, extractionDataOf, fieldNeedsParsedJson, type Envelope } from "./envelope";
import { evaluatePath } from "./evaluate";
import { parseFieldPath, type FieldPath } from "./path_language";
import { PathError } from "./path_error";
import { NOTHING } from "./pipe_functions";

export const MAX_FILE_IDS = 200;
export const MAX_FIELDS = 200;
export const LOOKUP_BUDGET = 200;
export const PAYLOAD_LIMIT_BYTES = 340_000;

export const NUDGE_TEXT =
  "Note: query_sidecar should pass fields=[...] (e.g. ['vendor_name','invoice_date']) to avoid returning full sidecars. Re-call with fields= to reduce context.";

const DESCRIPTION = [
  "Read the sidecar metadata of conversation files (classification and extracted data) for many files at once.",
  "Each result has `_filePath`, the file's local path. When `fields` are given, each result also has `_envelope` (classification, confidence, reasoning, schemaVersion, metadataType, schema).",
  "Bare field paths resolve against the extraction data (`metadata.data`); paths starting with `_raw.` resolve against the full envelope (version, classification, confidence, reasoning, parsedJson, metadata, schemaVersion). There is no fallback between the two.",
  "Path language: `a.b.c` for names; `a[0]` and `a[-1]` for array indices; `a[*]` to project every element; `a[? expr]` to filter elements, where expr is a path alone (truthy) or `path op literal` with op one of == != > < >= <= ~ (case-insensitive contains) in (one of a list); literals are numbers, quoted texts, true, false, null and [lists]. Pipe functions after `|`: length, count, sum, min, max, avg, first, last, unique, sort, reverse, keys, values (for example `_raw.parsedJson.metadata.pages | length`).",
  "A malformed path returns an error object for that field only.",
  "Lookup budget: fileIds × fields ≤ 200 (no fields counts as 1 per file), for example 50 × 4, 4 × 50 or 200 × 1; at most 200 fileIds and at most 200 fields per call.",
  "Prefer narrow fields over the full envelope. Common raw paths: `_raw.parsedJson.metadata.pages`, `_raw.metadata.page_analysis`. Use read_file_content for large content.",
].join("\n");

const parameters = Type.Object({
  fileIds: Type.Array(Type.String(), { maxItems: MAX_FILE_IDS, description: "Conversation file IDs (max 200)." }),
  fields: Type.Optional(
    Type.Array(Type.String({ description: "Dot path (e.g. classification). Omit for full envelope (capped)." }), {
      maxItems: MAX_FIELDS,
    }),
  ),
});

export type QuerySidecarArgs = Static<typeof parameters>;
export type SidecarResult = Record<string, unknown>;

const BASE_COLUMNS = ["id", "classification", "confidence", "reasoning", "metadata"];

function columnsFor(fields: readonly string[] | undefined): string[] {
  if (fields === undefined || fields.some(fieldNeedsParsedJson)) return [...BASE_COLUMNS, "parsed_json"];
  return BASE_COLUMNS;
}

function reportFailure(error: unknown, subaction: string, extra: Record<string, unknown>): void {
  captureFailure(error, {
    feature: "agent",
    action: "tool-call",
    extraTags: { agent_tool: "query_sidecar", agent_tool_subaction: subaction },
    extra,
  });
}

type ParsedField = { field: string; path: FieldPath; raw: boolean } | { field: string; error: string };

function parseField(field: string): ParsedField {
  try {
    const path = parseFieldPath(field);
    const first = path.steps[0];
    return { field, path, raw: first?.kind === "name" && first.name === "_raw" };
  } catch (error) {
    if (error instanceof PathError) return { field, error: `invalid path: ${error.message}` };
    throw error;
  }
}

function rowWithFields(envelope: Envelope, fields: readonly ParsedField[]): SidecarResult {
  const row: SidecarResult = {};
  const data = extractionDataOf(envelope);
  for (const parsed of fields) {
    if ("error" in parsed) {
      row[parsed.field] = { error: parsed.error };
      continue;
    }
    try {
      const value = parsed.raw ? evaluatePath(parsed.path, envelope, 1) : data === undefined ? NOTHING : evaluatePath(parsed.path, data);
      if (value !== NOTHING) row[parsed.field] = value;
    } catch (error) {
      row[parsed.field] = { error: error instanceof Error ? error.message : String(error) };
      reportFailure(error, "evaluate-path", { field: parsed.field });
    }
  }
  row._envelope = envelopeSummary(envelope);
  return row;
}

function isErrorObject(value: unknown): boolean {
  return value !== null && typeof value === "object" && Object.keys(value).length === 1 && "error" in value;
}

/** Clamps a row's values; its file path is kept as it is. */
function clampRow(row: SidecarResult, stringLimit: number): SidecarResult {
  const out: SidecarResult = {};
  for (const [key, value] of Object.entries(row)) out[key] = key === "_filePath" ? value : clampValue(value, stringLimit);
  return out;
}

export interface SidecarQuery {
  results: Record<string, SidecarResult>;
  text: string;
}

export async function querySidecars(
  context: Pick<ToolContext, "fileBankState">,
  files: FilesSource,
  args: QuerySidecarArgs,
): Promise<SidecarQuery> {
  const ids = args.fileIds;
  const fields = args.fields !== undefined && args.fields.length > 0 ? args.fields : undefined;
  if (ids.length > MAX_FILE_IDS) throw new Error(`query_sidecar accepts at most ${MAX_FILE_IDS} file IDs (got ${ids.length})`);
  if (fields !== undefined && fields.length > MAX_FIELDS) {
    throw new Error(`query_sidecar accepts at most ${MAX_FIELDS} field paths (got ${fields.length})`);
  }
  const fieldCount = fields?.length ?? 0;
  const product = ids.length * Math.max(1, fieldCount);
  if (product > LOOKUP_BUDGET) {
    throw new Error(
      `query_sidecar lookup budget is ${LOOKUP_BUDGET} (fileIds=${ids.length} × fields=${fieldCount} = ${product}); shrink fileIds or fields and retry.`,
    );
  }
  if (ids.length === 0) return { results: {}, text: JSON.stringify({ results: {} }) };

  const accessible = accessibleFiles(context);
  const results: Record<string, SidecarResult> = {};
  const lookedUp = new Map<string, string>();
  for (const id of ids) {
    const path = accessible.get(id);
    if (path === undefined) results[id] = { error: notAvailableText(id) };
    else lookedUp.set(id, path);
  }

  if (lookedUp.size > 0) {
    const answer = await files.sidecarRows([...lookedUp.keys()], columnsFor(fields));
    if (answer.error !== null) {
      const message = `Failed to fetch sidecar envelopes: ${answer.error.message}`;
      reportFailure(new Error(message), "fetch-envelopes", { targetCount: lookedUp.size });
      for (const id of lookedUp.keys()) results[id] = { error: message };
    } else {
      const rows = new Map<string, SidecarRow>(answer.rows.map((row) => [row.id, row]));
      const parsedFields = fields?.map(parseField);
      for (const [id, path] of lookedUp) {
        const row = rows.get(id);
        if (row === undefined) {
          results[id] = { error: "No sidecar found" };
          continue;
        }
        const envelope = envelopeOf(row);
        const result = parsedFields === undefined ? { ...envelope } : rowWithFields(envelope, parsedFields);
        result._filePath = path;
        results[id] = result;
      }
    }
  }

  const rowsKept = Object.values(results).filter((row) => !isErrorObject(row)).length;
  const { stringLimit } = clampLimits(rowsKept);
  const clamped: Record<string, SidecarResult> = {};
  for (const [id, row] of Object.entries(results)) clamped[id] = isErrorObject(row) ? row : clampRow(row, stringLimit);

  const json = JSON.stringify({ results: clamped });
  let text = json;
  if (utf8Bytes(json) > PAYLOAD_LIMIT_BYTES) {
    const kept = truncateToLimits(json, Number.POSITIVE_INFINITY, PAYLOAD_LIMIT_BYTES).text;
    text = `${kept}\n\n[_ondrel_tool_output_truncated: payload exceeded ${PAYLOAD_LIMIT_BYTES} UTF-8 bytes. Use fewer fileIds, narrower dot-path fields, or read_file_content for large extracts._]`;
  }
  return { results: clamped, text };
}

export function createQuerySidecarTool(context: ToolContext, files: FilesSource): AgentTool<typeof parameters> {
  let callsWithoutFields = 0;
  return {
    name: "query_sidecar",
    label: "Query sidecar metadata",
    description: DESCRIPTION,
    parameters,
    async execute(_toolCallId, args: QuerySidecarArgs) {
      const withoutFields = args.fields === undefined || args.fields.length === 0;
      callsWithoutFields = withoutFields ? callsWithoutFields + 1 : 0;
      const { results, text } = await querySidecars(context, files, args);
      const shown = withoutFields && callsWithoutFields >= 2 ? `${NUDGE_TEXT}\n\n${text}` : text;
      return { content: [textBlock(shown)], details: { results } };
    },
  };
}

// The sidecar envelopes of matched files, read from the backend's `files` rows in one select.

import type { SupabaseClient } from "@supabase/supabase-js";

export interface SidecarEnvelope {
  version: 1;
  classification?: unknown;
  confidence?: unknown;
  reasoning?: unknown;
  parsedJson?: unknown;
  metadata?: unknown;
  schemaVersion?: string;
}

export interface EnvelopeRequest {
  fileId: string;
  localPath: string;
}

export type FetchSidecarEnvelopes = (files: readonly EnvelopeRequest[], columns: readonly string[]) => Promise<Map<string, SidecarEnvelope | undefined>>;

export const ENVELOPE_COLUMNS = ["id", "classification", "confidence", "metadata", "parsed_json"] as const;

function parsedMetadata(value: unknown): unknown {
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value);
  } catch {
    return undefined;
  }
}

export function envelopeOfRow(row: Record<string, unknown>): SidecarEnvelope {
  const metadata = row["metadata"];
  const parsed = parsedMetadata(metadata);
  const version =
    typeof parsed === "object" && parsed !== null ? ((parsed as Record<string, unknown>)["schema_version"] ?? (parsed as Record<string, unknown>)["schemaVersion"]) : undefined;
  return {
    version: 1,
    classification: row["classification"],
    confidence: row["confidence"],
    reasoning: row["reasoning"],
    parsedJson: row["parsed_json"],
    metadata,
    ...(typeof version === "string" ? { schemaVersion: version } : {}),
  };
}

export function backendEnvelopeFetcher(client: () => SupabaseClient): FetchSidecarEnvelopes {
  return async (files, columns) => {
    const ids = [...new Set(files.map((file) => file.fileId))];
    const envelopes = new Map<string, SidecarEnvelope | undefined>(ids.map((id) => [id, undefined]));
    if (ids.length === 0) return envelopes;
    const selected = columns.includes("id") ? [...columns] : ["id", ...columns];
    const { data, error } = await client().from("files").select(selected.join(",")).in("id", ids);
    if (error) throw new Error(`Failed to fetch sidecar envelopes: ${error.message}`);
    for (const row of (data ?? []) as unknown as Record<string, unknown>[]) {
      const id = row["id"];
      if (typeof id === "string" && envelopes.has(id)) envelopes.set(id, envelopeOfRow(row));
    }
    return envelopes;
  };
}

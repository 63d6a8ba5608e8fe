// A file's sidecar envelope as the tool shows it, built from its `files` row.

import type { SidecarRow } from "../file_access/files_source";
import { isObject } from "./pipe_functions";

export type Envelope = Record<string, unknown>;

const ENVELOPE_NAMES = new Set(["classification", "confidence", "reasoning", "metadata", "schemaVersion"]);

/** The backend may hand the metadata over as JSON text. */
function metadataOf(row: SidecarRow): unknown {
  if (typeof row.metadata !== "string") return row.metadata;
  try {
    return JSON.parse(row.metadata) as unknown;
  } catch {
    return row.metadata;
  }
}

export function envelopeOf(row: SidecarRow): Envelope {
  const metadata = metadataOf(row);
  const envelope: Envelope = { version: 1 };
  const put = (key: string, value: unknown) => {
    if (value !== null && value !== undefined) envelope[key] = value;
  };
  put("classification", row.classification);
  put("confidence", row.confidence);
  put("reasoning", row.reasoning);
  put("parsedJson", row.parsed_json);
  put("metadata", metadata);
  if (isObject(metadata)) put("schemaVersion", metadata.schema_version ?? metadata.schemaVersion);
  return envelope;
}

/** The short form that accompanies selected fields. */
export function envelopeSummary(envelope: Envelope): Envelope {
  const summary: Envelope = {};
  for (const key of ["classification", "confidence", "reasoning", "schemaVersion"]) {
    if (envelope[key] !== undefined) summary[key] = envelope[key];
  }
  const metadata = envelope.metadata;
  if (isObject(metadata)) {
    if (metadata.metadataType !== undefined && metadata.metadataType !== null) summary.metadataType = metadata.metadataType;
    if (metadata.schema !== undefined && metadata.schema !== null) summary.schema = metadata.schema;
  }
  return summary;
}

/** The extraction data that bare paths resolve against, when the metadata holds it. */
export function extractionDataOf(envelope: Envelope): Record<string, unknown> | undefined {
  const metadata = envelope.metadata;
  return isObject(metadata) && isObject(metadata.data) ? metadata.data : undefined;
}

/** Whether a field needs the `parsed_json` column: the whole envelope, or a raw path outside the other columns. */
export function fieldNeedsParsedJson(field: string): boolean {
  const text = field.trim();
  if (text === "_raw" || text.startsWith("_raw.parsedJson")) return true;
  if (text.startsWith("_raw.")) {
    const name = /^_raw\.\s*([A-Za-z_$][A-Za-z0-9_$]*)/.exec(text)?.[1];
    return name === undefined || !ENVELOPE_NAMES.has(name);
  }
  // "_raw" followed by a pipe or a bracket also reads the whole envelope.
  return /^_raw(?![A-Za-z0-9_$.])/.test(text);
}

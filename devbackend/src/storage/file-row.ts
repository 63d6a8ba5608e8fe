import type { Tx } from '../db/engine.js';

// The desktop checks the extension against the identifier alphabet (letters, digits, '-' and '_').
const OBJECT_KEY = /^([0-9a-fA-F-]{36})\/([0-9a-fA-F-]{36})\.([A-Za-z0-9_-]{1,64})$/;

function optionalText(v: unknown): string | null {
  return typeof v === 'string' && v !== '' ? v : null;
}

/**
 * The row the processing pipeline files for an uploaded object "{org}/{fileId}.{ext}", filled from the
 * upload's metadata part. Objects under other names get no row.
 */
export async function createFileRow(
  tx: Tx,
  name: string,
  contentType: string,
  size: number,
  metadata: Record<string, unknown>,
  userId: string | null,
): Promise<boolean> {
  const m = OBJECT_KEY.exec(name);
  if (!m) return false;
  const r = await tx.query(
    `insert into public.files (id, org_id, storage_path, source, source_path, original_filename, content_type,
                               size_bytes, blake3, phash, pre_processed, created_by)
     values ($1::uuid, $2::uuid, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12::uuid)
     on conflict (id) do nothing`,
    [
      m[2],
      m[1],
      name,
      optionalText(metadata.source),
      optionalText(metadata.sourcePath),
      optionalText(metadata.originalFilename) ?? `${m[2]}.${m[3]}`,
      optionalText(metadata.mimetype) ?? contentType,
      size,
      optionalText(metadata.blake3),
      optionalText(metadata.phash),
      metadata.hasSidecar === true,
      userId,
    ],
  );
  return r.rowCount > 0;
}

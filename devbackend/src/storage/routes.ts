import type { App } from '../app.js';
import { asCaller, asService } from '../db/as-caller.js';
import { isPgError, type Tx } from '../db/engine.js';
import { header, jsonBody, sendJson, sendText, type Exchange } from '../http/exchange.js';
import { AccessDenied, checkApiKey, identify, type Identity } from '../http/identity.js';
import { createFileRow } from './file-row.js';
import { parseMultipart } from './multipart.js';

export class StorageFailure extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    message: string,
  ) {
    super(message);
  }
}

const BUCKETS = new Set(['files', 'org-logos']);

/** A stored object name: non-empty segments without "." or "..", no control characters. */
export function checkObjectName(name: string): string {
  const segments = name.split('/');
  if (
    name.length === 0 ||
    name.length > 1024 ||
    /[\u0000-\u001f\u007f\\]/.test(name) ||
    segments.some((s) => s === '' || s === '.' || s === '..')
  )
    throw new StorageFailure(400, 'InvalidKey', `Invalid key: ${name}`);
  return name;
}

function bucketOf(name: string): string {
  if (!BUCKETS.has(name)) throw new StorageFailure(404, 'Bucket not found', 'Bucket not found');
  return name;
}

export async function handleStorage(app: App, x: Exchange): Promise<void> {
  try {
    const publicRead = /^object\/public\/([^/]+)\/(.+)$/.exec(x.path);
    if (publicRead && (x.method === 'GET' || x.method === 'HEAD'))
      return await download(app, x, bucketOf(publicRead[1]), decodeName(publicRead[2]), null);
    checkApiKey(x, app.config.publishableKey);
    const who = await identify(x, app.tokens, app.config.publishableKey);
    const m = /^object\/(?:(authenticated)\/)?([^/]+)(?:\/(.+))?$/.exec(x.path);
    if (!m) throw new StorageFailure(404, 'not_found', 'Unknown storage request');
    const bucket = bucketOf(m[2]);
    const name = m[3] === undefined ? null : checkObjectName(decodeName(m[3]));
    if ((x.method === 'POST' || x.method === 'PUT') && name) return await upload(app, x, who, bucket, name);
    if ((x.method === 'GET' || x.method === 'HEAD') && name) return await download(app, x, bucket, name, who);
    if (x.method === 'DELETE') return await remove(app, x, who, bucket, name);
    throw new StorageFailure(405, 'method_not_allowed', 'Unsupported storage request');
  } catch (e) {
    const f =
      e instanceof StorageFailure
        ? e
        : e instanceof AccessDenied
          ? new StorageFailure(e.status, e.code, e.message)
          : isPgError(e) && e.code === '42501'
            ? new StorageFailure(403, 'Unauthorized', 'new row violates row-level security policy')
            : isPgError(e) && e.code === '23505'
              ? new StorageFailure(409, 'Duplicate', 'The resource already exists')
              : null;
    if (!f) throw e;
    sendJson(x, f.status, { statusCode: String(f.status), error: f.error, message: f.message });
  }
}

function decodeName(raw: string): string {
  try {
    return decodeURIComponent(raw);
  } catch {
    throw new StorageFailure(400, 'InvalidKey', 'Invalid key encoding');
  }
}

interface Upload {
  data: Buffer;
  contentType: string;
  metadata: Record<string, unknown>;
}

async function readUpload(x: Exchange): Promise<Upload> {
  const type = header(x, 'content-type') ?? 'application/octet-stream';
  if (!type.toLowerCase().startsWith('multipart/form-data'))
    return { data: x.body, contentType: type, metadata: {} };
  let parts;
  try {
    parts = await parseMultipart(type, x.body);
  } catch {
    throw new StorageFailure(400, 'invalid_multipart', 'Malformed multipart body');
  }
  const file = parts.find((p) => p.filename !== null) ?? parts.find((p) => p.name === '' || p.name === 'file');
  if (!file) throw new StorageFailure(400, 'invalid_multipart', 'The multipart body has no file part');
  let metadata: Record<string, unknown> = {};
  const meta = parts.find((p) => p.name === 'metadata');
  if (meta) {
    try {
      const parsed: unknown = JSON.parse(meta.data.toString('utf8'));
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) metadata = parsed as Record<string, unknown>;
      else throw new Error('not an object');
    } catch {
      throw new StorageFailure(400, 'invalid_metadata', 'The metadata part is not a JSON object');
    }
  }
  return { data: file.data, contentType: file.contentType ?? 'application/octet-stream', metadata };
}

async function upload(app: App, x: Exchange, who: Identity, bucket: string, name: string): Promise<void> {
  const up = await readUpload(x);
  const upsert = (header(x, 'x-upsert') ?? '').toLowerCase() === 'true';
  const id = await asCaller(app.engine, who, async (tx) => {
    const limit = await tx.query('select file_size_limit from storage.buckets where id = $1', [bucket]);
    const max = limit.rows[0]?.file_size_limit;
    if (max !== null && max !== undefined && up.data.length > Number(max))
      throw new StorageFailure(413, 'Payload too large', 'The object exceeded the maximum allowed size');
    if (upsert) await tx.query('delete from storage.objects where bucket_id = $1 and name = $2', [bucket, name]);
    const r = await tx.query(
      `insert into storage.objects (bucket_id, name, owner, content_type, size_bytes, data)
       values ($1, $2, $3::uuid, $4, $5, $6::bytea) returning id::text as id`,
      [bucket, name, who.userId, up.contentType, up.data.length, up.data],
    );
    return String(r.rows[0].id);
  });
  if (bucket === 'files') scheduleFileRow(app, name, up, who.userId);
  sendJson(x, 200, { Key: `${bucket}/${name}`, Id: id });
}

/** The pipeline files every object stored as "{org}/{fileId}.{ext}" in the bucket "files". */
function scheduleFileRow(app: App, name: string, up: Upload, userId: string | null): void {
  const delay = app.settings.fileRowDelayMs;
  if (delay === null) return;
  const run = () =>
    asService(app.engine, (tx: Tx) => createFileRow(tx, name, up.contentType, up.data.length, up.metadata, userId)).catch(
      (e) => console.error(`[storage] creating the file row for ${name} failed: ${(e as Error).message}`),
    );
  if (delay <= 0) void run();
  else setTimeout(run, delay).unref();
}

async function download(app: App, x: Exchange, bucket: string, name: string, who: Identity | null): Promise<void> {
  const query = (tx: Tx) =>
    tx.query('select content_type, data from storage.objects where bucket_id = $1 and name = $2', [bucket, name]);
  const r = who
    ? await asCaller(app.engine, who, query)
    : await asService(app.engine, async (tx) => {
        const pub = await tx.query('select public from storage.buckets where id = $1', [bucket]);
        if (pub.rows[0]?.public !== true) throw new StorageFailure(400, 'not_public', 'The bucket is not public');
        return query(tx);
      });
  const row = r.rows[0];
  if (!row) throw new StorageFailure(404, 'not_found', 'Object not found');
  const data = Buffer.from(row.data as Uint8Array);
  sendText(x, 200, x.method === 'HEAD' ? '' : data, {
    'Content-Type': String(row.content_type ?? 'application/octet-stream'),
    'Content-Length': String(data.length),
    'Cache-Control': 'no-cache',
    'X-Content-Type-Options': 'nosniff',
  });
}

async function remove(app: App, x: Exchange, who: Identity, bucket: string, name: string | null): Promise<void> {
  let names: string[];
  if (name) names = [name];
  else {
    let b: unknown;
    try {
      b = jsonBody(x);
    } catch {
      throw new StorageFailure(400, 'invalid_json', 'Body is not JSON');
    }
    const prefixes = (b as { prefixes?: unknown })?.prefixes;
    if (!Array.isArray(prefixes) || prefixes.some((p) => typeof p !== 'string'))
      throw new StorageFailure(400, 'invalid_request', 'Body must be {"prefixes": [names]}');
    names = (prefixes as string[]).map(checkObjectName);
  }
  const deleted = await asCaller(app.engine, who, (tx) =>
    tx.query(
      `delete from storage.objects where bucket_id = $1 and name = any (array(select jsonb_array_elements_text($2::jsonb)))
       returning id::text as id, bucket_id, name, content_type, size_bytes::int as size, to_json(created_at) #>> '{}' as created_at`,
      [bucket, JSON.stringify(names)],
    ),
  );
  sendJson(x, 200, deleted.rows.map((r) => ({ ...r, metadata: { mimetype: r.content_type, size: r.size } })));
}


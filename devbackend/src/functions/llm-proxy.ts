import type { App } from '../app.js';
import { jsonBody, sendJson, type Exchange } from '../http/exchange.js';
import { CORS_HEADERS } from '../http/exchange.js';
import { AccessDenied } from '../http/identity.js';
import { asCaller } from '../db/as-caller.js';
import type { Identity } from '../http/identity.js';
import { functionCaller } from './caller.js';
import { demoAnswer, demoEvents, type DemoFile, type ProxyContext } from './demo-model.js';
import { historyProblems, toolProblems } from './history-check.js';
import { forwardToProvider } from './provider-forward.js';
import { scriptEvents, USAGE, type ModelScript } from './scripted-model.js';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const DEMO_DELAY_MS = 12;

/** The files of a conversation that the caller may see, with what the demo model reads of them. */
async function conversationFiles(app: App, who: Identity, conversationId: string | null, orgId: string): Promise<DemoFile[]> {
  if (!conversationId || !UUID.test(conversationId) || !UUID.test(orgId)) return [];
  const r = await asCaller(app.engine, who, (tx) =>
    tx.query(
      `select f.id::text as id, coalesce(f.original_filename, f.source_path, f.id::text) as name, f.source_path as path,
              f.classification, (f.parsed_md is not null or f.parsed_json is not null) as processed,
              case jsonb_typeof(f.parsed_json #> '{metadata,pages}')
                when 'array' then jsonb_array_length(f.parsed_json #> '{metadata,pages}')
                when 'number' then (f.parsed_json #>> '{metadata,pages}')::numeric::int end as pages,
              case jsonb_typeof(f.metadata -> 'data') when 'object' then (f.metadata -> 'data')::text end as data
         from public.conversation_files cf join public.files f on f.id = cf.file_id
        where cf.conversation_id = $1::uuid and cf.org_id = $2::uuid
        order by 2, 1 limit 200`,
      [conversationId, orgId],
    ),
  );
  const files = r.rows.map((row) => ({
    id: String(row.id),
    name: String(row.name),
    path: typeof row.path === 'string' ? row.path : null,
    classification: (row.classification as string | null) ?? null,
    processed: row.processed === true,
    pages: typeof row.pages === 'number' ? row.pages : null,
    data: typeof row.data === 'string' ? (JSON.parse(row.data) as Record<string, unknown>) : {},
  }));
  // In the order a person reads a folder, whatever the database's collation.
  return files.sort((a, b) => a.name.localeCompare(b.name, 'en', { sensitivity: 'base', numeric: true }) || (a.id < b.id ? -1 : 1));
}

function openStream(x: Exchange): () => boolean {
  x.res.writeHead(200, { ...CORS_HEADERS, 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
  let gone = false;
  x.res.on('close', () => (gone = true));
  return () => gone;
}

/**
 * POST /functions/v1/llm-proxy/api/stream: the model's answer as server-sent events. A queued script
 * answers first; then a real provider when one is configured; then, outside test mode, the demo model.
 * In test mode a request without a script is answered with an error event and flagged.
 */
export async function handleLlmProxy(app: App, x: Exchange): Promise<void> {
  const orgId = x.url.searchParams.get('orgId');
  let who: Identity;
  try {
    if (x.method !== 'POST') throw new AccessDenied(405, 'METHOD_NOT_ALLOWED', 'Use POST');
    who = await functionCaller(app, x, orgId ?? '');
  } catch (e) {
    if (!(e instanceof AccessDenied)) throw e;
    return sendJson(x, e.status, { error: { message: e.message, code: e.code } });
  }
  let body: unknown;
  try {
    body = jsonBody(x);
  } catch {
    return sendJson(x, 400, { error: { message: 'Body is not JSON', code: 'BAD_REQUEST' } });
  }
  const context = (body as { context?: { conversationId?: unknown; messages?: unknown; tools?: unknown } } | undefined)?.context;
  const conversationId = typeof context?.conversationId === 'string' ? context.conversationId : null;
  const headers: Record<string, string> = {};
  for (let i = 0; i + 1 < x.req.rawHeaders.length; i += 2) headers[x.req.rawHeaders[i].toLowerCase()] = x.req.rawHeaders[i + 1];
  if (app.model.isStrict(conversationId)) {
    const problems = [...historyProblems(context?.messages), ...toolProblems(context?.tools, context?.messages)];
    if (problems.length > 0) {
      // The queued script stays for the request that should have come.
      app.model.record({ conversationId, orgId, headers, body, answered: 'refused' });
      const message = `Model history refused in strict mode: ${problems.join('; ')}`;
      return sendJson(x, 400, { error: { message, code: 'INVALID_HISTORY' } });
    }
  }
  const script = app.model.take(conversationId);
  const answeredBy = script ? 'script' : app.config.provider ? 'provider' : app.config.testMode && !app.model.demo ? 'unexpected' : 'demo';
  app.model.record({ conversationId, orgId, headers, body, answered: answeredBy });

  if (script?.status !== undefined) return sendJson(x, script.status, script.body ?? { error: 'scripted failure' });
  if (answeredBy === 'provider') return forward(app, x, body);
  if (answeredBy === 'demo') {
    const context = ((body as { context?: ProxyContext } | undefined)?.context ?? {}) as ProxyContext;
    const files = await conversationFiles(app, who, conversationId, orgId ?? '');
    return write(x, openStream(x), { events: demoEvents(demoAnswer(context, files)), delayMs: DEMO_DELAY_MS });
  }
  const s: ModelScript = script ?? {
    events: [
      { type: 'start' },
      {
        type: 'error',
        reason: 'error',
        errorMessage: `No scripted model response queued for conversation ${conversationId ?? '(none)'}`,
        usage: USAGE,
      },
    ],
  };
  return write(x, openStream(x), s);
}

async function write(x: Exchange, gone: () => boolean, s: ModelScript): Promise<void> {
  const pieces = s.chunks ?? scriptEvents(s).map((e) => `data: ${JSON.stringify(e)}\n\n`);
  for (const piece of pieces) {
    if (gone()) return;
    if (s.delayMs) await sleep(s.delayMs);
    x.res.write(piece);
  }
  if (s.hang) {
    x.req.socket.setTimeout(0);
    return; // stays open until the client aborts or the server stops
  }
  x.res.end();
}

async function forward(app: App, x: Exchange, body: unknown): Promise<void> {
  const settings = app.config.provider!;
  const closed = new AbortController();
  x.res.on('close', () => closed.abort());
  x.req.socket.setTimeout(0); // the stall limit of the provider call bounds the stream instead
  const outcome = await forwardToProvider(
    settings,
    (body ?? {}) as Record<string, unknown>,
    (event) => {
      if (!closed.signal.aborted) x.res.write(`data: ${JSON.stringify(event)}\n\n`);
    },
    closed.signal,
    () => openStream(x),
  );
  if (outcome.kind === 'failed') return sendJson(x, outcome.status, { error: { message: outcome.message, code: 'MODEL_PROVIDER_ERROR' } });
  x.res.end();
}

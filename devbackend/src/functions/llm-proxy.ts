import type { App } from '../app.js';
import { jsonBody, sendJson, type Exchange } from '../http/exchange.js';
import { CORS_HEADERS } from '../http/exchange.js';
import { AccessDenied } from '../http/identity.js';
import { functionCaller } from './caller.js';
import { scriptEvents, USAGE, type ModelScript } from './scripted-model.js';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** POST /functions/v1/llm-proxy/api/stream: the scripted model's answer as server-sent events. */
export async function handleLlmProxy(app: App, x: Exchange): Promise<void> {
  const orgId = x.url.searchParams.get('orgId');
  try {
    if (x.method !== 'POST') throw new AccessDenied(405, 'METHOD_NOT_ALLOWED', 'Use POST');
    await functionCaller(app, x, orgId ?? '');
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
  const context = (body as { context?: { conversationId?: unknown } } | undefined)?.context;
  const conversationId = typeof context?.conversationId === 'string' ? context.conversationId : null;
  const script = app.model.take(conversationId);
  const headers: Record<string, string> = {};
  for (let i = 0; i + 1 < x.req.rawHeaders.length; i += 2) headers[x.req.rawHeaders[i].toLowerCase()] = x.req.rawHeaders[i + 1];
  app.model.record({ conversationId, orgId, headers, body, answered: script ? 'script' : 'unexpected' });

  if (script?.status !== undefined) return sendJson(x, script.status, script.body ?? { error: 'scripted failure' });
  x.res.writeHead(200, { ...CORS_HEADERS, 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
  const closed = new Promise<void>((r) => x.res.on('close', () => r()));
  let gone = false;
  void closed.then(() => (gone = true));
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
  const pieces = s.chunks ?? scriptEvents(s).map((e) => `data: ${JSON.stringify(e)}\n\n`);
  for (const piece of pieces) {
    if (gone) return;
    if (s.delayMs) await sleep(s.delayMs);
    x.res.write(piece);
  }
  if (s.hang) {
    x.req.socket.setTimeout(0);
    return; // stays open until the client aborts or the server stops
  }
  x.res.end();
}

import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { App } from './app.js';
import { handleAuth } from './auth/routes.js';
import { handleControl } from './control/routes.js';
import { handleFunctions } from './functions/routes.js';
import { BodyTooLarge, readBody } from './http/read-body.js';
import { CORS_HEADERS, sendJson, type Exchange } from './http/exchange.js';
import { RealtimeServer } from './realtime/socket.js';
import { handleRest } from './rest/routes.js';
import { handleStorage } from './storage/routes.js';

const SERVICES: [string, (app: App, x: Exchange) => Promise<void>][] = [
  ['/rest/v1/', handleRest],
  ['/auth/v1/', handleAuth],
  ['/storage/v1/', handleStorage],
  ['/functions/v1/', handleFunctions],
];

function isLoopback(address: string | undefined): boolean {
  return !!address && (address === '::1' || address.startsWith('127.') || address.startsWith('::ffff:127.'));
}

export interface Running {
  server: Server;
  url: string;
  stop(): Promise<void>;
}

/** Listens on 127.0.0.1:`port` (0 picks a free port). */
export async function listen(app: Omit<App, 'url'> & { url?: string }, port: number): Promise<Running> {
  return listenFor(Promise.resolve(app as App), port, 0);
}

/**
 * Listens at once, while the app is still being made: a request that comes meanwhile waits for it at most
 * `waitMs`, and is answered 503 with the reason when it is not there by then or could not be made.
 */
export async function listenWhileStarting(
  app: Promise<App>,
  port: number,
  waitMs: number,
  after: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms).unref()),
): Promise<Running> {
  return listenFor(app, port, waitMs, after);
}

export class StillStarting extends Error {}

async function listenFor(
  appReady: Promise<App>,
  port: number,
  waitMs: number,
  after: (ms: number) => Promise<void> = () => new Promise(() => undefined),
): Promise<Running> {
  appReady.catch(() => undefined);
  let app: App | null = null;
  let realtime: RealtimeServer | null = null;
  void appReady.then((a) => {
    app = a;
    realtime = new RealtimeServer(a);
  }, () => undefined);
  const server = createServer();
  const whenReady = async (): Promise<App> => {
    if (app) return app;
    const bound = after(waitMs).then(() => {
      throw new StillStarting(`the stand-in backend is still starting after ${waitMs / 1000} s`);
    });
    bound.catch(() => undefined);
    return Promise.race([appReady, bound]);
  };
  server.on('request', (req, res) => {
    void whenReady().then(
      (ready) =>
        route(ready, req, res).catch((e) => {
          console.error(`[devbackend] ${req.method} ${req.url}: ${(e as Error).stack ?? e}`);
          if (!res.headersSent) res.writeHead(500, { ...CORS_HEADERS, 'Content-Type': 'application/json' });
          res.end(JSON.stringify({ code: 'XX000', message: 'internal error in the stand-in backend', details: null, hint: null }));
        }),
      (e) => {
        const message = e instanceof StillStarting ? e.message : `the stand-in backend could not start: ${(e as Error).message}`;
        res.writeHead(503, { ...CORS_HEADERS, 'Content-Type': 'application/json', 'Retry-After': '1' });
        res.end(JSON.stringify({ code: 'PGRST503', error: 'starting', message, details: null, hint: null }));
      },
    );
  });
  server.on('upgrade', (req, socket, head) => {
    const path = (req.url ?? '').split('?')[0];
    if (path !== '/realtime/v1/websocket' || !isLoopback(req.socket.remoteAddress)) {
      socket.destroy();
      return;
    }
    void whenReady().then(
      () => realtime!.handleUpgrade(req, socket, head),
      () => socket.end('HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n'),
    );
  });
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve());
  });
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    server,
    url,
    async stop() {
      (realtime as RealtimeServer | null)?.close();
      server.closeAllConnections?.();
      await new Promise<void>((r) => server.close(() => r()));
    },
  };
}

async function route(app: App, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const rawUrl = req.url ?? '/';
  const url = new URL(rawUrl, 'http://127.0.0.1');
  const method = (req.method ?? 'GET').toUpperCase();
  if (!isLoopback(req.socket.remoteAddress)) {
    res.writeHead(403).end();
    return;
  }
  // The URL parser would resolve dot segments; a request naming one is refused instead of re-aimed.
  if (rawUrl.split('?')[0].split('/').some((seg) => /^(\.|%2e){1,2}$/i.test(seg))) {
    res.writeHead(400, { ...CORS_HEADERS, 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ statusCode: '400', error: 'InvalidPath', message: 'Dot segments are not allowed in paths' }));
    return;
  }
  if (method === 'OPTIONS') {
    res.writeHead(204, CORS_HEADERS).end();
    return;
  }
  const control = url.pathname.startsWith('/__control/');
  // A rule is picked before the body is read, so that it can slow the reading down.
  const rule = app.config.testMode && !control ? app.faults.match(method, url.pathname, safeDecode(url.search)) : null;
  let body: Buffer;
  try {
    body = await readBody(req, app.config.bodyLimit, rule?.readBytesPerSecond ?? null);
  } catch (e) {
    if (e instanceof BodyTooLarge) {
      res.writeHead(413, { ...CORS_HEADERS, 'Content-Type': 'application/json', Connection: 'close' });
      res.end(JSON.stringify({ statusCode: '413', error: 'Payload too large', message: e.message }), () => req.destroy());
      return;
    }
    // The client broke its request off: nobody is left to answer.
    if ((e as NodeJS.ErrnoException).code === 'ECONNRESET') return;
    throw e;
  }
  if (app.config.testMode && !control) {
    app.requests.record(method, rawUrl, req.rawHeaders, body);
    if (rule && (await app.faults.apply(rule, req, res))) return;
  }
  const base: Omit<Exchange, 'path'> = { req, res, method, url, body };
  if (control) {
    if (!app.config.testMode) return sendJson({ ...base, path: '' }, 404, { error: 'not found' });
    return handleControl(app, { ...base, path: url.pathname.slice('/__control/'.length) });
  }
  for (const [prefix, handler] of SERVICES)
    if (url.pathname.startsWith(prefix)) return handler(app, { ...base, path: url.pathname.slice(prefix.length) });
  sendJson({ ...base, path: '' }, 404, { error: 'not found' });
}

function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

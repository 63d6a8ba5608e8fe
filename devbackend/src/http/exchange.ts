import type { IncomingMessage, ServerResponse } from 'node:http';

/** One HTTP request as the handlers see it, with its body already read. */
export interface Exchange {
  req: IncomingMessage;
  res: ServerResponse;
  method: string;
  url: URL;
  /** Path after the service prefix, e.g. "files" for /rest/v1/files. */
  path: string;
  body: Buffer;
}

export const CORS_HEADERS: Record<string, string> = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS, HEAD',
  'Access-Control-Allow-Headers':
    'authorization, apikey, x-client-info, content-type, prefer, accept, accept-profile, content-profile, range, ' +
    'x-upsert, cache-control, x-supabase-api-version, sentry-trace, baggage',
  'Access-Control-Expose-Headers': 'content-range, x-supabase-api-version',
  'Access-Control-Max-Age': '86400',
};

export function sendJson(x: Exchange, status: number, body: unknown, headers: Record<string, string> = {}): void {
  sendText(x, status, JSON.stringify(body), { 'Content-Type': 'application/json; charset=utf-8', ...headers });
}

export function sendText(x: Exchange, status: number, text: string | Buffer, headers: Record<string, string> = {}): void {
  if (x.res.headersSent) {
    x.res.end();
    return;
  }
  x.res.writeHead(status, { ...CORS_HEADERS, ...headers });
  x.res.end(text);
}

export function sendEmpty(x: Exchange, status: number, headers: Record<string, string> = {}): void {
  if (x.res.headersSent) {
    x.res.end();
    return;
  }
  x.res.writeHead(status, { ...CORS_HEADERS, ...headers });
  x.res.end();
}

/** Parses a JSON body; `undefined` for an empty one. Throws a SyntaxError for bad JSON. */
export function jsonBody(x: Exchange): unknown {
  if (x.body.length === 0) return undefined;
  return JSON.parse(x.body.toString('utf8'));
}

export function header(x: Exchange, name: string): string | undefined {
  const v = x.req.headers[name.toLowerCase()];
  return Array.isArray(v) ? v[0] : v;
}
